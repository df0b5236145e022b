/*
 * Checks the tool record files through their public calls and compares the bytes on disk with
 * files that KeyedFile builds on its own. Each test works in a scratch directory that serves as
 * the zone directory, so the presence of outil<N>.inf and outil<N>.lck shows when a file or lock
 * is kept or given up. The module keeps its state between calls, so the fixture resets it around
 * each test. Position 0 before a put asks for a new record, and after a call the same variable
 * holds the record number or a status code, which is why p is set again so often.
 */
#include "services/stores/tool_records.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "services/files/lock_file.h"
#include "services/files/record_file.h"
#include "services/stores/keyed_store_test_support.h"
#include "services/stores/zone_records.h"
#include "testkit/file_bytes.h"
#include "testkit/scratch_dir.h"

namespace {

using kvx::testkit::KeyedFile;
using kvx::testkit::read_file;
using kvx::testkit::ScratchDir;
using kvx::testkit::write_file;

// Gives each test fresh module state and an empty directory of its own.
class JournalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kvx::reset_record_files_for_tests();
    kvx::reset_zone_for_tests();
    kvx::reset_journal_for_tests();
    // Data and lock paths are built from the zone directory, so it has to be set before the first
    // access and after the zone reset.
    kvx::zone_dir_set(scratch.root());
  }
  void TearDown() override {
    // Must come before the resets: it closes the open file and releases the locks, while the reset
    // only forgets them.
    kvx::journal_end();
    kvx::reset_journal_for_tests();
    kvx::reset_zone_for_tests();
    kvx::reset_record_files_for_tests();
  }
  ScratchDir scratch;
};

TEST_F(JournalTest, ToolRecordsByteForByte) {
  int p = 0;
  kvx::journal_put_PP(12, p, 1.5f, 2.5f, 10.0f, -1.0f, 3);
  EXPECT_EQ(p, 1);
  p = 0;
  // The two trailing blanks belong to the value, and the expected file has them too.
  kvx::journal_put_IP_f(12, p, "insert  ");
  p = 0;
  kvx::journal_put_CS(12, p, 4, -5);
  p = 0;
  kvx::journal_put(12, p, 7, "seven");
  KeyedFile want;
  // The records stand in the order of the puts, since each put with position 0 adds one at the
  // end. Code 7 becomes the key "07".
  want.shape(' ', 3, 1.5f, 2.5f, 10.0f, -1.0f)
      .text(' ', "IP", "insert  ")
      .pair(' ', "CS", 4, -5)
      .text(' ', "07", "seven");
  EXPECT_EQ(read_file(scratch.path("outil12.inf")), want.bytes());
  EXPECT_FALSE(std::filesystem::exists(scratch.path("outil12.lck")));
  float x = 0, y = 0, zmax = 0, zmin = 0;
  std::int32_t type = 0;
  p = 0;
  kvx::journal_get_PP(12, p, x, y, zmax, zmin, type);
  EXPECT_EQ(p, 1);
  EXPECT_EQ(type, 3);
  EXPECT_EQ(x, 1.5f);
  EXPECT_EQ(zmin, -1.0f);
  // By code the buffer must be larger than the value.
  char buffer[21];
  p = 0;
  // 20 bytes is exactly the size of a PP and still too small; the full 21 of the next call are
  // accepted.
  EXPECT_EQ(kvx::journal_get(12, p, kvx::kJournalPP, std::span<char>(buffer, 20)), 0);
  EXPECT_EQ(p, kvx::KF_SMALL);
  p = 0;
  EXPECT_EQ(kvx::journal_get(12, p, kvx::kJournalPP, buffer), 20);
  float reals[4];
  // The by-code layout: X, Y, Zmax and Zmin in bytes 0 to 15, the type in bytes 16 to 19.
  std::memcpy(reals, buffer, 16);
  std::memcpy(&type, buffer + 16, 4);
  EXPECT_EQ(reals[1], 2.5f);
  EXPECT_EQ(reals[2], 10.0f);
  EXPECT_EQ(type, 3);
  p = 0;
  EXPECT_EQ(kvx::journal_get(12, p, kvx::kJournalCS, std::span<char>(buffer, 8)), 0);
  EXPECT_EQ(p, kvx::KF_SMALL);
  p = 0;
  EXPECT_EQ(kvx::journal_get(12, p, kvx::kJournalNumbered, buffer), 0);
  EXPECT_EQ(p, kvx::KF_SYNTAX);
  char field[12];
  p = 0;
  kvx::journal_get_f(12, p, 107 + 100, field);  // code 207 is the numbered key 07
  EXPECT_EQ(std::string(field, 12), "seven       ");
  // A read of a tool without a file leaves no file.
  p = 0;
  kvx::journal_get_CO(13, p, type, type);
  EXPECT_EQ(p, kvx::KF_EOF);
  EXPECT_FALSE(std::filesystem::exists(scratch.path("outil13.inf")));
  EXPECT_FALSE(std::filesystem::exists(scratch.path("outil13.lck")));
}

