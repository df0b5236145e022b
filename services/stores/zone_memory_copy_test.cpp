/*
 * Runs the in-memory copy against real zone.inf files in a scratch directory. A test writes a file
 * built by KeyedFile, opens the copy, works through the MemZone and zone entry points, closes, and
 * compares the bytes on disk with a second KeyedFile. The settings and tables behind those calls
 * are process-wide, so the fixture resets them around each test. Positions are record numbers
 * counted from 1.
 */
#include "services/stores/zone_memory_copy.h"

#include <gtest/gtest.h>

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

class MemZoneTest : public ::testing::Test {
 protected:
  // The directory is set last, because reset_zone_for_tests clears it along with the rest of the
  // zone state.
  void SetUp() override {
    kvx::reset_record_files_for_tests();
    kvx::reset_zone_for_tests();
    kvx::zone_dir_set(scratch.root());
  }
  // zone_end comes first: it needs the hold and the lock time to let go of the lock, and the reset
  // wipes both.
  void TearDown() override {
    kvx::zone_end();
    kvx::reset_zone_for_tests();
    kvx::reset_record_files_for_tests();
  }
  std::string inf() const { return scratch.path("zone.inf"); }
  std::string lck() const { return scratch.path("zone.lck"); }
  // A failed ASSERT leaves only this helper, so the calling test still runs on.
  void open_copy() {
    kvx::Status s = -1;
    kvx::MemZone_open(s);
    ASSERT_EQ(s, kvx::KF_OK);
  }
  kvx::Status close_copy() {
    // Starts at -1 so that a close which leaves the status unset is not taken for KF_OK.
    kvx::Status s = -1;
    kvx::MemZone_close(s);
    return s;
  }
  ScratchDir scratch;
};

// EC is record 1 and PJ record 2, so the first entry a test appends gets number 3.
KeyedFile two_records() {
  KeyedFile f;
  f.real(' ', "EC", 1.5f).text(' ', "PJ", "job");
  return f;
}

TEST_F(MemZoneTest, ServesTheZoneEntryPointsFromMemory) {
  write_file(inf(), two_records().text(' ', "31", "gap").bytes());
  open_copy();
  EXPECT_TRUE(std::filesystem::exists(lck()));  // held and locked while open
  int p = 0;
  float scale = 0;
  kvx::zone_get_EC(p, scale);
  EXPECT_EQ(p, 1);
  EXPECT_EQ(scale, 1.5f);
  char field[8];
  p = 0;
  kvx::zone_get_f(p, 131, field);  // 131 and 31 are one key
  EXPECT_EQ(std::string(field, 8), "gap     ");
  EXPECT_EQ(p, 3);
  p = 0;
  kvx::zone_put_EC(p, 2.0f);
  EXPECT_EQ(p, 4);
  // Deletes entry 1 alone. The search from 0 below then passes over it and finds the EC appended
  // as entry 4.
  p = 1;
  kvx::zone_delete_EC(p);
  EXPECT_EQ(read_file(inf()), two_records().text(' ', "31", "gap").bytes());  // not yet written
  p = 0;
  kvx::zone_get_EC(p, scale);
  EXPECT_EQ(p, 4);
  EXPECT_EQ(scale, 2.0f);
  EXPECT_EQ(close_copy(), kvx::KF_OK);
  KeyedFile want = two_records().text(' ', "31", "gap").real(' ', "EC", 2.0f);
  std::string bytes = want.bytes();
  // A deleted record keeps its place and differs only in its status byte, so the records after it
  // keep their numbers.
  bytes[want.status_offset(1)] = 'X';
  EXPECT_EQ(read_file(inf()), bytes);
  EXPECT_FALSE(std::filesystem::exists(lck()));
}

TEST_F(MemZoneTest, DeletedTextRoomIsReused) {
  KeyedFile f;
  f.text('X', "PJ", std::string(90, 'a')).real(' ', "EC", 1.0f);  // record 1: room 161
  write_file(inf(), f.bytes());
  open_copy();
  int p = 1, room = 0;
  kvx::zone_capacity(p, room);
  EXPECT_EQ(room, 161);
  // Asks for the first deleted entry with room enough. The 100 characters fit in the 161 bytes of
  // entry 1, so its number comes back and nothing is appended. The entry was a PJ and takes the
  // new code 40: room counts here, not the old key.
  p = -1;
  kvx::MemZone_put(p, 40, std::string(100, 'n'));
  EXPECT_EQ(p, 1);
  EXPECT_EQ(close_copy(), kvx::KF_OK);
  EXPECT_EQ(read_file(inf()),
            KeyedFile().text(' ', "40", std::string(100, 'n'), 160).real(' ', "EC", 1.0f).bytes());
}

