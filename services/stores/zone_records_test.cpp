#include "services/stores/zone_records.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>

#include "services/base/exit_handlers.h"
#include "services/files/lock_file.h"
#include "services/files/record_file.h"
#include "services/stores/keyed_store_test_support.h"
#include "testkit/child_process.h"
#include "testkit/file_bytes.h"
#include "testkit/scratch_dir.h"

namespace {

using kvx::testkit::KeyedFile;
using kvx::testkit::read_file;
using kvx::testkit::ScratchDir;
using kvx::testkit::start_child;
using kvx::testkit::wait_child;
using kvx::testkit::write_file;

class ZoneTest : public ::testing::Test {
 protected:
  explicit ZoneTest(const std::string& leaf = "")
      : zone_dir(leaf.empty() ? scratch.root() : scratch.make_dir(leaf)) {}
  void SetUp() override {
    kvx::reset_record_files_for_tests();
    kvx::reset_zone_for_tests();
    kvx::zone_dir_set(zone_dir);
  }
  void TearDown() override {
    kvx::zone_end();
    kvx::reset_zone_for_tests();
    kvx::reset_record_files_for_tests();
  }
  std::string inf() const { return zone_dir + "/zone.inf"; }
  std::string lck() const { return zone_dir + "/zone.lck"; }
  std::string text_of(int code, int position = 0, std::size_t size = 256) {
    std::string buffer(size, '#');
    const int n = kvx::zone_get(position, code, buffer);
    last_position = position;
    return n > 0 ? buffer.substr(0, static_cast<std::size_t>(n)) : std::string();
  }
  ScratchDir scratch;
  const std::string zone_dir;  // the scratch directory, or the directory `leaf` in it
  int last_position = 0;
};

// The host's file, built byte for byte: every kind of value, a deleted record, numbered keys.
KeyedFile host_file(bool big = false) {
  KeyedFile f;
  f.big = big;
  f.text(' ', "PJ", "Project A")                          // 1
      .real(' ', "EC", 25.4f)                             // 2
      .text('X', "31", "old gap")                         // 3 deleted
      .text(' ', "31", "     1.500                 gap")  // 4
      .pair(' ', "CB", 7, -3)                             // 5
      .integer(' ', "CN", 42)                             // 6
      .text(' ', "07", std::string(100, 'x'));            // 7 room 160
  return f;
}

TEST_F(ZoneTest, ReadsTheHostFile) {
  for (bool big : {false, true}) {
    write_file(inf(), host_file(big).bytes());
    int p = 0;
    float scale = 0;
    kvx::zone_get_EC(p, scale);
    EXPECT_EQ(p, 2) << "big " << big;
    EXPECT_EQ(scale, 25.4f);
    EXPECT_EQ(text_of(31), "     1.500                 gap");
    EXPECT_EQ(last_position, 4);                                // the deleted record 3 is skipped
    EXPECT_EQ(text_of(131), "     1.500                 gap");  // code 131 is key 31 too
    EXPECT_EQ(text_of(7), std::string(100, 'x'));
    EXPECT_EQ(text_of(kvx::kZonePJ), "Project A");
    std::int32_t a = 0, b = 0, n = 0;
    p = 0;
    kvx::zone_get_CB(p, a, b);
    EXPECT_EQ(p, 5);
    EXPECT_EQ(a, 7);
    EXPECT_EQ(b, -3);
    p = 0;
    kvx::zone_get_CN(p, n);
    EXPECT_EQ(n, 42);
    // By code, a value is its native bytes.
    char bytes[8];
    p = 0;
    EXPECT_EQ(kvx::zone_get(p, kvx::kZoneCB, bytes), 8);
    std::int32_t pair[2];
    std::memcpy(pair, bytes, 8);
    EXPECT_EQ(pair[0], 7);
    EXPECT_EQ(pair[1], -3);
    p = 0;
    EXPECT_EQ(kvx::zone_get(p, kvx::kZoneEC, std::span<char>(bytes, 3)), 0);
    EXPECT_EQ(p, kvx::KF_SMALL);
  }
  // Reading changed nothing.
  EXPECT_EQ(read_file(inf()), host_file(true).bytes());
  EXPECT_FALSE(std::filesystem::exists(lck()));
}

// A zone.inf written in the other byte order is updated in its own order: a real and a pair
// rewritten in place, an integer appended, a text record deleted and its room reused.
TEST_F(ZoneTest, UpdatesABigEndianZoneInItsOwnOrder) {
  KeyedFile f;
  f.big = true;
  f.text(' ', "PJ", "job").real(' ', "EC", 1.5f).pair(' ', "CB", 1, 2);
  write_file(inf(), f.bytes());
  int p = 2;
  kvx::zone_put_EC(p, 25.4f);
  EXPECT_EQ(p, 2) << "rewrite of EC";
  p = 0;
  kvx::zone_put_CN(p, -7);
  EXPECT_EQ(p, 4) << "append of CN";
  p = 1;
  kvx::zone_delete_PJ(p);
  EXPECT_EQ(p, 1) << "delete of PJ";
  p = -1;
  kvx::zone_put_f(p, 31, "gap");
  EXPECT_EQ(p, 1) << "reuse of the PJ record";
  p = 3;
  kvx::zone_put_CB(p, -1, 65536);
  EXPECT_EQ(p, 3) << "rewrite of CB";
  KeyedFile want;
  want.big = true;
  want.text(' ', "31", "gap")
      .real(' ', "EC", 25.4f)
      .pair(' ', "CB", -1, 65536)
      .integer(' ', "CN", -7);
  EXPECT_EQ(read_file(inf()), want.bytes());
  float scale = 0;
  p = 0;
  kvx::zone_get_EC(p, scale);
  EXPECT_EQ(scale, 25.4f);
}

TEST_F(ZoneTest, GetPositionsAndMisses) {
  write_file(inf(), host_file().bytes());
  struct Case {
    int code;
    int from;
    int position;  // record read, or the status
    const char* note;
  };
  const Case cases[] = {
      {31, 0, 4, "first live record of the key"},
      {31, 4, kvx::KF_EOF, "after the last record of the key"},
      {31, 3, 4, "after a deleted record"},
      {31, 9, kvx::KF_READ, "record 9 does not exist"},
      {kvx::kZoneSU, 0, kvx::KF_EOF, "no record of the key"},
      {99, 0, kvx::KF_EOF, "numbered key without a record"},
  };
  for (const Case& c : cases) {
    text_of(c.code, c.from);
    EXPECT_EQ(last_position, c.position) << c.note;
  }
  // A field of 10 gets at most 9 characters, then blanks.
  char field[10];
  int p = 0;
  kvx::zone_get_PJ_f(p, field);
  EXPECT_EQ(std::string(field, 10), "Project A ");
  p = 0;
  kvx::zone_get_f(p, 7, field);
  EXPECT_EQ(std::string(field, 10), "xxxxxxxxx ");
  EXPECT_EQ(p, 7);
  p = 0;
  kvx::zone_get_f(p, kvx::kZoneSU, field);
  EXPECT_EQ(std::string(field, 10), std::string(10, ' '));
  EXPECT_EQ(p, kvx::KF_EOF);
}

TEST_F(ZoneTest, GetOnAMissingZoneLeavesNoFile) {
  int p = 0;
  float scale = -1;
  kvx::zone_get_EC(p, scale);
  EXPECT_EQ(p, kvx::KF_EOF);
  EXPECT_EQ(scale, -1);
  EXPECT_FALSE(std::filesystem::exists(inf()));
  EXPECT_FALSE(std::filesystem::exists(lck()));
  // Every other read leaves nothing either.
  p = 0;
  kvx::zone_find(p, 31);
  EXPECT_EQ(p, kvx::KF_EOF);
  int size = 0;
  p = 0;
  kvx::zone_find_free(kvx::kZonePJ, size, p, 1);
  EXPECT_EQ(p, 0);
  EXPECT_FALSE(std::filesystem::exists(inf()));
  EXPECT_FALSE(std::filesystem::exists(lck()));
}

TEST_F(ZoneTest, PutsWriteTheRecordsByteForByte) {
  int p = 0;
  kvx::zone_put_EC(p, 2.5f);
  EXPECT_EQ(p, 1);
  p = 0;
  kvx::zone_put_f(p, 31, "     1.500              gap");
  EXPECT_EQ(p, 2);
  p = 0;
  kvx::zone_put_PJ_f(p, "name  ");  // a field keeps its trailing blanks
  EXPECT_EQ(p, 3);
  p = 0;
  kvx::zone_put_RE(p, 1, 2);
  p = 0;
  kvx::zone_put_PG(p, std::string_view("cut\0here", 8));  // a plain text ends at its NUL
  p = 0;
  kvx::zone_put_f(p, 113, "slot");  // code 113: the slot as the last numbered key left it
  KeyedFile expected;
  expected.real(' ', "EC", 2.5f)
      .text(' ', "31", "     1.500              gap")
      .text(' ', "PJ", "name  ")
      .pair(' ', "RE", 1, 2)
      .text(' ', "PG", "cut")
      .text(' ', "31", "slot");
  EXPECT_EQ(read_file(inf()), expected.bytes());
  EXPECT_FALSE(std::filesystem::exists(lck()));
}

TEST_F(ZoneTest, StringRooms) {
  struct Case {
    int length;
    int room;  // string room, or the status
  };
  const Case cases[] = {{0, 80},    {79, 80},   {80, 160},
                        {159, 160}, {239, 240}, {240, kvx::KF_TOOLONG}};
  for (const Case& c : cases) {
    int p = 0;
    kvx::zone_put_SU(p, std::string(static_cast<std::size_t>(c.length), 's'));
    if (c.room < 0) {
      EXPECT_EQ(p, c.room) << c.length;
      continue;
    }
    ASSERT_GT(p, 0) << c.length;
    int room = 0;
    kvx::zone_capacity(p, room);
    EXPECT_EQ(room, c.room + 1) << c.length;
    int q = p - 1;
    std::string buffer(300, '#');
    EXPECT_EQ(kvx::zone_get_SU(q, buffer), c.length);
    EXPECT_EQ(q, p);
  }
  KeyedFile expected;
  for (const Case& c : cases)
    if (c.room > 0) expected.text(' ', "SU", std::string(static_cast<std::size_t>(c.length), 's'));
  EXPECT_EQ(read_file(inf()), expected.bytes());
}

TEST_F(ZoneTest, RewriteAndReuse) {
  write_file(inf(),
             KeyedFile().text(' ', "PJ", std::string(100, 'p')).integer(' ', "CN", 1).bytes());
  // Rewrite in place: the record keeps its length, the reader takes the new text.
  int p = 1;
  kvx::zone_put_PJ(p, "short");
  EXPECT_EQ(p, 1);
  std::string after = read_file(inf());
  EXPECT_EQ(
      after.size(),
      KeyedFile().text(' ', "PJ", std::string(100, 'p')).integer(' ', "CN", 1).bytes().size());
  EXPECT_EQ(text_of(kvx::kZonePJ), "short");
  // Delete, then reuse with position -1: the same record, same length.
  p = 1;
  kvx::zone_delete_PJ(p);
  EXPECT_EQ(p, 1);
  p = -1;
  kvx::zone_put_CN(p, 5);  // an integer never reuses a text record
  EXPECT_EQ(p, 3);
  p = -1;
  kvx::zone_put_f(p, 40, std::string(150, 'n'));  // fits the room of 160
  EXPECT_EQ(p, 1);
  EXPECT_EQ(text_of(40), std::string(150, 'n'));
  KeyedFile expected;
  expected.text(' ', "40", std::string(150, 'n'), 160).integer(' ', "CN", 1).integer(' ', "CN", 5);
  EXPECT_EQ(read_file(inf()), expected.bytes());
  // A rewrite that does not fit the room is refused and changes nothing.
  p = 1;
  kvx::zone_put_f(p, 40, std::string(170, 'n'));
  EXPECT_EQ(p, kvx::KF_SMALL);
  EXPECT_EQ(read_file(inf()), expected.bytes());
}

TEST_F(ZoneTest, DeleteMarksRecords) {
  KeyedFile f;
  f.real(' ', "EC", 1.0f)
      .text(' ', "PJ", "a")
      .text(' ', "PJ", "b")
      .integer(' ', "CN", 3)
      .text('X', "PJ", "c");
  write_file(inf(), f.bytes());
  // Position 0: every live PJ, although record 1 holds a real.
  int p = 0;
  kvx::zone_delete_PJ(p);
  EXPECT_EQ(p, 0);
  std::string want = f.bytes();
  want[f.status_offset(2)] = 'X';
  want[f.status_offset(3)] = 'X';
  EXPECT_EQ(read_file(inf()), want);
  struct Case {
    int position;
    int index;
    int status;
    const char* note;
  };
  const Case cases[] = {
      // index 5 is CN
      {4, 5, kvx::KF_OK, "CN record 4"},
      {4, 5, kvx::KF_OK, "already deleted: left as it is"},
      {1, 5, kvx::KF_SYNTAX, "record 1 holds a real, not an integer"},
      {9, 5, kvx::KF_READ, "record 9 does not exist"},
  };
  for (const Case& c : cases) {
    int q = c.position;
    kvx::zone_delete_key(q, c.index);
    EXPECT_EQ(q, c.status < 0 ? c.status : c.position) << c.note;
  }
  int q = 1;
  kvx::zone_delete_key(q, 1);  // record 1 is EC, PJ would need a text: another value type
  EXPECT_EQ(q, kvx::KF_SYNTAX);
  write_file(inf(), KeyedFile().text(' ', "PG", "x").bytes());
  q = 1;
  kvx::zone_delete_PJ(q);  // same value type, other key
  EXPECT_EQ(q, kvx::KF_MISMATCH);
  // Code -1 deletes the file itself.
  q = 0;
  kvx::zone_delete(q, -1);
  EXPECT_EQ(q, 0);
  EXPECT_FALSE(std::filesystem::exists(inf()));
  EXPECT_FALSE(std::filesystem::exists(lck()));
}

TEST_F(ZoneTest, FindFreeAndReserve) {
  KeyedFile f;
  f.text('X', "PJ", "a")                      // room 81
      .integer('X', "CN", 1)                  // room 4
      .text('X', "SU", std::string(90, 'b'))  // room 161
      .text('X', "31", "c")                   // room 81
      .text(' ', "PG", "live");
  write_file(inf(), f.bytes());
  struct Case {
    int code, size, from, position, room;
    const char* note;
  };
  const Case cases[] = {
      {kvx::kZonePJ, 100, 0, 3, 161, "first text with room enough"},
      {kvx::kZonePJ, 0, 0, 3, 161, "largest text"},
      {31, 0, 3, 4, 81, "numbered keys are texts; from record 4 on"},
      {kvx::kZoneCN, 4, 0, 2, 4, "integer"},
      {kvx::kZoneEC, 4, 0, 0, 4, "no deleted real"},
      {0, 0, 0, 3, 161, "code 0: any record"},
      {6, 4, 0, 0, 4, "index 6 is EC"},
  };
  for (const Case& c : cases) {
    int size = c.size, p = c.from;
    kvx::zone_find_free(c.code, size, p, 0);
    EXPECT_EQ(p, c.position) << c.note;
    if (c.position > 0) {
      EXPECT_EQ(size, c.room) << c.note;
    }
  }
  EXPECT_EQ(read_file(inf()), f.bytes());
  int size = 50, p = 0;
  kvx::zone_find_free(kvx::kZoneSU, size, p, 1);
  EXPECT_EQ(p, 1);
  std::string want = f.bytes();
  want[f.status_offset(1)] = 'x';
  EXPECT_EQ(read_file(inf()), want);
  size = 50;
  p = 0;
  kvx::zone_find_free(kvx::kZoneSU, size, p, 1);  // a reserved record is not offered again
  EXPECT_EQ(p, 3);
}

// Regression: a refused text used to reserve a free record first, which then stayed reserved.
TEST_F(ZoneTest, RefusedTextReservesNothing) {
  KeyedFile f;
  f.text('X', "PJ", std::string(200, 'a'));
  write_file(inf(), f.bytes());
  int p = -1;
  kvx::zone_put_PJ(p, std::string(240, 'b'));
  EXPECT_EQ(p, kvx::KF_TOOLONG);
  EXPECT_EQ(read_file(inf()), f.bytes());
}

// Regression: a text refused for its length left the put flag set, so the next access on a zone
// without zone.inf kept the empty file it had created.
TEST_F(ZoneTest, ARefusedTextLeavesNoFileBehindTheNextGet) {
  int p = 0;
  kvx::zone_put_SU(p, std::string(240, 's'));
  EXPECT_EQ(p, kvx::KF_TOOLONG);
  float scale = 0;
  p = 0;
  kvx::zone_get_EC(p, scale);
  EXPECT_EQ(p, kvx::KF_EOF);
  EXPECT_FALSE(std::filesystem::exists(inf()));
  EXPECT_FALSE(std::filesystem::exists(lck()));
}

// Regression: an existing zone.inf that could not be opened for update was truncated by the
// retry in create mode. It is now opened read-only, or left untouched.
TEST_F(ZoneTest, AnUnopenableZoneIsNeverTruncated) {
  const std::string foreign = "not a record file, but the host's data" + std::string(200, '.');
  write_file(inf(), foreign);
  int p = 0;
  kvx::zone_put_EC(p, 3.0f);
  EXPECT_EQ(p, kvx::KF_MAGIC);
  p = 0;
  float scale = 0;
  kvx::zone_get_EC(p, scale);
  EXPECT_EQ(p, kvx::KF_MAGIC);
  EXPECT_EQ(read_file(inf()), foreign);
  EXPECT_FALSE(std::filesystem::exists(lck()));
  // An empty zone.inf is no data: it is created anew.
  write_file(inf(), "");
  p = 0;
  kvx::zone_put_EC(p, 3.0f);
  EXPECT_EQ(p, 1);
  EXPECT_EQ(read_file(inf()), KeyedFile().real(' ', "EC", 3.0f).bytes());
}

// Regression: the lock time was kept after an open failed. The next open then took a lock file
// made by another process within the 6 seconds that follow as still its own, and went on without
// waiting for it.
TEST_F(ZoneTest, AFailedOpenForgetsItsLock) {
  write_file(inf(), std::string(200, '?'));  // not a record file
  int p = 0;
  float scale = 0;
  kvx::zone_get_EC(p, scale);
  ASSERT_EQ(p, kvx::KF_MAGIC);
  write_file(inf(), KeyedFile().real(' ', "EC", 2.0f).bytes());
  // Another process takes the lock now and frees it after half a second.
  const std::string other = "999999999";
  write_file(lck(), other + std::string(1, '\0'));
  const pid_t child = start_child([&] {
    ::usleep(500000);
    ::unlink(lck().c_str());
    return 0;
  });
  const auto start = std::chrono::steady_clock::now();
  p = 0;
  kvx::zone_get_EC(p, scale);
  const double waited =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  wait_child(child);
  EXPECT_EQ(p, 1);
  EXPECT_EQ(scale, 2.0f);
  EXPECT_GE(waited, 0.4) << "the access did not wait for the other process's lock";
}

// Regression: a release deleted zone.lck whatever it held; a lock file of another process
// (taken after ours was removed as stale) is now left alone.
TEST_F(ZoneTest, ReleaseLeavesAnotherProcesssLock) {
  write_file(inf(), KeyedFile().real(' ', "EC", 2.0f).bytes());
  kvx::Status s = 0;
  ASSERT_EQ(kvx::zone_hold(s), 1);
  ASSERT_TRUE(std::filesystem::exists(lck()));
  const std::string other = std::string("999999999") + '\0';
  write_file(lck(), other);
  kvx::zone_unhold(s);
  EXPECT_EQ(read_file(lck()), other);
  kvx::zone_end();  // the exit handler leaves it too
  EXPECT_EQ(read_file(lck()), other);
}

TEST_F(ZoneTest, HeldFileStaysOpenAndRelocks) {
  write_file(inf(), KeyedFile().real(' ', "EC", 2.0f).bytes());
  kvx::Status s = 0;
  ASSERT_EQ(kvx::zone_hold(s), 1);
  int handle = 0;
  ASSERT_EQ(kvx::zone_open(handle, s), 1);
  const int held_handle = handle;
  for (int i = 0; i < 3; ++i) {
    int p = 0;
    float scale = 0;
    kvx::zone_get_EC(p, scale);
    EXPECT_EQ(p, 1);
    ASSERT_EQ(kvx::zone_open(handle, s), 1);
    EXPECT_EQ(handle, held_handle);  // the same open file
    EXPECT_TRUE(std::filesystem::exists(lck()));
  }
  // Another process removed our lock: the next access takes it again and reopens.
  ::unlink(lck().c_str());
  int p = 0;
  float scale = 0;
  kvx::zone_get_EC(p, scale);
  EXPECT_EQ(p, 1);
  EXPECT_TRUE(std::filesystem::exists(lck()));
  EXPECT_NE(kvx::lock_verify(lck(), ::getpid()), 0);
  kvx::zone_end();
  EXPECT_FALSE(std::filesystem::exists(lck()));
}

TEST_F(ZoneTest, TwoProcessesPuttingAtOnceBothLand) {
  constexpr int kPuts = 25;
  pid_t children[2];
  for (int c = 0; c < 2; ++c) {
    children[c] = start_child([&, c] {
      kvx::reset_record_files_for_tests();
      kvx::reset_zone_for_tests();
      kvx::zone_dir_set(zone_dir);
      int failures = 0;
      for (int i = 0; i < kPuts; ++i) {
        int p = 0;
        kvx::zone_put(p, c * 50 + i, "v" + std::to_string(c * 50 + i));
        if (p <= 0) ++failures;
      }
      return failures;
    });
  }
  for (pid_t child : children) EXPECT_EQ(wait_child(child), 0);
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < kPuts; ++i) {
      const int key = c * 50 + i;
      EXPECT_EQ(text_of(key), "v" + std::to_string(key)) << key;
    }
  int p = 0, room = 0;
  p = 2 * kPuts;
  kvx::zone_capacity(p, room);
  EXPECT_EQ(room, 81);  // record 50 exists
  p = 2 * kPuts + 1;
  kvx::zone_capacity(p, room);
  EXPECT_LT(room, 0);  // and nothing more
  EXPECT_FALSE(std::filesystem::exists(lck()));
}