// Regression: a text refused for its length left the put flag set, so the next access on a tool
// without a file kept the empty file it had created.
TEST_F(JournalTest, ARefusedTextLeavesNoFileBehindTheNextGet) {
  // One named key and one numbered key, as both kinds of text must be refused in the same way.
  for (int code : {kvx::kJournalIP, 31}) {
    int p = 0;
    kvx::journal_put(9, p, code, std::string(240, 'e'));
    EXPECT_EQ(p, kvx::KF_TOOLONG) << code;
    std::int32_t a = 0, b = 0;
    p = 0;
    // The get is the real check: it opens the tool after the refused put, and its release must
    // leave neither a data file nor a lock.
    kvx::journal_get_CO(9, p, a, b);
    EXPECT_EQ(p, kvx::KF_EOF) << code;
    EXPECT_FALSE(std::filesystem::exists(scratch.path("outil9.inf"))) << code;
    EXPECT_FALSE(std::filesystem::exists(scratch.path("outil9.lck"))) << code;
  }
  int p = 0;
  kvx::journal_put_ER(9, p, std::string(240, 'e'));
  EXPECT_EQ(p, kvx::KF_TOOLONG);
  p = 0;
  char buffer[8];
  kvx::journal_get_ER(9, p, buffer);
  EXPECT_EQ(p, kvx::KF_EOF);
  EXPECT_FALSE(std::filesystem::exists(scratch.path("outil9.inf")));
}

TEST_F(JournalTest, LargeToolNumbersSplitTheDataNameOnly) {
  kvx::Status s = -1;
  ASSERT_EQ(kvx::journal_hold(12345, s), 1);
  int p = 0;
  kvx::journal_put_ER(12345, p, "err");
  EXPECT_EQ(p, 1);
  // The lock file is still there after the put because the tool is held; the unhold below removes
  // it.
  EXPECT_TRUE(std::filesystem::exists(scratch.path("outil12345.lck")));
  kvx::journal_unhold(s);
  EXPECT_EQ(read_file(scratch.path("outil2345.1.inf")), KeyedFile().text(' ', "ER", "err").bytes());
  EXPECT_FALSE(std::filesystem::exists(scratch.path("outil12345.lck")));
}

TEST_F(JournalTest, HoldingAnotherToolReleasesTheHeldOne) {
  kvx::Status s = -1;
  ASSERT_EQ(kvx::journal_hold(3, s), 1);
  int p = 0;
  kvx::journal_put_CO(3, p, 1, 2);
  EXPECT_TRUE(std::filesystem::exists(scratch.path("outil3.lck")));
  int handle = 0;
  // Opening tool 7 while 3 is held closes 3 with its record written, drops its lock and passes the
  // hold on to 7.
  ASSERT_EQ(kvx::journal_open(handle, 7, s), 1);
  EXPECT_FALSE(std::filesystem::exists(scratch.path("outil3.lck")));
  EXPECT_TRUE(std::filesystem::exists(scratch.path("outil7.lck")));
  EXPECT_EQ(read_file(scratch.path("outil3.inf")), KeyedFile().pair(' ', "CO", 1, 2).bytes());
  kvx::journal_end();
  EXPECT_FALSE(std::filesystem::exists(scratch.path("outil7.lck")));
  EXPECT_FALSE(std::filesystem::exists(scratch.path("outil7.inf")));  // held, nothing put: empty
  // journal_end has closed the file, so there is nothing left to release.
  kvx::journal_release(s);
  EXPECT_EQ(s, kvx::KF_NOTOPEN);
}