TEST_F(MemZoneTest, TooLongTextPrintsAndFails) {
  write_file(inf(), KeyedFile().text(' ', "PJ", std::string(30, 't')).bytes());
  open_copy();
  // The text has 30 characters and the buffer 20, so the get returns length 0 and puts the error
  // in position.
  char buffer[20];
  int p = 0;
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(kvx::MemZone_get(p, kvx::kZonePJ, buffer), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "(MemZone : KF_TOOLONG) nbcar = 30, chaine_len = 20\n");
  EXPECT_EQ(p, kvx::KF_TOOLONG);
  // The copy refuses what the file would refuse.
  p = 0;
  // 240 is the shortest length that is refused.
  kvx::MemZone_put(p, kvx::kZoneSU, std::string(240, 's'));
  EXPECT_EQ(p, kvx::KF_TOOLONG);
  p = 0;
  kvx::MemZone_put(p, kvx::kZoneAny, "x");
  EXPECT_EQ(p, kvx::KF_MISMATCH);
  EXPECT_EQ(close_copy(), kvx::KF_OK);
}

TEST_F(MemZoneTest, DeletingEveryEntryDeletesTheFile) {
  write_file(inf(), two_records().bytes());
  open_copy();
  // Position 0 takes every EC entry, here just entry 1. The next delete names entry 2 and leaves
  // position at 2.
  int p = 0;
  kvx::MemZone_delete(p, kvx::kZoneEC);
  p = 2;
  kvx::MemZone_delete(p, kvx::kZonePJ);
  EXPECT_EQ(p, 2);
  // CN is not the code of entry 2, yet the result is 0 and not KF_MISMATCH, because the entry is
  // already deleted.
  p = 2;
  kvx::MemZone_delete(p, kvx::kZoneCN);  // already deleted: success, position 0
  EXPECT_EQ(p, 0);
  EXPECT_EQ(close_copy(), kvx::KF_OK);
  EXPECT_FALSE(std::filesystem::exists(inf()));
  EXPECT_FALSE(std::filesystem::exists(lck()));
}

TEST_F(MemZoneTest, ANewValueIsAppendedOnce) {
  write_file(inf(), two_records().bytes());
  open_copy();
  int p = 0;
  kvx::zone_put_EC(p, 3.0f);
  EXPECT_EQ(p, 3);
  EXPECT_EQ(close_copy(), kvx::KF_OK);
  EXPECT_EQ(read_file(inf()), two_records().real(' ', "EC", 3.0f).bytes());
}

// Regression: the write-back released the file and its lock first and took them again, ended
// with the file released, appended new entries again at the next write-back, and lost the
// changes made after a flush. Now the file stays held and locked, nothing is written twice.
TEST_F(MemZoneTest, FlushKeepsTheLockAndWritesNothingTwice) {
  write_file(inf(), two_records().bytes());
  open_copy();
  int p = 0;
  kvx::zone_put_CN(p, 7);
  kvx::Status s = -1;
  kvx::MemZone_flush(s);
  EXPECT_EQ(s, kvx::KF_OK);
  EXPECT_EQ(read_file(inf()), two_records().integer(' ', "CN", 7).bytes());
  // Asks whether the lock file still names this process after the flush.
  EXPECT_NE(kvx::lock_verify(lck(), ::getpid()), 0) << "the lock was let go";
  // CN became record 3 at the flush, so DS must get 4. The close then has one new entry to append
  // and one changed entry to rewrite, and CN must not appear twice.
  p = 0;
  kvx::zone_put_DS(p, 8);
  EXPECT_EQ(p, 4);
  p = 2;
  kvx::zone_put_PJ(p, "new");
  EXPECT_EQ(close_copy(), kvx::KF_OK);
  KeyedFile want;
  want.real(' ', "EC", 1.5f).text(' ', "PJ", "new").integer(' ', "CN", 7).integer(' ', "DS", 8);
  EXPECT_EQ(read_file(inf()), want.bytes());
}

