/*
 * Checks the calls that tie files to unit numbers: opening, closing, inquiring and the refusals,
 * with the resulting files examined on disk. Calls given Check::status hand back a code, so a
 * refusal can be compared with the expected error number. Units are shared by the whole process,
 * so a unit opened earlier in a test still counts in its later steps. Tests of write-protected
 * files run their body through run_unprivileged.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>

#include "progsvc/numio/numeric_io.h"
#include "progsvc/numio/numio_test_support.h"
#include "progsvc/numio/text_records.h"
#include "testkit/child_process.h"

namespace kvx::numio {
namespace {

using testkit::Bytes;
using testkit::read_bytes;
using testkit::write_bytes;

class Units : public testkit::NumioTest {};

// Each refusal must also leave the unit unconnected, and asking is_open about a number outside the
// range answers false.
TEST_F(Units, OpenRefusalsGiveTheirNumbers) {
  // The file has to exist beforehand: the unit-range and record-length cases then have only their
  // own reason to fail, and NEW has something to collide with.
  write_bytes(path("there"), {0x4B, 0x82});
  struct Case {
    const char* what;
    int unit;
    OpenSpec how;
    int expected;
  };
  const std::string there = path("there");
  const std::string missing = path("missing");
  const std::string nodir = path("no/such/dir/file");
  const std::string dir = dir_.string();
  const std::vector<Case> cases = {
      {"NEW on an existing file", 10, {there, FileStatus::new_file}, kErrExists},
      {"OLD on a missing file", 10, {missing, FileStatus::old}, kErrMissing},
      {"UNKNOWN in a missing directory", 10, {nodir}, kErrMissing},
      {"a directory", 10, {dir, FileStatus::old}, kErrAccess},
      {"unit above 32767", 32768, {there}, kErrUnitRange},
      {"unit below -32767", -32768, {there}, kErrUnitRange},
      {"direct access without a record length",
       10,
       {there, FileStatus::old, Access::direct},
       kErrRecordNumber},
      {"blank name", 10, {"   "}, kErrNoName},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(open(c.unit, c.how, Check::status), c.expected) << c.what;
    EXPECT_FALSE(is_open(c.unit)) << c.what;
  }
  // A refused OLD must not create the file as a side effect.
  EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(Units, FileConnectedToAnotherUnitIsRefused) {
  ASSERT_EQ(open(10, {path("f")}), kIoOk);
  EXPECT_EQ(open(11, {path("f")}, Check::status), kErrConnected);
  // Reopening the same unit is allowed: the old connection is closed first.
  EXPECT_EQ(open(10, {path("f")}, Check::status), kIoOk);
  // The refused open of unit 11 must leave it usable, so another file can be connected to it at
  // once.
  EXPECT_EQ(open(11, {path("g")}, Check::status), kIoOk);
}

TEST_F(Units, TrailingBlanksOfNamesAreIgnored) {
  std::string padded = path("pad") + "      ";
  ASSERT_EQ(open(10, {padded, FileStatus::new_file}), kIoOk);
  ASSERT_EQ(close(10), kIoOk);
  // Looks for the name without blanks on disk, since file_exists ignores the padding itself and
  // could not tell the two names apart.
  EXPECT_TRUE(std::filesystem::exists(path("pad")));
  EXPECT_TRUE(file_exists(padded));
  EXPECT_FALSE(file_exists(path("nope")));
  EXPECT_FALSE(file_exists("   "));
}

TEST_F(Units, CloseKeepsOrDeletes) {
  ASSERT_EQ(open(10, {path("keep")}), kIoOk);
  ASSERT_EQ(close(10), kIoOk);
  EXPECT_TRUE(std::filesystem::exists(path("keep")));
  ASSERT_EQ(open(10, {path("keep")}), kIoOk);
  ASSERT_EQ(close(10, Disposition::remove), kIoOk);
  EXPECT_FALSE(std::filesystem::exists(path("keep")));
  // Closing a unit that is not open does nothing.
  EXPECT_EQ(close(10), kIoOk);
}

TEST_F(Units, ScratchFileWorksAndLeavesNothing) {
  // Record length 8 is exactly two 4-byte integers. Record 2 is written although record 1 never
  // was.
  ASSERT_EQ(open(10, {"", FileStatus::scratch, Access::direct, Form::by_access, 8}), kIoOk);
  ASSERT_EQ(write_direct(10, 2, {std::int32_t{5}, std::int32_t{6}}), kIoOk);
  std::int32_t a = 0, b = 0;
  ASSERT_EQ(read_direct(10, 2, {a, b}), kIoOk);
  EXPECT_EQ(a + b, 11);
  ASSERT_EQ(close(10), kIoOk);
  // Scratch data may not survive the close, under whatever name: the whole directory must be
  // empty.
  EXPECT_TRUE(std::filesystem::is_empty(dir_));
}

TEST_F(Units, InquireUnit) {
  // The flag starts as true so that the false after the first call can only come from
  // inquire_unit.
  bool opened = true;
  EXPECT_EQ(inquire_unit(3, opened), kIoOk);
  EXPECT_FALSE(opened);
  ASSERT_EQ(open(3, {path("x")}), kIoOk);
  EXPECT_EQ(inquire_unit(3, opened), kIoOk);
  EXPECT_TRUE(opened);
  // The flag is still true from the previous call, so this shows that a refused unit number also
  // resets it to false.
  EXPECT_EQ(inquire_unit(40000, opened, Check::status), kErrUnitRange);
  EXPECT_FALSE(opened);
}

// A write-protected file must still open and read normally; only the write is refused, even after
// a successful read on the same unit.
TEST_F(Units, ReadOnlyFileOpensForReading) {
  write_bytes(path("ro"), {0x4B, 0x04, 1, 0, 0, 0, 0x04, 0x82});
  ASSERT_EQ(chmod(path("ro").c_str(), 0444), 0);
  // Root may write any file: the check runs in a process that is not root.
  testkit::run_unprivileged(
      [&] {
        ASSERT_EQ(open(10, {path("ro"), FileStatus::old, Access::sequential, Form::unformatted}),
                  kIoOk);
        std::int32_t v = 0;
        ASSERT_EQ(read_record(10, {v}), kIoOk);
        EXPECT_EQ(v, 1);
        EXPECT_EQ(write_record(10, {v}, Check::status), kErrWrite);
      },
      {dir_});
}

// Regression: a unit opened read-only took writes into its cache whenever no truncation was
// needed (an empty file, the end of a text file) and lost them at the close, silently at exit.
TEST_F(Units, ReadOnlyFileRefusesEveryWrite) {
  const std::string text = " a\r\n";
  write_bytes(path("empty"), {});
  write_bytes(path("text"), Bytes(text.begin(), text.end()));
  // Eight bytes make one whole record for the direct-access open with record length 8 below.
  write_bytes(path("table"), Bytes(8, 0));
  for (const char* f : {"empty", "text", "table"}) ASSERT_EQ(chmod(path(f).c_str(), 0444), 0);
  // Root may write any file: the check runs in a process that is not root.
  testkit::run_unprivileged(
      [&] {
        ASSERT_EQ(open(10, {path("empty"), FileStatus::old, Access::sequential, Form::unformatted}),
                  kIoOk);
        EXPECT_EQ(write_record(10, {std::int32_t{1}}, Check::status), kErrWrite);
        ASSERT_EQ(open(11, {path("text"), FileStatus::old}), kIoOk);
        std::string line;
        // Reads until the end is reported. The backspace then puts the unit at the end of the
        // text, where a write has nothing to cut off, which is the case that has to be refused.
        while (read_line(11, line, Check::status) == kIoOk) {
        }
        ASSERT_EQ(backspace(11), kIoOk);
        EXPECT_EQ(write_line(11, " b", Check::status), kErrWrite);
        ASSERT_EQ(open(12, {path("table"), FileStatus::old, Access::direct, Form::by_access, 8}),
                  kIoOk);
        EXPECT_EQ(write_direct(12, 1, {std::int32_t{1}}, Check::status), kErrWrite);
        // The closes come before the comparisons because cached bytes would reach the file, or be
        // lost, only at the close.
        EXPECT_EQ(close(10), kIoOk);
        EXPECT_EQ(close(11), kIoOk);
        EXPECT_EQ(close(12), kIoOk);
        EXPECT_TRUE(read_bytes(path("empty")).empty());
        EXPECT_EQ(read_bytes(path("text")), Bytes(text.begin(), text.end()));
        EXPECT_EQ(read_bytes(path("table")), Bytes(8, 0));
      },
      {dir_});
}

// Lowers the descriptor limit of the whole process, so the limit must be put back before the
// result is judged.
TEST_F(Units, TooManyOpenFiles) {
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
  rlimit low = old;
  // Only the soft limit changes. The hard limit stays as it was, which lets the process raise the
  // soft one again without privileges.
  low.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  int rc = kIoOk;
  // With 64 descriptors the opens must fail before unit 100. The loop stops at the first failure,
  // so rc keeps that code.
  for (int unit = 1; unit <= 100 && rc == kIoOk; ++unit) {
    rc = open(unit, {path("f" + std::to_string(unit))}, Check::status);
  }
  // Frees the descriptors first; rc was saved in the loop and is unaffected.
  close_all_units();
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &old), 0);
  EXPECT_EQ(rc, kErrTooMany);
}

// Complements the refusals of 32768 and -32768: the last numbers inside the range work, and
// close_all_units reaches negative units too.
TEST_F(Units, UnitNumbersAtBothEndsOfTheRange) {
  ASSERT_EQ(open(-32767, {path("lo")}), kIoOk);
  ASSERT_EQ(open(32767, {path("hi")}), kIoOk);
  EXPECT_TRUE(is_open(-32767));
  EXPECT_TRUE(is_open(32767));
  close_all_units();
  EXPECT_FALSE(is_open(-32767));
  EXPECT_FALSE(is_open(32767));
}

}  // namespace
}  // namespace kvx::numio