TEST_F(JournalTest, TruncateAndRemove) {
  KeyedFile f;
  f.pair(' ', "CO", 1, 1)
      .text(' ', "IP", "a")
      .pair(' ', "CR", 3, 3)
      .shape(' ', 1, 0, 0, 0, 0)
      .text('X', "ER", "e");
  write_file(scratch.path("outil5.inf"), f.bytes());
  // Position 2 keeps records 1 and 2. Record 5 is already marked, so only the status bytes of 3
  // and 4 really change and the file keeps its length.
  int p = 2;
  kvx::journal_truncate(5, p);
  EXPECT_EQ(p, 0);
  std::string want = f.bytes();
  for (std::size_t n = 3; n <= 5; ++n) want[f.status_offset(n)] = 'X';
  EXPECT_EQ(read_file(scratch.path("outil5.inf")), want);
  // Deleting a key marks every live record of it, whatever record 1 holds.
  p = 0;
  kvx::journal_delete_IP(5, p);
  EXPECT_EQ(p, 0);
  // Record 2 is the only live IP; the marks from the truncation stay.
  want[f.status_offset(2)] = 'X';
  EXPECT_EQ(read_file(scratch.path("outil5.inf")), want);
  p = 0;
  kvx::journal_delete(5, p, -1);
  EXPECT_FALSE(std::filesystem::exists(scratch.path("outil5.inf")));
  EXPECT_FALSE(std::filesystem::exists(scratch.path("outil5.lck")));
}

TEST_F(JournalTest, LockTableAndForeignLocks) {
  kvx::journal_lock(4);
  kvx::journal_lock(8);
  EXPECT_NE(kvx::lock_verify(scratch.path("outil4.lck"), ::getpid()), 0);
  kvx::journal_unlock(4);
  EXPECT_FALSE(std::filesystem::exists(scratch.path("outil4.lck")));
  // A lock file that another process now holds is not ours to delete.
  const std::string other = std::string("999999999") + '\0';
  write_file(scratch.path("outil8.lck"), other);
  // No file is open here, so this only goes through the lock table, where the slot of tool 8 is
  // still taken.
  kvx::journal_end();  // the exit handler releases every lock left
  EXPECT_EQ(read_file(scratch.path("outil8.lck")), other);
}

TEST_F(JournalTest, InMemoryCopyFollowsTheTool) {
  write_file(scratch.path("outil1.inf"), KeyedFile().pair(' ', "CO", 1, 1).bytes());
  kvx::Status s = -1;
  kvx::MemJournal_open(1, s);
  ASSERT_EQ(s, kvx::KF_OK);
  int p = 0;
  kvx::journal_put_CO(1, p, 2, 2);
  // The copy already holds record 1, so the new pair becomes record 2. The file still has the old
  // bytes until the write-back.
  EXPECT_EQ(p, 2);
  EXPECT_EQ(read_file(scratch.path("outil1.inf")), KeyedFile().pair(' ', "CO", 1, 1).bytes());
  // A call naming tool 2 writes tool 1 back and opens tool 2.
  std::int32_t a = 0, b = 0;
  p = 0;
  kvx::journal_get_CO(2, p, a, b);
  EXPECT_EQ(p, kvx::KF_EOF);
  EXPECT_EQ(read_file(scratch.path("outil1.inf")),
            KeyedFile().pair(' ', "CO", 1, 1).pair(' ', "CO", 2, 2).bytes());
  EXPECT_FALSE(std::filesystem::exists(scratch.path("outil1.lck")));
  // The copy was opened and not just loaded, so the switch opens tool 2 in the same way and its
  // lock stays until the close.
  EXPECT_TRUE(std::filesystem::exists(scratch.path("outil2.lck")));
  p = 0;
  kvx::journal_put_PP(2, p, 1, 2, 3, 4, 5);
  char small[8];
  p = 0;
  EXPECT_EQ(kvx::MemJournal_get(2, p, kvx::kJournalPP, small), 0);
  // The copy answers KF_TOOLONG for a short buffer, where the file gives KF_SMALL.
  EXPECT_EQ(p, kvx::KF_TOOLONG);
  ::testing::internal::CaptureStdout();
  kvx::journal_dump();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "\noutil2.inf : 1 records\n\n"
            "[  1] 'PP' : type 5, X = 1.0000, Y = 2.0000, Zmax = 3.0000, Zmin = 4.0000\n");
  kvx::MemJournal_close(s);
  EXPECT_EQ(s, kvx::KF_OK);
  EXPECT_EQ(read_file(scratch.path("outil2.inf")), KeyedFile().shape(' ', 5, 1, 2, 3, 4).bytes());
  EXPECT_FALSE(std::filesystem::exists(scratch.path("outil2.lck")));
}

}  // namespace