// The ordered exit releases a held zone.inf and its lock before the close-all of record files:
// the file is closed by the zone handler (no exit mark) and zone.lck is gone.
TEST_F(ZoneTest, ExitReleasesTheHeldZoneFirst) {
  const pid_t child = start_child([&]() -> int {
    kvx::reset_record_files_for_tests();
    kvx::reset_zone_for_tests();
    kvx::zone_dir_set(zone_dir);
    kvx::Status s = 0;
    kvx::zone_hold(s);
    int p = 0;
    kvx::zone_put_EC(p, 6.0f);
    kvx::exit_process(p == 1 && s == 0 ? 0 : 1);
  });
  ASSERT_EQ(wait_child(child), 0);
  EXPECT_EQ(read_file(inf()), KeyedFile().real(' ', "EC", 6.0f).bytes());
  EXPECT_FALSE(std::filesystem::exists(lck()));
}

TEST(ZoneDirTest, OverrideEnvironmentAndDefault) {
  kvx::reset_zone_for_tests();
  ::unsetenv("KVXZONE");
  EXPECT_EQ(kvx::zone_dir_get(), ".");
  ::setenv("KVXZONE", "/zones/a", 1);
  EXPECT_EQ(kvx::zone_dir_get(), "/zones/a");
  EXPECT_FALSE(kvx::zone_dir_is_set());
  kvx::zone_dir_set(std::string(200, 'd'));
  EXPECT_TRUE(kvx::zone_dir_is_set());
  EXPECT_EQ(kvx::zone_dir_get(), std::string(129, 'd'));
  kvx::zone_dir_reset();
  EXPECT_EQ(kvx::zone_dir_get(), "/zones/a");
  ::unsetenv("KVXZONE");
}

// Regression: the zone paths were cut at their first blank, so a zone whose directory name holds
// a blank could not be used. Only trailing blanks of the directory are dropped now.
class BlankZoneTest : public ZoneTest {
 protected:
  BlankZoneTest() : ZoneTest("my zone") {}
};

TEST_F(BlankZoneTest, ADirectoryWithABlankWorks) {
  kvx::zone_dir_reset();
  ::setenv("KVXZONE", (zone_dir + "  ").c_str(), 1);
  write_file(inf(), KeyedFile().real(' ', "EC", 4.0f).bytes());
  int p = 0;
  float scale = 0;
  kvx::zone_get_EC(p, scale);
  EXPECT_EQ(p, 1);
  EXPECT_EQ(scale, 4.0f);
  p = 0;
  kvx::zone_put_CN(p, 9);
  EXPECT_EQ(p, 2);
  EXPECT_EQ(read_file(inf()), KeyedFile().real(' ', "EC", 4.0f).integer(' ', "CN", 9).bytes());
  ::unsetenv("KVXZONE");
}

}  // namespace
