/*
 * Exercises direct-access units, where a record's number alone fixes its place in the file: zero
 * filling, error outcomes and scattered rewrites. The fixture opens the unit and keeps the path,
 * so a test can close the unit and then compare the raw bytes on disk with what it wrote.
 * Reopening with status old checks that the stored records can be extended or read back.
 */
#include <gtest/gtest.h>

#include <random>

#include "progsvc/numio/numeric_io.h"
#include "progsvc/numio/numio_test_support.h"

namespace kvx::numio {
namespace {

using testkit::append;
using testkit::Bytes;
using testkit::read_bytes;

class Direct : public testkit::NumioTest {
 protected:
  int open_direct(int unit, const std::string& file, int recl,
                  FileStatus status = FileStatus::unknown) {
    // Kept in a member because OpenSpec holds only a view of the name, and the tests read the file
    // by it after the close.
    name_ = path(file);
    return open(unit, {name_, status, Access::direct, Form::by_access, recl}, Check::status);
  }
  std::string name_;
};

TEST_F(Direct, ShortWriteIsZeroFilledAndUnwrittenRecordsAreZero) {
  ASSERT_EQ(open_direct(8, "res", 16), kIoOk);
  ASSERT_EQ(write_direct(8, 2, {1.0f, 2.0f, 3.0f}), kIoOk);  // 12 bytes into 16
  // Written after record 2, yet expected first in the file: record n starts at (n-1)*16.
  ASSERT_EQ(write_direct(8, 1, {std::int32_t{-1}}), kIoOk);
  ASSERT_EQ(close(8), kIoOk);
  Bytes expected;
  append(expected, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  append(expected, {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x40, 0x40});
  append(expected, {0, 0, 0, 0});
  EXPECT_EQ(read_bytes(name_), expected);

  // Writing record 4 of a 2-record file: record 3 reads as zeros.
  ASSERT_EQ(open_direct(8, "res", 16, FileStatus::old), kIoOk);
  // Record 4 covers bytes 48 to 63 of a file that ended at 32, leaving bytes 32 to 47 as the gap.
  ASSERT_EQ(write_direct(8, 4, {std::int32_t{9}}), kIoOk);
  // Nonzero start values, so zeros afterwards can only come from the read.
  std::int32_t w[4] = {7, 7, 7, 7};
  ASSERT_EQ(read_direct(8, 3, {std::span<std::int32_t>(w)}), kIoOk);
  EXPECT_EQ(w[0] | w[1] | w[2] | w[3], 0);
  ASSERT_EQ(close(8), kIoOk);
  EXPECT_EQ(read_bytes(name_).size(), 64u);
}

TEST_F(Direct, FailuresAndEndOfFile) {
  ASSERT_EQ(open_direct(8, "d", 8), kIoOk);
  ASSERT_EQ(write_direct(8, 1, {std::int32_t{1}, std::int32_t{2}}), kIoOk);
  std::int32_t a = 0, b = 0, c = 0;
  // Record 2 would start at byte 8, exactly where the one-record file ends.
  EXPECT_EQ(read_direct(8, 2, {a}, Check::status), kIoEof);
  EXPECT_EQ(read_direct(8, 1, {a, b, c}, Check::status), kErrPastRecord);
  EXPECT_EQ(write_direct(8, 1, {a, b, c}, Check::status), kErrRecordTooLong);
  EXPECT_EQ(write_direct(8, 0, {a}, Check::status), kErrRecordNumber);
  EXPECT_EQ(read_direct(8, -3, {a}, Check::status), kErrRecordNumber);
  // (INT64_MAX-1)*8 does not fit in 64 bits, so this must fail as a bad number, not as end of
  // file.
  EXPECT_EQ(read_direct(8, INT64_MAX, {a}, Check::status), kErrRecordNumber);
  EXPECT_EQ(write_record(8, {a}, Check::status), kErrWrongKind);
  EXPECT_EQ(rewind(8, Check::status), kErrWrongKind);
  ASSERT_EQ(read_direct(8, 1, {a, b}), kIoOk);
  EXPECT_EQ(a * 10 + b, 12);
}

// Records of 12 bytes straddle the cache's page boundaries; scattered rewrites land in place.
TEST_F(Direct, ScatteredRecordsRoundTripThroughTheFile) {
  constexpr int kRecords = 20000;
  ASSERT_EQ(open_direct(37, "tab", 12), kIoOk);
  for (int r = 1; r <= kRecords; ++r) {
    ASSERT_EQ(write_direct(37, r, {float(r), float(-r), std::int32_t{r}}), kIoOk);
  }
  std::mt19937 rng(7);
  // Holds k + 1 of the last rewrite of each record, leaving 0 to mean never rewritten.
  std::vector<int> rewritten(kRecords + 1, 0);
  for (int k = 0; k < 5000; ++k) {
    int r = 1 + static_cast<int>(rng() % kRecords);
    rewritten[r] = k + 1;
    ASSERT_EQ(write_direct(37, r, {float(r), float(-r), std::int32_t{-(k + 1)}}), kIoOk);
  }
  ASSERT_EQ(close(37), kIoOk);
  Bytes bytes = read_bytes(name_);
  ASSERT_EQ(bytes.size(), 12u * kRecords);
  for (int r = 1; r <= kRecords; ++r) {
    std::int32_t v;
    // Skips the two floats: record 3 has its integer at byte 12*2+8 = 32.
    std::memcpy(&v, bytes.data() + 12 * (r - 1) + 8, 4);
    ASSERT_EQ(v, rewritten[r] ? -rewritten[r] : r) << "record " << r;
  }
  ASSERT_EQ(open_direct(37, "tab", 12, FileStatus::old), kIoOk);
  for (int k = 0; k < 3000; ++k) {
    int r = 1 + static_cast<int>(rng() % kRecords);
    float x = 0, y = 0;
    // Asks for 8 of the 12 bytes; the integer is left unread.
    ASSERT_EQ(read_direct(37, r, {x, y}), kIoOk);
    ASSERT_EQ(x, float(r));
    ASSERT_EQ(y, float(-r));
  }
}

}  // namespace
}  // namespace kvx::numio
