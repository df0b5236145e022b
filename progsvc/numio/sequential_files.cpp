// Unformatted sequential records (block framing), rewind and backspace.
#include <cstring>

#include "progsvc/numio/numeric_io_internal.h"

namespace kvx::numio {
namespace detail {
namespace {

constexpr std::uint8_t kMagic = 0x4B;
constexpr std::uint8_t kEndByte = 0x82;
constexpr std::uint8_t kContinued = 0x81;  // a full block of 128 bytes, the record goes on
constexpr std::uint8_t kMaxLast = 0x80;    // largest count of a record's last block
constexpr std::size_t kBlock = 128;

bool is_unformatted_sequential(const Unit& u) {
  return u.access == Access::sequential && !u.formatted;
}

// The first write after anything but a write truncates at the position; a write at the very
// start writes the leading byte.
bool begin_write(Unit& u) {
  if (u.last != LastOp::write) {
    if (!u.file.truncate(u.pos)) return false;
    u.at_eof = false;
    u.last = LastOp::write;
  }
  if (u.pos == 0) {
    if (!u.file.write(0, &kMagic, 1)) return false;
    u.pos = 1;
  }
  return true;
}

// Frames payload bytes as blocks at the position.
bool put_framed(Unit& u, const std::uint8_t* data, std::size_t n) {
  std::size_t full = n / kBlock;
  for (std::size_t b = 0; b < full; ++b) {
    std::uint8_t* p = u.file.poke(u.pos, kBlock + 2);
    if (p != nullptr) {
      p[0] = kContinued;
      std::memcpy(p + 1, data, kBlock);
      p[kBlock + 1] = kContinued;
    } else if (!u.file.write(u.pos, &kContinued, 1) || !u.file.write(u.pos + 1, data, kBlock) ||
               !u.file.write(u.pos + 1 + kBlock, &kContinued, 1)) {
      return false;
    }
    data += kBlock;
    u.pos += kBlock + 2;
  }
  std::size_t rest = n % kBlock;
  auto c = static_cast<std::uint8_t>(rest);
  std::uint8_t* p = u.file.poke(u.pos, rest + 2);
  if (p != nullptr) {
    p[0] = c;
    if (rest != 0) std::memcpy(p + 1, data, rest);
    p[rest + 1] = c;
  } else if (!u.file.write(u.pos, &c, 1) || !u.file.write(u.pos + 1, data, rest) ||
             !u.file.write(u.pos + 1 + rest, &c, 1)) {
    return false;
  }
  u.pos += rest + 2;
  return true;
}

int do_write(Unit& u, OutItems items) {
  if (!is_unformatted_sequential(u)) return kErrWrongKind;
  if (u.read_only) return kErrWrite;
  if (!begin_write(u)) return kErrWrite;
  std::size_t n = item_bytes(items);
  if (n < kBlock) {
    // One block: assemble in place.
    if (std::uint8_t* p = u.file.poke(u.pos, n + 2)) {
      p[0] = p[n + 1] = static_cast<std::uint8_t>(n);
      store_items(p + 1, items);
      u.pos += n + 2;
      return kIoOk;
    }
  }
  u.buffer.resize(n);
  store_items(u.buffer.data(), items);
  return put_framed(u, u.buffer.data(), n) ? kIoOk : kErrWrite;
}

int byte_at(Unit& u, std::int64_t off) {
  std::size_t avail = 0;
  const std::uint8_t* p = u.file.peek(off, avail);
  return p == nullptr ? -1 : *p;
}

// Reading from the start checks the leading byte; an empty file is the end of file.
int begin_read(Unit& u) {
  if (u.last == LastOp::write && !finish_sequential_write(u)) return kErrWrite;
  u.last = LastOp::read;
  if (u.pos == 0) {
    if (u.file.size() == 0) return u.file.error() != 0 ? kErrRead : kIoEof;
    int b = byte_at(u, 0);
    if (b < 0) return kErrRead;
    if (b != kMagic) return kErrStructure;
    u.pos = 1;
  }
  return kIoOk;
}

// Walks the blocks of the record at the position, collecting its data in u.buffer. A record
// cut by the physical end of the file (or followed by the end byte inside its chain) is the
// end of file: the file holds only its complete records. On success end is the next record.
int scan_record(Unit& u, std::int64_t& end) {
  u.buffer.clear();
  std::int64_t q = u.pos;
  const std::int64_t size = u.file.size();
  for (;;) {
    if (q >= size) return kIoEof;
    int c = byte_at(u, q);
    if (c < 0) return kErrRead;
    if (c == kEndByte) return kIoEof;
    if (c > kContinued) return kErrStructure;
    std::size_t len = c == kContinued ? kBlock : static_cast<std::size_t>(c);
    if (q + 2 + static_cast<std::int64_t>(len) > size) return kIoEof;
    std::size_t old = u.buffer.size();
    u.buffer.resize(old + len);
    if (u.file.read(q + 1, u.buffer.data() + old, len) != len) return kErrRead;
    if (byte_at(u, q + 1 + static_cast<std::int64_t>(len)) != c) return kErrStructure;
    q += 2 + static_cast<std::int64_t>(len);
    if (c != kContinued) break;
  }
  end = q;
  return kIoOk;
}

int do_read(Unit& u, InItems items) {
  if (!is_unformatted_sequential(u)) return kErrWrongKind;
  int rc = begin_read(u);
  if (rc != kIoOk) {
    if (rc == kIoEof) u.at_eof = true;
    return rc;
  }
  // Fast path: a one-block record lying in the cached page.
  std::size_t avail = 0;
  const std::uint8_t* p = u.file.peek(u.pos, avail);
  if (p != nullptr && p[0] <= kMaxLast && static_cast<std::size_t>(p[0]) + 2 <= avail &&
      p[p[0] + 1] == p[0]) {
    std::size_t len = p[0];
    u.pos += static_cast<std::int64_t>(len) + 2;
    return load_items(p + 1, len, items) ? kIoOk : kErrPastRecord;
  }
  if (p == nullptr && u.file.error() != 0) return kErrRead;
  std::int64_t end = 0;
  rc = scan_record(u, end);
  if (rc != kIoOk) {
    if (rc == kIoEof) u.at_eof = true;
    return rc;
  }
  u.pos = end;
  return load_items(u.buffer.data(), u.buffer.size(), items) ? kIoOk : kErrPastRecord;
}

// Unformatted: from a record start, back over the previous record's last block, then over its
// full blocks.
int backspace_unformatted(Unit& u) {
  if (u.pos <= 1) {
    u.pos = 0;
    return kIoOk;
  }
  std::int64_t q = u.pos;
  int c = byte_at(u, q - 1);
  if (c < 0 || c > kMaxLast) return kErrStructure;
  q -= c + 2;
  if (q < 1 || byte_at(u, q) != c) return kErrStructure;
  while (q > 1 && byte_at(u, q - 1) == kContinued) {
    q -= static_cast<std::int64_t>(kBlock) + 2;
    if (q < 1 || byte_at(u, q) != kContinued) return kErrStructure;
  }
  u.pos = q;
  return kIoOk;
}

// Formatted: back to the start of the line before the position.
int backspace_formatted(Unit& u) {
  std::int64_t q = u.pos;
  if (q <= 0) return kIoOk;
  if (byte_at(u, q - 1) == '\n') --q;
  while (q > 0 && byte_at(u, q - 1) != '\n') --q;
  u.pos = q;
  return kIoOk;
}

int do_backspace(Unit& u) {
  if (u.access != Access::sequential) return kErrWrongKind;
  if (u.last == LastOp::write && !u.formatted && !finish_sequential_write(u)) return kErrWrite;
  u.last = LastOp::none;
  if (u.at_eof) {
    u.at_eof = false;
    return kIoOk;
  }
  return u.formatted ? backspace_formatted(u) : backspace_unformatted(u);
}

int do_rewind(Unit& u) {
  if (u.access != Access::sequential) return kErrWrongKind;
  if (u.last == LastOp::write && !u.formatted && !finish_sequential_write(u)) return kErrWrite;
  u.last = LastOp::none;
  u.at_eof = false;
  u.pos = 0;
  return kIoOk;
}

}  // namespace

bool finish_sequential_write(Unit& u) {
  if (u.last != LastOp::write || u.formatted || u.access != Access::sequential) return true;
  u.last = LastOp::none;
  return u.file.write(u.pos, &kEndByte, 1);
}

}  // namespace detail

int write_record(int unit, OutItems items, Check check) {
  detail::Unit* u = detail::find_unit(unit);
  int rc = u == nullptr ? kErrNotOpen : detail::do_write(*u, items);
  return rc == kIoOk ? rc : detail::finish(rc, check, detail::kWrite, unit);
}

int read_record(int unit, InItems items, Check check) {
  detail::Unit* u = detail::find_unit(unit);
  int rc = u == nullptr ? kErrNotOpen : detail::do_read(*u, items);
  return rc == kIoOk ? rc : detail::finish(rc, check, detail::kRead, unit);
}

int backspace(int unit, Check check) {
  detail::Unit* u = detail::find_unit(unit);
  int rc = u == nullptr ? kErrNotOpen : detail::do_backspace(*u);
  return rc == kIoOk ? rc : detail::finish(rc, check, detail::kBackspace, unit);
}

int rewind(int unit, Check check) {
  detail::Unit* u = detail::find_unit(unit);
  int rc = u == nullptr ? kErrNotOpen : detail::do_rewind(*u);
  return rc == kIoOk ? rc : detail::finish(rc, check, detail::kRewind, unit);
}

}  // namespace kvx::numio