// Regression: an entry added and deleted again was "deleted" at a record that did not exist
// (a failure), and the entries after it were appended under other numbers than their own.
TEST_F(MemZoneTest, AddedThenDeletedEntriesAreSkipped) {
  write_file(inf(), two_records().bytes());
  open_copy();
  // The three puts give entries 3, 4 and 5. Entry 3 is deleted before it was ever written, so the
  // close appends "second, again" as record 3 and "third" as record 4.
  int a = 0, b = 0, c = 0;
  kvx::MemZone_put(a, 50, "first");
  kvx::MemZone_put(b, 51, "second");
  kvx::MemZone_put(c, 52, "third");
  ASSERT_EQ(a, 3);
  kvx::MemZone_delete(a, 50);
  int b2 = b;
  kvx::MemZone_put(b2, 51, "second, again");  // a new entry replaced before its first write
  EXPECT_EQ(b2, 4);
  EXPECT_EQ(close_copy(), kvx::KF_OK);
  EXPECT_EQ(read_file(inf()),
            two_records().text(' ', "51", "second, again").text(' ', "52", "third").bytes());
  // Reopening shows the numbers as the file has them: code 52 was entry 5 in the first copy and is
  // 4 now.
  open_copy();
  char buffer[32];
  int p = 0;
  EXPECT_EQ(kvx::zone_get(p, 52, buffer), 5);
  EXPECT_EQ(p, 4);  // entry i is record i
  EXPECT_EQ(close_copy(), kvx::KF_OK);
}

// The failures of the copy; none of them changes the table or the file.
TEST_F(MemZoneTest, FailureTable) {
  write_file(inf(), two_records().bytes());  // entry 1 EC, entry 2 PJ
  open_copy();
  // Since a failure changes nothing, each case meets the same two entries and their order is free.
  // A get searches after its position: from 2 it finds no PJ, although entry 2 is one.
  struct Case {
    const char* what;
    char op;  // g get, p put, d delete
    int position;
    int code;
    int want;
  } cases[] = {
      {"no entry of the code", 'g', 0, kvx::kZoneCN, kvx::KF_EOF},
      {"none after the position", 'g', 1, kvx::kZoneEC, kvx::KF_EOF},
      {"position at the entry count", 'g', 2, kvx::kZonePJ, kvx::KF_EOF},
      {"delete beyond the count", 'd', 3, kvx::kZoneEC, kvx::KF_READ},
      {"delete of an entry of another code", 'd', 1, kvx::kZonePJ, kvx::KF_MISMATCH},
      {"replacing an entry whose room is too small", 'p', 1, kvx::kZonePJ, kvx::KF_SMALL},
      {"put of code 100", 'p', 0, kvx::kZoneAny, kvx::KF_MISMATCH},
  };
  for (const Case& c : cases) {
    int p = c.position;
    char buffer[64];
    if (c.op == 'g') {
      EXPECT_EQ(kvx::MemZone_get(p, c.code, buffer), 0) << c.what;
    } else if (c.op == 'p') {
      kvx::MemZone_put(p, c.code, "x");
    } else {
      kvx::MemZone_delete(p, c.code);
    }
    EXPECT_EQ(p, c.want) << c.what;
  }
  // The EC value must have survived the refused delete and the refused replacement.
  int p = 0;
  float scale = 0;
  kvx::zone_get_EC(p, scale);
  EXPECT_EQ(p, 1);
  EXPECT_EQ(scale, 1.5f);
  EXPECT_EQ(close_copy(), kvx::KF_OK);
  // Equal bytes show that the refused calls left nothing pending for the close to write.
  EXPECT_EQ(read_file(inf()), two_records().bytes());
}

TEST_F(MemZoneTest, DumpListsTheEntries) {
  KeyedFile f;
  // Covers each printed form: a real, a deleted entry, a numbered key, a pair, a negative integer
  // and a text. The deleted entry still counts among the 6 records.
  f.real(' ', "EC", 1.5f)
      .text('X', "PJ", "gone")
      .text(' ', "31", "gap")
      .pair(' ', "CB", 4, 5)
      .integer(' ', "CN", -2)
      .text(' ', "GE", "geo");
  write_file(inf(), f.bytes());
  open_copy();
  ::testing::internal::CaptureStdout();
  kvx::MemZone_dump();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "\nzone.inf : 6 records\n\n"
            "[  1] 'EC' : 1.5000\n"
            "[  2]  --  : (81 bytes)\n"
            "[  3] '31' : gap\n"
            "[  4] 'CB' : 4 5\n"
            "[  5] 'CN' : -2\n"
            "[  6] 'GE' : geo\n");
  // Freeing the table does not stop the close from succeeding. After the close no copy is open, so
  // the second free gives KF_BADMODE.
  kvx::Status s = -1;
  kvx::MemZone_free(s);
  EXPECT_EQ(s, kvx::KF_OK);
  EXPECT_EQ(close_copy(), kvx::KF_OK);
  kvx::MemZone_free(s);
  EXPECT_EQ(s, kvx::KF_BADMODE);
  EXPECT_EQ(read_file(inf()), f.bytes());
}

}  // namespace
