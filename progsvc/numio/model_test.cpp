// Seeded random sequences of statements on unformatted sequential, direct and text units,
// checked against a small model of each file format: every value read back and the bytes of
// the file after every close. Records run from empty to 100 KB so that they cross the layer's
// cache pages in every way.
//
// The models know only the formats:
//   unformatted sequential: 4B, then per record its blocks (81, 128 bytes, 81) for each full
//     block and (n, n bytes, n) for the last one of n % 128 bytes, then 82 after the last record
//   direct: record n at (n-1)*recl, written records zero-filled to recl, no framing
//   text: each line followed by CR LF
#include <bit>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "progsvc/numio/numio_test_support.h"
#include "progsvc/numio/text_records.h"

namespace kvx::numio {
namespace {

using testkit::Bytes;
using testkit::NumioTest;
using testkit::read_bytes;
using testkit::read_file;

using Rng = std::mt19937_64;

std::size_t pick(Rng& rng, std::size_t lo, std::size_t hi) {
  return std::uniform_int_distribution<std::size_t>(lo, hi)(rng);
}

// Record sizes: mostly small, often near a block multiple, sometimes up to 100 KB.
std::size_t record_size(Rng& rng) {
  switch (pick(rng, 0, 9)) {
    case 0:
      return 0;
    case 1:
    case 2: {
      // k full blocks and one byte less, exactly or one byte more.
      std::size_t k = pick(rng, 1, 128);
      return k * 128 - 1 + pick(rng, 0, 2);
    }
    case 3:
      return pick(rng, 0, 100 * 1024);
    case 4:
      return pick(rng, 1000, 20000);
    default:
      return pick(rng, 1, 300);
  }
}

void put_le(Bytes& out, std::uint64_t v, int n) {
  for (int i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The items of one record and the bytes they stand for, built from the items' little-endian
// layout. Storage for arrays and texts lives here so that the OutItems stay valid.
struct Record {
  std::vector<std::int16_t> i16s;
  std::vector<std::int32_t> i32s;
  std::vector<float> r32s;
  std::vector<double> r64s;
  std::vector<std::string> texts;
  std::vector<OutItem> items;
  Bytes bytes;
};

// Fills rec with random items of about `size` bytes in total (exactly `size`: texts pad).
void make_record(Rng& rng, std::size_t size, Record& rec) {
  rec = Record{};
  rec.i16s.reserve(size);
  rec.i32s.reserve(size);
  rec.r32s.reserve(size);
  rec.r64s.reserve(size);
  rec.texts.reserve(size / 8 + 8);
  struct Part {
    int kind;  // 0 i16, 1 i32, 2 r32, 3 r64, 4 text, 5 float array, 6 double array
    std::size_t first, count;
  };
  std::vector<Part> parts;
  std::size_t left = size;
  while (left > 0) {
    int kind = static_cast<int>(pick(rng, 0, 6));
    if (left > 4096 && pick(rng, 0, 1) == 0) kind = 5 + static_cast<int>(pick(rng, 0, 1));
    if (kind == 0 && left >= 2) {
      auto v = static_cast<std::int16_t>(pick(rng, 0, 0xFFFF));
      rec.i16s.push_back(v);
      put_le(rec.bytes, static_cast<std::uint16_t>(v), 2);
      parts.push_back({0, rec.i16s.size() - 1, 1});
      left -= 2;
    } else if (kind == 1 && left >= 4) {
      auto v = static_cast<std::int32_t>(pick(rng, 0, 0xFFFFFFFF));
      rec.i32s.push_back(v);
      put_le(rec.bytes, static_cast<std::uint32_t>(v), 4);
      parts.push_back({1, rec.i32s.size() - 1, 1});
      left -= 4;
    } else if ((kind == 2 || kind == 5) && left >= 4) {
      std::size_t count = kind == 2 ? 1 : pick(rng, 1, left / 4);
      std::size_t first = rec.r32s.size();
      for (std::size_t i = 0; i < count; ++i) {
        float v = static_cast<float>(pick(rng, 0, 1 << 20)) / 64.0f - 8000.0f;
        rec.r32s.push_back(v);
        put_le(rec.bytes, std::bit_cast<std::uint32_t>(v), 4);
      }
      parts.push_back({2, first, count});
      left -= 4 * count;
    } else if ((kind == 3 || kind == 6) && left >= 8) {
      std::size_t count = kind == 3 ? 1 : pick(rng, 1, left / 8);
      std::size_t first = rec.r64s.size();
      for (std::size_t i = 0; i < count; ++i) {
        double v = static_cast<double>(pick(rng, 0, 1ULL << 40)) / 1024.0 - 1e8;
        rec.r64s.push_back(v);
        put_le(rec.bytes, std::bit_cast<std::uint64_t>(v), 8);
      }
      parts.push_back({3, first, count});
      left -= 8 * count;
    } else {
      std::size_t n = std::min(left, pick(rng, 1, 40));
      std::string t;
      for (std::size_t i = 0; i < n; ++i) t.push_back(static_cast<char>(pick(rng, 0, 255)));
      rec.bytes.insert(rec.bytes.end(), t.begin(), t.end());
      rec.texts.push_back(std::move(t));
      parts.push_back({4, rec.texts.size() - 1, 1});
      left -= n;
    }
  }
  for (const Part& p : parts) {
    switch (p.kind) {
      case 0:
        rec.items.emplace_back(rec.i16s[p.first]);
        break;
      case 1:
        rec.items.emplace_back(rec.i32s[p.first]);
        break;
      case 2:
        if (p.count == 1 && pick(rng, 0, 1) == 0) {
          rec.items.emplace_back(rec.r32s[p.first]);
        } else {
          rec.items.emplace_back(std::span<const float>(rec.r32s.data() + p.first, p.count));
        }
        break;
      case 3:
        if (p.count == 1 && pick(rng, 0, 1) == 0) {
          rec.items.emplace_back(rec.r64s[p.first]);
        } else {
          rec.items.emplace_back(std::span<const double>(rec.r64s.data() + p.first, p.count));
        }
        break;
      default:
        rec.items.emplace_back(std::string_view(rec.texts[p.first]));
        break;
    }
  }
}

// Calls a statement with up to 8 items from a runtime list: an initializer_list can only be
// built from a braced list, so the list is padded with empty texts (which add no bytes).
template <typename Fn>
int with_items(const std::vector<OutItem>& items, Fn fn) {
  OutItem e{std::string_view()};
  auto at = [&](std::size_t i) { return i < items.size() ? items[i] : e; };
  return fn({at(0), at(1), at(2), at(3), at(4), at(5), at(6), at(7)});
}

// Writes a record: up to 8 items are passed as they are; a longer record goes as its first
// 7 items and the rest of its bytes as one text.
int write_seq(int unit, const Record& rec) {
  if (rec.items.size() <= 8) {
    return with_items(rec.items,
                      [&](OutItems list) { return write_record(unit, list, Check::status); });
  }
  std::vector<OutItem> head(rec.items.begin(), rec.items.begin() + 7);
  std::size_t used = 0;
  for (const OutItem& it : head) used += it.bytes();
  std::string_view rest(reinterpret_cast<const char*>(rec.bytes.data()) + used,
                        rec.bytes.size() - used);
  head.emplace_back(rest);
  return with_items(head, [&](OutItems list) { return write_record(unit, list, Check::status); });
}

int write_dir(int unit, std::int64_t n, const Record& rec) {
  std::vector<OutItem> head(rec.items.begin(),
                            rec.items.begin() + std::min<std::size_t>(7, rec.items.size()));
  std::size_t used = 0;
  for (const OutItem& it : head) used += it.bytes();
  std::string_view rest(reinterpret_cast<const char*>(rec.bytes.data()) + used,
                        rec.bytes.size() - used);
  head.emplace_back(rest);
  return with_items(head,
                    [&](OutItems list) { return write_direct(unit, n, list, Check::status); });
}

// Reads `want` bytes of a record as a typed scalar (when the record starts with one of that
// size) and a text field for the rest; returns the outcome and the bytes in got.
template <typename Reader>
int read_bytes_as_items(Rng& rng, std::size_t want, Bytes& got, Reader read) {
  got.assign(want, 0xEE);
  std::int32_t i32 = 0;
  double r64 = 0;
  std::int16_t i16 = 0;
  int rc;
  std::size_t head = 0;
  switch (pick(rng, 0, 3)) {
    case 0:
      head = want >= 4 ? 4 : 0;
      break;
    case 1:
      head = want >= 8 ? 8 : 0;
      break;
    case 2:
      head = want >= 2 ? 2 : 0;
      break;
    default:
      break;
  }
  std::span<char> rest(reinterpret_cast<char*>(got.data()) + head, want - head);
  if (head == 4) {
    rc = read({InItem(i32), InItem(rest)});
    std::memcpy(got.data(), &i32, 4);
  } else if (head == 8) {
    rc = read({InItem(r64), InItem(rest)});
    std::memcpy(got.data(), &r64, 8);
  } else if (head == 2) {
    rc = read({InItem(i16), InItem(rest)});
    std::memcpy(got.data(), &i16, 2);
  } else {
    rc = read({InItem(rest)});
  }
  return rc;
}

// ---- Unformatted sequential ------------------------------------------------------------------

// The file is created by the first open, so even with no record it holds 4B 82.
struct SeqModel {
  std::vector<Bytes> records;
  std::size_t pos = 0;  // next record
  bool at_eof = false;

  Bytes file() const {
    Bytes out;
    out.push_back(0x4B);
    for (const Bytes& r : records) {
      std::size_t at = 0;
      while (r.size() - at >= 128) {
        out.push_back(0x81);
        out.insert(out.end(), r.begin() + at, r.begin() + at + 128);
        out.push_back(0x81);
        at += 128;
      }
      auto c = static_cast<std::uint8_t>(r.size() - at);
      out.push_back(c);
      out.insert(out.end(), r.begin() + at, r.end());
      out.push_back(c);
    }
    out.push_back(0x82);
    return out;
  }
};

class NumioModelTest : public NumioTest, public ::testing::WithParamInterface<int> {};

OpenSpec seq_spec(const std::string& name) {
  return {name, FileStatus::unknown, Access::sequential, Form::unformatted, 0};
}

TEST_P(NumioModelTest, UnformattedSequentialMatchesModel) {
  Rng rng(0x5EC0000 + GetParam());
  const std::string name = path("seq.dat");
  SeqModel m;
  ASSERT_EQ(open(7, seq_spec(name), Check::status), kIoOk);
  Record rec;
  Bytes got;
  for (int step = 0; step < 400; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    std::size_t op = pick(rng, 0, 99);
    if (op < 40) {
      make_record(rng, record_size(rng), rec);
      ASSERT_EQ(write_seq(7, rec), kIoOk);
      m.records.resize(m.pos);  // a write cuts the file at the position
      m.records.push_back(rec.bytes);
      ++m.pos;
      m.at_eof = false;
    } else if (op < 75) {
      if (m.pos == m.records.size()) {
        int rc = read_bytes_as_items(
            rng, 0, got, [](InItems items) { return read_record(7, items, Check::status); });
        ASSERT_EQ(rc, kIoEof);
        m.at_eof = true;
        continue;
      }
      const Bytes& want = m.records[m.pos];
      // Mostly a part of the record or all of it; sometimes more than it holds.
      std::size_t n =
          pick(rng, 0, 5) == 0 ? want.size() + pick(rng, 1, 9) : pick(rng, 0, want.size());
      int rc = read_bytes_as_items(
          rng, n, got, [](InItems items) { return read_record(7, items, Check::status); });
      ++m.pos;
      if (n > want.size()) {
        ASSERT_EQ(rc, kErrPastRecord);
      } else {
        ASSERT_EQ(rc, kIoOk);
        ASSERT_TRUE(std::equal(got.begin(), got.end(), want.begin()));
      }
    } else if (op < 85) {
      ASSERT_EQ(backspace(7, Check::status), kIoOk);
      if (m.at_eof) {
        m.at_eof = false;
      } else if (m.pos > 0) {
        --m.pos;
      }
    } else if (op < 92) {
      ASSERT_EQ(rewind(7, Check::status), kIoOk);
      m.pos = 0;
      m.at_eof = false;
    } else {
      ASSERT_EQ(close(7, Disposition::keep, Check::status), kIoOk);
      ASSERT_EQ(read_bytes(name), m.file());
      ASSERT_EQ(open(7, seq_spec(name), Check::status), kIoOk);
      m.pos = 0;
      m.at_eof = false;
    }
  }
  ASSERT_EQ(close(7, Disposition::keep, Check::status), kIoOk);
  EXPECT_EQ(read_bytes(name), m.file());
}

// ---- Direct --------------------------------------------------------------------------------

TEST_P(NumioModelTest, DirectMatchesModel) {
  Rng rng(0xD1C0000 + GetParam());
  const std::string name = path("dir.dat");
  // Record lengths from a few bytes to more than one cache page.
  std::size_t recl = 0;
  switch (pick(rng, 0, 3)) {
    case 0:
      recl = pick(rng, 1, 64);
      break;
    case 1:
      recl = pick(rng, 65, 5000);
      break;
    case 2:
      recl = pick(rng, 5000, 40000);
      break;
    default:
      recl = pick(rng, 40000, 100 * 1024);
      break;
  }
  const std::int64_t max_rec = static_cast<std::int64_t>(std::max<std::size_t>(4, 600000 / recl));
  const OpenSpec how{name, FileStatus::unknown, Access::direct, Form::unformatted,
                     static_cast<int>(recl)};
  Bytes m;  // the file's bytes
  ASSERT_EQ(open(8, how, Check::status), kIoOk);
  Record rec;
  Bytes got;
  for (int step = 0; step < 300; ++step) {
    SCOPED_TRACE("step " + std::to_string(step) + " recl " + std::to_string(recl));
    std::size_t op = pick(rng, 0, 99);
    auto n = static_cast<std::int64_t>(pick(rng, 1, static_cast<std::size_t>(max_rec)));
    std::size_t off = static_cast<std::size_t>(n - 1) * recl;
    if (op < 45) {
      std::size_t size = pick(rng, 0, 7) == 0 ? recl + pick(rng, 1, 20) : pick(rng, 0, recl);
      make_record(rng, size, rec);
      int rc = write_dir(8, n, rec);
      if (size > recl) {
        ASSERT_EQ(rc, kErrRecordTooLong);
        continue;
      }
      ASSERT_EQ(rc, kIoOk);
      if (m.size() < off + recl) m.resize(off + recl, 0);
      std::copy(rec.bytes.begin(), rec.bytes.end(), m.begin() + static_cast<std::ptrdiff_t>(off));
      std::fill(m.begin() + static_cast<std::ptrdiff_t>(off + size),
                m.begin() + static_cast<std::ptrdiff_t>(off + recl), 0);
    } else if (op < 90) {
      std::size_t want = pick(rng, 0, 6) == 0 ? recl + pick(rng, 1, 9) : pick(rng, 0, recl);
      int rc = read_bytes_as_items(
          rng, want, got, [n](InItems items) { return read_direct(8, n, items, Check::status); });
      if (off + recl > m.size()) {
        ASSERT_EQ(rc, kIoEof);
      } else if (want > recl) {
        ASSERT_EQ(rc, kErrPastRecord);
      } else {
        ASSERT_EQ(rc, kIoOk);
        ASSERT_TRUE(
            std::equal(got.begin(), got.end(), m.begin() + static_cast<std::ptrdiff_t>(off)));
      }
    } else if (op < 94) {
      std::int32_t v = 0;
      ASSERT_EQ(read_direct(8, 0, {v}, Check::status), kErrRecordNumber);
    } else {
      ASSERT_EQ(close(8, Disposition::keep, Check::status), kIoOk);
      ASSERT_EQ(read_bytes(name), m);
      ASSERT_EQ(open(8, how, Check::status), kIoOk);
    }
  }
  ASSERT_EQ(close(8, Disposition::keep, Check::status), kIoOk);
  EXPECT_EQ(read_bytes(name), m);
}

// ---- Text ------------------------------------------------------------------------------------

std::string text_line(Rng& rng) {
  std::size_t n = pick(rng, 0, 3) == 0 ? pick(rng, 0, 100 * 1024) : pick(rng, 0, 200);
  std::string s;
  s.reserve(n);
  for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>(pick(rng, 32, 126)));
  return s;
}

TEST_P(NumioModelTest, TextMatchesModel) {
  Rng rng(0x7E70000 + GetParam());
  const std::string name = path("lines.txt");
  const OpenSpec how{name, FileStatus::unknown, Access::sequential, Form::formatted, 0};
  std::vector<std::string> lines;
  std::size_t pos = 0;
  bool at_eof = false;
  auto file = [&] {
    std::string out;
    for (const std::string& l : lines) out += l + "\r\n";
    return out;
  };
  ASSERT_EQ(open(9, how, Check::status), kIoOk);
  std::string got;
  for (int step = 0; step < 300; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    std::size_t op = pick(rng, 0, 99);
    if (op < 40) {
      std::string line = text_line(rng);
      ASSERT_EQ(write_line(9, line, Check::status), kIoOk);
      lines.resize(pos);
      lines.push_back(line);
      ++pos;
      at_eof = false;
    } else if (op < 75) {
      int rc = read_line(9, got, Check::status);
      if (pos == lines.size()) {
        ASSERT_EQ(rc, kIoEof);
        at_eof = true;
      } else {
        ASSERT_EQ(rc, kIoOk);
        ASSERT_EQ(got, lines[pos]);
        ++pos;
      }
    } else if (op < 85) {
      ASSERT_EQ(backspace(9, Check::status), kIoOk);
      if (at_eof) {
        at_eof = false;
      } else if (pos > 0) {
        --pos;
      }
    } else if (op < 92) {
      ASSERT_EQ(rewind(9, Check::status), kIoOk);
      pos = 0;
      at_eof = false;
    } else {
      ASSERT_EQ(close(9, Disposition::keep, Check::status), kIoOk);
      ASSERT_EQ(read_file(name), file());
      ASSERT_EQ(open(9, how, Check::status), kIoOk);
      pos = 0;
      at_eof = false;
    }
  }
  ASSERT_EQ(close(9, Disposition::keep, Check::status), kIoOk);
  EXPECT_EQ(read_file(name), file());
}

INSTANTIATE_TEST_SUITE_P(Seeds, NumioModelTest, ::testing::Range(0, 12));

}  // namespace
}  // namespace kvx::numio
