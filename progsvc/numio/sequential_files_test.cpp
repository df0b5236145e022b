/*
 * Checks unformatted sequential records at the level of file bytes and of statements: some tests
 * write records and compare the closed file with expected bytes, others plant bytes on disk and
 * read them through the statements. Positioning tests mix reads, writes, rewind and backspace on
 * one unit to pin down where the next write cuts the file. Files are compared only after close,
 * since written bytes may still sit in the page cache and the end byte follows the last record
 * only once writing is over.
 */
#include <gtest/gtest.h>

#include <array>
#include <random>

#include "progsvc/numio/numeric_io.h"
#include "progsvc/numio/numio_test_support.h"

namespace kvx::numio {
namespace {

using testkit::append;
using testkit::Bytes;
using testkit::read_bytes;
using testkit::real_bytes;
using testkit::write_bytes;

class Sequential : public testkit::NumioTest {
 protected:
  // Also remembers the full path in name_, so that a test can read the file's bytes after closing
  // the unit.
  OpenSpec unformatted(const std::string& file, FileStatus status = FileStatus::unknown) {
    name_ = path(file);
    return OpenSpec{name_, status, Access::sequential, Form::unformatted, 0};
  }
  // Path of the latest unformatted() call. A second call replaces it, so a test using two files
  // reads the first one back before opening the other.
  std::string name_;
};

// Data byte i of a test record.
std::uint8_t pattern(std::size_t i) { return static_cast<std::uint8_t>(i * 7 + 1); }

// The pattern repeats only every 256 bytes, so neighbouring blocks differ: the first starts with
// 1, the second with 129 (128 * 7 + 1 = 897, modulo 256). A block taken from the wrong offset
// therefore shows.
std::string record_of(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(pattern(i));
  return s;
}

// The count byte stands on both sides of the data. It is kept apart from the data length because
// 0x81 is a marker for 128 bytes, not a length.
struct Block {
  std::uint8_t count;
  std::size_t data;
};

struct LayoutCase {
  std::size_t n;
  std::vector<Block> blocks;  // as the format description frames a record of n bytes
};

// One record per file: 4B, the blocks, 82.
TEST_F(Sequential, RecordLayouts) {
  // Sizes 127 and 128 lie on either side of do_write's choice between assembling in place and
  // put_framed. Since 0x81 says that the record goes on, a multiple of 128 still needs a closing
  // block: 128 bytes give a full block and then 00 00.
  const std::vector<LayoutCase> cases = {
      {0, {{0x00, 0}}},                               // empty record: 00 00
      {12, {{0x0C, 12}}},                             // one point record
      {127, {{0x7F, 127}}},                           // largest one-block record
      {128, {{0x81, 128}, {0x00, 0}}},                // full block, then an empty last block
      {129, {{0x81, 128}, {0x01, 1}}},                // full block, one byte left
      {300, {{0x81, 128}, {0x81, 128}, {0x2C, 44}}},  // the 300-byte example
  };
  for (const LayoutCase& c : cases) {
    ASSERT_EQ(open(10, unformatted("r" + std::to_string(c.n))), kIoOk);
    std::string rec = record_of(c.n);
    ASSERT_EQ(write_record(10, {std::string_view(rec)}), kIoOk);
    ASSERT_EQ(close(10), kIoOk);

    Bytes expected{0x4B};
    // Runs on across the blocks, since the framing splits one continuous payload.
    std::size_t at = 0;
    for (const Block& b : c.blocks) {
      expected.push_back(b.count);
      for (std::size_t i = 0; i < b.data; ++i) expected.push_back(pattern(at++));
      expected.push_back(b.count);
    }
    expected.push_back(0x82);
    EXPECT_EQ(read_bytes(name_), expected) << "record of " << c.n << " bytes";
  }
}

TEST_F(Sequential, PointRecordItemsAreLittleEndian) {
  ASSERT_EQ(open(10, unformatted("p")), kIoOk);
  ASSERT_EQ(write_record(10, {1.0f, -2.5f, std::int32_t{7}}), kIoOk);
  // Items are packed without padding: 2 + 8 = 10 bytes, hence the count 0x0A.
  ASSERT_EQ(write_record(10, {std::int16_t{-2}, 0.5}), kIoOk);
  ASSERT_EQ(close(10), kIoOk);
  Bytes expected{0x4B, 0x0C};
  append(expected, {0x00, 0x00, 0x80, 0x3F});  // 1.0f
  append(expected, {0x00, 0x00, 0x20, 0xC0});  // -2.5f
  append(expected, {0x07, 0x00, 0x00, 0x00});  // 7
  // The closing count of the first record, then the opening count of the second.
  append(expected, {0x0C, 0x0A});
  append(expected, {0xFE, 0xFF});                                      // int16 -2
  append(expected, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE0, 0x3F});  // double 0.5
  append(expected, {0x0A, 0x82});
  EXPECT_EQ(read_bytes(name_), expected);
}

// No write_record is issued on either unit, so begin_write has no part in placing the leading
// byte; a file created by the open must still be a well-formed empty one after close.
TEST_F(Sequential, FileCreatedAndClosedEmptyIsMagicAndEndByte) {
  ASSERT_EQ(open(10, unformatted("new", FileStatus::new_file)), kIoOk);
  ASSERT_EQ(close(10), kIoOk);
  EXPECT_EQ(read_bytes(name_), (Bytes{0x4B, 0x82}));
  // Created by UNKNOWN, read (end of file) and closed: the same two bytes.
  ASSERT_EQ(open(11, unformatted("unk")), kIoOk);
  float x = 0;
  EXPECT_EQ(read_record(11, {x}, Check::status), kIoEof);
  ASSERT_EQ(close(11), kIoOk);
  EXPECT_EQ(read_bytes(name_), (Bytes{0x4B, 0x82}));
}

// Unlike a file the open created, one that already existed with no bytes is left alone. begin_read
// reports the end of file on size 0 before it looks for the leading byte.
TEST_F(Sequential, ExistingEmptyFileReadsEndOfFileAndStaysEmpty) {
  write_bytes(path("zero"), {});
  ASSERT_EQ(open(10, unformatted("zero", FileStatus::old)), kIoOk);
  float x = 0;
  EXPECT_EQ(read_record(10, {x}, Check::status), kIoEof);
  ASSERT_EQ(close(10), kIoOk);
  EXPECT_TRUE(read_bytes(name_).empty());
}

TEST_F(Sequential, ReadsItemsSkipsUnusedBytesAndRefusesTooMany) {
  ASSERT_EQ(open(10, unformatted("f")), kIoOk);
  ASSERT_EQ(write_record(10, {1.0f, 2.0f, 3.0f}), kIoOk);
  ASSERT_EQ(write_record(10, {4.0f, 5.0f, 6.0f}), kIoOk);
  ASSERT_EQ(write_record(10, {7.0f, 8.0f, 9.0f}), kIoOk);
  // The last operation was a write, so the rewind first puts the end byte after the third record.
  ASSERT_EQ(rewind(10), kIoOk);
  float x = 0, y = 0, z = 0, w = 0;
  ASSERT_EQ(read_record(10, {x, y}), kIoOk);  // 8 of 12 bytes: the other 4 skipped
  EXPECT_EQ(x, 1.0f);
  EXPECT_EQ(y, 2.0f);
  ASSERT_EQ(read_record(10, {x, y, z}), kIoOk);
  EXPECT_EQ(z, 6.0f);
  // Four REALs need 16 bytes of a 12-byte record. The position has already moved past the record
  // when the shortage is found, so the next read meets the end byte.
  EXPECT_EQ(read_record(10, {x, y, z, w}, Check::status), kErrPastRecord);
  EXPECT_EQ(read_record(10, {x}, Check::status), kIoEof);
}

// The writer frames 128 bytes as a 0x81 block and an empty one, so the single 0x80 block has to be
// built by hand to test the reader.
TEST_F(Sequential, ReaderAcceptsLastBlockOf128) {
  Bytes file{0x4B, 0x80};
  for (int i = 0; i < 128; ++i) file.push_back(pattern(i));
  append(file, {0x80, 0x82});
  write_bytes(path("b"), file);
  ASSERT_EQ(open(10, unformatted("b", FileStatus::old)), kIoOk);
  std::array<char, 128> got{};
  ASSERT_EQ(read_record(10, {std::span<char>(got)}), kIoOk);
  EXPECT_EQ(std::string(got.data(), 128), record_of(128));
  float x;
  EXPECT_EQ(read_record(10, {x}, Check::status), kIoEof);
}

TEST_F(Sequential, DamagedFramingIsStructureError) {
  struct Case {
    const char* what;
    Bytes file;
  };
  // The third case is cut short as well, but scan_record rejects the count 0x90 before it compares
  // the block's length with the file size, so it is not taken for the end of file.
  const std::vector<Case> cases = {
      {"first byte is not 4B", {0x4C, 0x00, 0x00, 0x82}},
      {"trailing count differs", {0x4B, 0x02, 0x01, 0x02, 0x03, 0x82}},
      {"count above 0x81", {0x4B, 0x90, 0x00}},
  };
  for (const Case& c : cases) {
    write_bytes(path("d"), c.file);
    ASSERT_EQ(open(10, unformatted("d", FileStatus::old)), kIoOk);
    std::int32_t i = 0;
    // An empty span asks for no bytes, so the outcome depends on the framing alone.
    EXPECT_EQ(read_record(10, {std::span<std::int32_t>(&i, 0)}, Check::status), kErrStructure)
        << c.what;
    ASSERT_EQ(close(10), kIoOk);
  }
}

// Check::content hands a reader the end of the file and the faults of the file's bytes; any
// other failure (here a unit that is not open; a read the system refuses alike) ends the program.
TEST_F(Sequential, ContentCheckReturnsDamageButStopsOnOtherFailures) {
  struct Case {
    const char* what;
    Bytes file;
    int outcome;
  };
  const std::vector<Case> cases = {
      {"end of the file", {0x4B, 0x82}, kIoEof},
      {"trailing count differs", {0x4B, 0x02, 0x01, 0x02, 0x03, 0x82}, kErrStructure},
      {"record shorter than the statement", {0x4B, 0x02, 0x01, 0x02, 0x02, 0x82}, kErrPastRecord},
  };
  for (const Case& c : cases) {
    write_bytes(path("d"), c.file);
    ASSERT_EQ(open(10, unformatted("d", FileStatus::old)), kIoOk);
    std::int32_t i = 0;
    EXPECT_EQ(read_record(10, {i}, Check::content), c.outcome) << c.what;
    ASSERT_EQ(close(10), kIoOk);
  }
  std::int32_t i = 0;
  // Unit 12 was not opened, so the error line can name only its number, not a file.
  EXPECT_EXIT(read_record(12, {i}, Check::content), ::testing::ExitedWithCode(1),
              "run-time error F6701: READ\\(12\\)");
}

// A file cut at any offset (no end byte, as after a killed program) reads back exactly its
// complete records, then the end of file.
TEST_F(Sequential, CutFileReadsCompleteRecordsThenEndOfFile) {
  const std::vector<std::size_t> sizes = {0, 12, 127, 128, 129, 300, 12};
  ASSERT_EQ(open(10, unformatted("full")), kIoOk);
  for (std::size_t n : sizes) ASSERT_EQ(write_record(10, {record_of(n)}), kIoOk);
  ASSERT_EQ(close(10), kIoOk);
  const Bytes full = read_bytes(name_);

  // End offset of each record: 1 + sum of n + 2 per block.
  std::vector<std::size_t> ends;
  std::size_t at = 1;
  for (std::size_t n : sizes) {
    // n / 128 + 1 blocks with two count bytes each: 300 bytes take 3 blocks and 306 bytes of file.
    // The end offsets begin 3, 17, 146.
    at += n + 2 * (n / 128 + 1);
    ends.push_back(at);
  }
  // The one byte beyond the last record is the end byte.
  ASSERT_EQ(ends.back() + 1, full.size());

  // Runs from the empty file, through the leading byte alone, up to the whole file with its end
  // byte.
  for (std::size_t cut = 0; cut <= full.size(); ++cut) {
    write_bytes(path("cut"), Bytes(full.begin(), full.begin() + cut));
    ASSERT_EQ(open(11, unformatted("cut", FileStatus::old)), kIoOk);
    // A record counts only when its closing count byte survives: a cut at 17 keeps two records, a
    // cut at 16 only the first.
    std::size_t complete = 0;
    while (complete < ends.size() && ends[complete] <= cut) ++complete;
    for (std::size_t r = 0; r < complete; ++r) {
      std::string got(sizes[r], '?');
      ASSERT_EQ(read_record(11, {std::span<char>(got)}, Check::status), kIoOk)
          << "cut " << cut << " record " << r;
      EXPECT_EQ(got, record_of(sizes[r]));
    }
    std::int32_t i;
    // A partial block is the end of file, not damage, because scan_record checks that the block
    // fits in the file before it compares the counts.
    EXPECT_EQ(read_record(11, {std::span<std::int32_t>(&i, 0)}, Check::status), kIoEof)
        << "cut at " << cut;
    ASSERT_EQ(close(11), kIoOk);
  }
}

TEST_F(Sequential, WriteAfterReadTruncatesAtThePosition) {
  ASSERT_EQ(open(10, unformatted("t")), kIoOk);
  for (std::int32_t i = 1; i <= 3; ++i) ASSERT_EQ(write_record(10, {i}), kIoOk);
  ASSERT_EQ(rewind(10), kIoOk);
  std::int32_t v = 0;
  ASSERT_EQ(read_record(10, {v}), kIoOk);
  // After a read, begin_write truncates at the position, here offset 7, so records 2 and 3 go and
  // the new one takes their place.
  ASSERT_EQ(write_record(10, {std::int32_t{9}}), kIoOk);
  ASSERT_EQ(close(10), kIoOk);
  EXPECT_EQ(read_bytes(name_), (Bytes{0x4B, 0x04, 1, 0, 0, 0, 0x04, 0x04, 9, 0, 0, 0, 0x04, 0x82}));
}

// Records 1, 2, 3 of one INTEGER each, then positioning, then a write of 9: the write cuts
// the file at the position, and the end byte follows the new record.
TEST_F(Sequential, WriteAfterPositioningTruncatesAtThePosition) {
  struct Case {
    const char* what;
    int backspaces;
    bool rewind_first;
    Bytes expected;
  };
  const Bytes r1 = {0x04, 1, 0, 0, 0, 0x04}, r2 = {0x04, 2, 0, 0, 0, 0x04};
  const Bytes r9 = {0x04, 9, 0, 0, 0, 0x04};
  auto file = [](std::initializer_list<Bytes> recs) {
    Bytes b{0x4B};
    for (const Bytes& r : recs) b.insert(b.end(), r.begin(), r.end());
    b.push_back(0x82);
    return b;
  };
  const std::vector<Case> cases = {
      {"backspace over the last record", 1, false, file({r1, r2, r9})},
      {"two backspaces", 2, false, file({r1, r9})},
      {"rewind", 0, true, file({r9})},
  };
  for (const Case& c : cases) {
    // The previous case's file is still there; after the rewind the first write truncates it to
    // nothing and writes the leading byte again.
    ASSERT_EQ(open(10, unformatted("pos")), kIoOk);
    ASSERT_EQ(rewind(10), kIoOk);
    for (std::int32_t i = 1; i <= 3; ++i) ASSERT_EQ(write_record(10, {i}), kIoOk);
    if (c.rewind_first) {
      ASSERT_EQ(rewind(10), kIoOk);
    }
    // After three writes the position is 19. The first backspace puts the end byte there and steps
    // to 13, the second steps to 7; the next write truncates from that offset, end byte included.
    for (int k = 0; k < c.backspaces; ++k) ASSERT_EQ(backspace(10), kIoOk);
    ASSERT_EQ(write_record(10, {std::int32_t{9}}), kIoOk);
    ASSERT_EQ(close(10), kIoOk);
    EXPECT_EQ(read_bytes(name_), c.expected) << c.what;
  }
}

TEST_F(Sequential, OpeningAnExistingFileAndWritingReplacesItsRecords) {
  write_bytes(path("old"), {0x4B, 0x01, 0x55, 0x01, 0x01, 0x66, 0x01, 0x82});
  ASSERT_EQ(open(10, unformatted("old", FileStatus::old)), kIoOk);
  // An empty item list still writes a record, 00 00. Being the first write at the start of the
  // file, it drops both old records.
  ASSERT_EQ(write_record(10, {}), kIoOk);
  ASSERT_EQ(close(10), kIoOk);
  EXPECT_EQ(read_bytes(name_), (Bytes{0x4B, 0x00, 0x00, 0x82}));
}

TEST_F(Sequential, ReadAfterWriteMeetsTheEndByte) {
  ASSERT_EQ(open(10, unformatted("rw")), kIoOk);
  ASSERT_EQ(write_record(10, {1.0f}), kIoOk);
  float x = 0;
  // begin_read writes the end byte at the position without moving past it, so the read finds that
  // byte. Close must not add a second one.
  EXPECT_EQ(read_record(10, {x}, Check::status), kIoEof);
  ASSERT_EQ(close(10), kIoOk);
  EXPECT_EQ(read_bytes(name_), (Bytes{0x4B, 0x04, 0x00, 0x00, 0x80, 0x3F, 0x04, 0x82}));
}

TEST_F(Sequential, BackspaceStepsOverWholeRecords) {
  ASSERT_EQ(open(10, unformatted("bs")), kIoOk);
  std::string big = record_of(300);
  ASSERT_EQ(write_record(10, {std::int32_t{1}}), kIoOk);
  ASSERT_EQ(write_record(10, {big}), kIoOk);
  ASSERT_EQ(backspace(10), kIoOk);  // end byte written, back before the 300-byte record
  std::string got(300, '?');
  ASSERT_EQ(read_record(10, {std::span<char>(got)}), kIoOk);
  EXPECT_EQ(got, big);
  // The long record spans offsets 7 to 313. Its last block (0x2C) takes the position back to 267,
  // then the two 0x81 blocks to 137 and 7; the byte before 7 is the first record's 0x04, which
  // stops the walk.
  ASSERT_EQ(backspace(10), kIoOk);
  ASSERT_EQ(backspace(10), kIoOk);
  std::int32_t v = 0;
  ASSERT_EQ(read_record(10, {v}), kIoOk);
  EXPECT_EQ(v, 1);
  // Back at the start, a backspace does nothing.
  ASSERT_EQ(backspace(10), kIoOk);
  // The first backspace went from 7 to 1; this one sets the position to 0, and the next read
  // checks the leading byte again.
  ASSERT_EQ(backspace(10), kIoOk);
  ASSERT_EQ(read_record(10, {v}), kIoOk);
  EXPECT_EQ(v, 1);
}

TEST_F(Sequential, BackspaceAfterEndOfFileThenWriteAppends) {
  write_bytes(path("ap"), {0x4B, 0x01, 0x55, 0x01, 0x82});
  ASSERT_EQ(open(10, unformatted("ap", FileStatus::old)), kIoOk);
  std::int32_t i;
  // Asks for no bytes, so a read with it only steps over a record.
  std::span<std::int32_t> none(&i, 0);
  ASSERT_EQ(read_record(10, {none}), kIoOk);
  ASSERT_EQ(read_record(10, {none}, Check::status), kIoEof);
  // After an end of file, backspace only clears the condition. The position stays at 4, on the end
  // byte, which the write then replaces with the new record.
  ASSERT_EQ(backspace(10), kIoOk);
  ASSERT_EQ(write_record(10, {std::string_view("\x66")}), kIoOk);
  ASSERT_EQ(close(10), kIoOk);
  EXPECT_EQ(read_bytes(name_), (Bytes{0x4B, 0x01, 0x55, 0x01, 0x01, 0x66, 0x01, 0x82}));
}

TEST_F(Sequential, ManyRecordsAcrossPagesRoundTrip) {
  ASSERT_EQ(open(10, unformatted("many")), kIoOk);
  std::mt19937 rng(42);
  std::vector<std::string> recs;
  for (int r = 0; r < 3000; ++r) {
    // Lengths from 0 to 399 give one to four blocks at irregular offsets. Where a block crosses a
    // page border, poke returns nullptr and the piecewise writes take over.
    std::string s(rng() % 400, '\0');
    for (char& ch : s) ch = static_cast<char>(rng());
    recs.push_back(s);
    ASSERT_EQ(write_record(10, {s}), kIoOk);
  }
  ASSERT_EQ(rewind(10), kIoOk);
  for (const std::string& s : recs) {
    // The span's length sets how much is read, so the buffer needs the record's exact size.
    std::string got(s.size(), '?');
    ASSERT_EQ(read_record(10, {std::span<char>(got)}), kIoOk);
    ASSERT_EQ(got, s);
  }
  std::int32_t i;
  EXPECT_EQ(read_record(10, {std::span<std::int32_t>(&i, 0)}, Check::status), kIoEof);
}

TEST_F(Sequential, StatementsOnUnitsNotOpenOrOfAnotherKind) {
  float x = 0;
  EXPECT_EQ(read_record(12, {x}, Check::status), kErrNotOpen);
  EXPECT_EQ(write_record(12, {x}, Check::status), kErrNotOpen);
  EXPECT_EQ(rewind(12, Check::status), kErrNotOpen);
  EXPECT_EQ(backspace(12, Check::status), kErrNotOpen);
  EXPECT_FALSE(is_open(12));
  // A formatted unit takes no unformatted records.
  ASSERT_EQ(open(12, {path("text")}), kIoOk);
  // The kind is checked before begin_write, so the refused statement does not truncate the text
  // file.
  EXPECT_EQ(write_record(12, {x}, Check::status), kErrWrongKind);
}

}  // namespace
}  // namespace kvx::numio
