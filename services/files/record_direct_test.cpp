/*
 * Checks direct record files from both sides: bytes the writing calls leave on disk are compared
 * with an image assembled here by separate helpers, and images assembled here are opened and read
 * back. A typical test opens a handle, positions with fbseek, fbnext, fbreadrec or fbreadnext,
 * moves items, closes, and only then looks at the file. The item calls take no handle, so they act
 * on the record chosen by the latest positioning or read call, and their order matters. A failure
 * stays with the file and comes back from a later positioning or read call, which explains several
 * expected statuses that look out of place. The last test feeds cut and random files through the
 * same calls.
 */
#include "services/files/record_direct.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <array>
#include <cfloat>
#include <climits>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "services/files/record_file.h"
#include "services/files/record_file_test_support.h"
#include "services/files/record_items.h"
#include "services/files/record_positioning.h"
#include "testkit/child_process.h"
#include "testkit/scratch_dir.h"

namespace {

using kvx::testkit::Bytes;
using kvx::testkit::HeaderFields;
using kvx::testkit::Items;

// A direct file built from the format description: header, descriptor and NUL when typed, the
// 128-byte block, the records.
struct DirectFile {
  // Sets the byte order of the header only. Records arrive already encoded, so their Items must be
  // built with the same flag.
  bool big = false;
  std::string descriptor;  // empty: untyped
  std::vector<Bytes> records;
  // Parentheses give 128 zero bytes; braces would make a two-byte vector holding 128 and 0.
  Bytes block = Bytes(128, 0);
  // The record length only enters the end offset and is not checked against the size of the stored
  // records, so the caller must pass the matching value. For "003R " and two records of 12 bytes,
  // the first offset is 160 + 5 + 1 = 166 and the end offset 166 + 128 + 24 = 318.
  Bytes build(std::int32_t record_length) const {
    HeaderFields f;
    f.kind = 0;
    f.typed = descriptor.empty() ? 0 : 1;
    f.first = 160 + (descriptor.empty() ? 0 : static_cast<std::int32_t>(descriptor.size()) + 1);
    f.count = static_cast<std::int32_t>(records.size());
    f.last = f.first + 128 + f.count * record_length;
    Bytes b = kvx::testkit::header(f, big);
    if (!descriptor.empty()) {
      kvx::testkit::put_text(b, descriptor);
      // put_text adds the characters alone, so the NUL counted in the first offset has to be
      // appended here; without it the block would start one byte early.
      b.push_back(0);
    }
    b.insert(b.end(), block.begin(), block.end());
    for (const Bytes& r : records) b.insert(b.end(), r.begin(), r.end());
    return b;
  }
};

// Makes one 36-byte record, 2 x 4 + 7 x 4. The reals rise by one from base, so the last is base +
// 6 (0.5 gives 6.5) and a reader that stops early or slips by an item shows a wrong value.
Bytes record_2i7r(bool big, std::int32_t a, std::int32_t b, float base) {
  Items it{big};
  it.i(a).i(b);
  for (int k = 0; k < 7; ++k) it.r(base + static_cast<float>(k));
  return it.bytes;
}

// The table of open files outlives a single test, so it is reset on both sides of each one; a
// handle left open by a failed assertion then cannot disturb the next test.
class DirectFileTest : public ::testing::Test {
 protected:
  void SetUp() override { kvx::reset_record_files_for_tests(); }
  void TearDown() override { kvx::reset_record_files_for_tests(); }
  std::string path(const std::string& name) const { return dir.path(name); }
  Bytes bytes(const std::string& name) const { return kvx::testkit::read_bytes(path(name)); }
  kvx::testkit::ScratchDir dir;
};

TEST(DirectLayout, DescriptorAndRecordLength) {
  struct Case {
    std::string layout;
    kvx::Status status;
    std::string descriptor;
    std::int32_t length;
  };
  // An empty descriptor with KF_OK marks the 12-run row, which is checked by length instead. The
  // literal holding \xA0 is split in two because a hex escape would otherwise swallow the 7 that
  // follows. "999R 1R" shows that the three-digit limit applies to each count in the layout and
  // not to the merged sum: 1000 items become two runs, 4000 bytes.
  const std::vector<Case> cases = {
      {"3R", kvx::KF_OK, "003R ", 12},
      {"5I", kvx::KF_OK, "005I ", 20},
      {"2I,7R", kvx::KF_OK, "002I 007R ", 36},
      {"1I", kvx::KF_OK, "001I ", 4},
      {"2I 3I", kvx::KF_OK, "005I ", 20},        // neighbouring letters merge
      {"R", kvx::KF_OK, "001R ", 4},             // count 1 when absent
      {"2I,,7R", kvx::KF_OK, "002I 007R ", 36},  // empty items are separators
      {"2I\xA0"
       "7R",
       kvx::KF_OK, "002I 007R ", 36},  // bytes of 128 and above separate
      {"1L 1C 1W 1I 1R 1D", kvx::KF_OK, "001L 001C 001W 001I 001R 001D ", 20},
      {"999R 1R", kvx::KF_OK, "999R 001R ", 4000},  // a merged run above 999 splits
      {"L C L C L C L C L C L C", kvx::KF_OK, std::string(), 12},
      {"1000R", kvx::KF_SYNTAX, "", 0},                      // four digits
      {"3X", kvx::KF_SYNTAX, "", 0},                         // letter outside LCWIRD
      {"2S", kvx::KF_SYNTAX, "", 0},                         // no counted strings
      {"3", kvx::KF_SYNTAX, "", 0},                          // count without letter
      {"0R", kvx::KF_SYNTAX, "", 0},                         // no run of 0 items
      {"L C L C L C L C L C L C L", kvx::KF_SYNTAX, "", 0},  // 13 runs
  };
  for (const Case& c : cases) {
    // Neither starting value is a valid result, so a successful call must write both outputs.
    // After KF_SYNTAX they are not examined.
    std::string descriptor = "untouched";
    std::int32_t length = -1;
    EXPECT_EQ(kvx::direct_layout(c.layout, descriptor, length), c.status) << c.layout;
    if (c.status != kvx::KF_OK) continue;
    if (!c.descriptor.empty()) {
      EXPECT_EQ(descriptor, c.descriptor) << c.layout;
    } else {
      // Twelve runs of five characters each, such as "001L ", make 60.
      EXPECT_EQ(descriptor.size(), 60u) << c.layout;
    }
    EXPECT_EQ(length, c.length) << c.layout;
  }
}

// A new "3R" file: descriptor at 160-165, block 166-293, record 1 at 294, end offset 318.
TEST_F(DirectFileTest, NewThreeRealFileBytes) {
  int h = 0;
  ASSERT_EQ(kvx::fbopend(h, path("t.dir"), kvx::kModeUpdate, "3R"), kvx::KF_OK);
  // The first record is written with one array call and the second item by item; both ways must
  // give the same packed floats.
  const std::array<float, 3> p1{1.5f, -2.0f, 3.25f}, p2{4.0f, 5.0f, 6.0f};
  ASSERT_EQ(kvx::fbseek(h, 1), kvx::KF_OK);
  ASSERT_EQ(kvx::fbputrn(p1), kvx::KF_OK);
  ASSERT_EQ(kvx::fbseek(h, 2), kvx::KF_OK);
  for (float v : p2) ASSERT_EQ(kvx::fbputr(v), kvx::KF_OK);
  // The last record is still pending until the next positioning call or the close, so the bytes
  // can be compared only after this.
  ASSERT_EQ(kvx::fbclose(h), kvx::KF_OK);

  DirectFile f;
  f.descriptor = "003R ";
  f.records = {Items{}.r(1.5f).r(-2.0f).r(3.25f).bytes, Items{}.r(4).r(5).r(6).bytes};
  const Bytes expected = f.build(12);
  // 160 + 6 + 128 + 2 x 12. Asserting the size of the expected image first separates a mistake in
  // the builder from one in the file calls.
  ASSERT_EQ(expected.size(), 318u);
  EXPECT_EQ(bytes("t.dir"), expected);
}

// Records skipped by fbseek and the fields a record's writer leaves are template values.
TEST_F(DirectFileTest, TemplateRecordsInBothByteOrders) {
  for (bool big : {false, true}) {
    SCOPED_TRACE(big ? "big-endian" : "little-endian");
    // SetUp runs once per test and not once per pass, so the loop resets the table itself.
    kvx::reset_record_files_for_tests();
    DirectFile f;
    f.big = big;
    f.descriptor = "002I 007R ";
    // The image has no records yet. It fixes the byte order, which the update must follow for both
    // the header and the records it adds.
    kvx::testkit::write_bytes(path("g.dir"), f.build(36));
    int h = 0;
    ASSERT_EQ(kvx::fbopend(h, path("g.dir"), kvx::kModeUpdate, "2I,7R"), kvx::KF_OK);
    // Seeking to 3 in an empty file passes over records 1 and 2, which must then exist as whole
    // template records.
    ASSERT_EQ(kvx::fbseek(h, 3), kvx::KF_OK);
    ASSERT_EQ(kvx::fbputi(7), kvx::KF_OK);  // the rest of record 3 keeps the template
    ASSERT_EQ(kvx::fbclose(h), kvx::KF_OK);

    Items tmpl{big};
    tmpl.i(INT_MAX).i(INT_MAX);
    for (int k = 0; k < 7; ++k) tmpl.r(FLT_MAX);
    Items third{big};
    third.i(7).i(INT_MAX);
    for (int k = 0; k < 7; ++k) third.r(FLT_MAX);
    // The same builder now yields count 3 and end offset 171 + 128 + 3 x 36 = 407, so the
    // comparison also covers the header fields rewritten by the close.
    f.records = {tmpl.bytes, tmpl.bytes, third.bytes};
    EXPECT_EQ(bytes("g.dir"), f.build(36));
  }
}

TEST_F(DirectFileTest, TemplateOfEveryLetter) {
  int h = 0;
  ASSERT_EQ(kvx::fbopend(h, path("l.dir"), kvx::kModeCreate, "1L 1C 1W 1I 1R 1D"), kvx::KF_OK);
  // No item is written after the seek, so the close must store the template record unchanged.
  ASSERT_EQ(kvx::fbseek(h, 1), kvx::KF_OK);
  ASSERT_EQ(kvx::fbclose(h), kvx::KF_OK);
  const Bytes rec = {0x01, '*',  0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF,
                     0x7F, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xEF, 0x7F};
  DirectFile f;
  f.descriptor = "001L 001C 001W 001I 001R 001D ";
  f.records = {rec};
  EXPECT_EQ(bytes("l.dir"), f.build(20));
}

TEST_F(DirectFileTest, ReadsRecordsAndBlockInBothByteOrders) {
  for (bool big : {false, true}) {
    SCOPED_TRACE(big ? "big-endian" : "little-endian");
    kvx::reset_record_files_for_tests();
    DirectFile f;
    f.big = big;
    f.descriptor = "002I 007R ";
    f.block[0] = 9;
    f.records = {record_2i7r(big, 1, -2, 0.5f), record_2i7r(big, 3, 4, 10.0f)};
    const Bytes written = f.build(36);
    kvx::testkit::write_bytes(path("r.dir"), written);
    int h = 0;
    ASSERT_EQ(kvx::fbopend(h, path("r.dir"), kvx::kModeRead, "2I,7R"), kvx::KF_OK);
    EXPECT_EQ(kvx::fb_record_count(h), 2);
    // Reading record 2 before record 1 shows that the position is computed from the record number
    // and does not depend on where the previous read ended.
    for (int n : {2, 1}) {
      ASSERT_EQ(kvx::fbreadrec(h, n), kvx::KF_OK);
      std::array<std::int32_t, 2> ints{};
      std::array<float, 7> reals{};
      ASSERT_EQ(kvx::fbgetin(ints), kvx::KF_OK);
      ASSERT_EQ(kvx::fbgetrn(reals), kvx::KF_OK);
      EXPECT_EQ(ints[0], n == 1 ? 1 : 3);
      EXPECT_EQ(ints[1], n == 1 ? -2 : 4);
      EXPECT_EQ(reals[6], n == 1 ? 6.5f : 16.0f);
    }
    // The block: 128 bytes, untyped, as record 0.
    ASSERT_EQ(kvx::fbreadrec(h, 0), kvx::KF_OK);
    std::array<char, 128> block{};
    ASSERT_EQ(kvx::fbgetcn(block), kvx::KF_OK);
    EXPECT_EQ(block[0], 9);
    // fbreadnext after the block reads record 1.
    ASSERT_EQ(kvx::fbreadnext(h), kvx::KF_OK);
    std::int32_t first = 0;
    EXPECT_EQ(kvx::fbgeti(first), kvx::KF_OK);
    EXPECT_EQ(first, 1);
    // fbreadnext has moved on to record 1, so the block must be read again before its end can be
    // tested.
    ASSERT_EQ(kvx::fbreadrec(h, 0), kvx::KF_OK);
    char c = 0;
    ASSERT_EQ(kvx::fbgetcn(block), kvx::KF_OK);
    EXPECT_EQ(kvx::fbgetc(c), kvx::KF_PASTEND);  // beyond the 128 bytes of the block
    // A failure is reported again by the next record read.
    EXPECT_EQ(kvx::fbreadrec(h, 1), kvx::KF_PASTEND);
    // The stored failure does not stop the file from advancing: the call before this one took
    // record 1 and this one takes record 2, both returning KF_PASTEND. The next call has no record
    // left, and KF_EOF takes precedence over the stored status.
    EXPECT_EQ(kvx::fbreadnext(h), kvx::KF_PASTEND);
    EXPECT_EQ(kvx::fbreadnext(h), kvx::KF_EOF);
    EXPECT_EQ(kvx::fbreadrec(h, 3), kvx::KF_EOF);
    EXPECT_EQ(kvx::fbreadrec(h, -1), kvx::KF_EOF);
    // The close succeeds although KF_PASTEND was reported earlier on this file.
    EXPECT_EQ(kvx::fbclose(h), kvx::KF_OK);
    EXPECT_EQ(bytes("r.dir"), written);  // read mode writes nothing back
  }
}

// Only the first d characters after the header are compared with the layout's descriptor.
TEST_F(DirectFileTest, DescriptorPrefixRule) {
  DirectFile f;
  f.descriptor = "003R 001I ";  // B = 171
  f.records = {Items{}.r(1).r(2).r(3).i(4).bytes};
  kvx::testkit::write_bytes(path("p.dir"), f.build(16));
  int h = 0;
  // "3R" gives the five characters "003R ", which match the start of the stored ten.
  ASSERT_EQ(kvx::fbopend(h, path("p.dir"), kvx::kModeRead, "3R"), kvx::KF_OK);
  // Records are addressed with RL = 12: record 1 is the three reals.
  ASSERT_EQ(kvx::fbreadrec(h, 1), kvx::KF_OK);
  std::array<float, 3> v{};
  ASSERT_EQ(kvx::fbgetrn(v), kvx::KF_OK);
  // Holds only if the block offset is taken from the header: a descriptor for "3R" alone would put
  // the block at 166, five bytes before the real 171.
  EXPECT_EQ(v[2], 3.0f);
  kvx::fbclose(h);
  h = 0;
  EXPECT_EQ(kvx::fbopend(h, path("p.dir"), kvx::kModeRead, "2R"), kvx::KF_MISMATCH);
  f.descriptor = "002R ";
  kvx::testkit::write_bytes(path("q.dir"), f.build(8));
  EXPECT_EQ(kvx::fbopend(h, path("q.dir"), kvx::kModeRead, "3R"), kvx::KF_MISMATCH);
}

TEST_F(DirectFileTest, ModesOnMissingAndExistingFiles) {
  int h = 0;
  EXPECT_EQ(kvx::fbopend(h, path("none.dir"), kvx::kModeRead, "1I"), kvx::KF_NOFILE);
  EXPECT_FALSE(dir.exists("none.dir"));
  // A failed open may leave a handle number behind, so zero is set again to ask for a free one.
  h = 0;
  ASSERT_EQ(kvx::fbopend(h, path("m.dir"), kvx::kModeUpdate, "1I"), kvx::KF_OK);
  // Skips record 1, which therefore appears below as INT_MAX.
  ASSERT_EQ(kvx::fbseek(h, 2), kvx::KF_OK);
  ASSERT_EQ(kvx::fbputi(5), kvx::KF_OK);
  // The handle number is kept after the close, and the next open asks for that same handle.
  ASSERT_EQ(kvx::fbclose(h), kvx::KF_OK);
  // Update appends after the last record.
  ASSERT_EQ(kvx::fbopend(h, path("m.dir"), kvx::kModeUpdate, "1I"), kvx::KF_OK);
  // The update open stands after record 2, so this begins record 3.
  ASSERT_EQ(kvx::fbnext(h), kvx::KF_OK);
  ASSERT_EQ(kvx::fbputi(6), kvx::KF_OK);
  ASSERT_EQ(kvx::fbclose(h), kvx::KF_OK);
  DirectFile f;
  f.descriptor = "001I ";
  f.records = {Items{}.i(INT_MAX).bytes, Items{}.i(5).bytes, Items{}.i(6).bytes};
  EXPECT_EQ(bytes("m.dir"), f.build(4));
  // Create deletes what was there.
  ASSERT_EQ(kvx::fbopend(h, path("m.dir"), kvx::kModeCreate, "1I"), kvx::KF_OK);
  ASSERT_EQ(kvx::fbclose(h), kvx::KF_OK);
  // With no records the end offset is 160 + 6 + 128 = 294, which shows that the old count did not
  // survive.
  f.records.clear();
  EXPECT_EQ(bytes("m.dir"), f.build(4));
}

// Create on a file that cannot be deleted (its directory is read-only) opens it as it is: its
// header and count are kept and writing starts again at record 1.
TEST_F(DirectFileTest, CreateOnAnUndeletableFileRewritesFromRecordOne) {
  namespace fs = std::filesystem;
  const std::string locked = dir.make_dir("locked");
  DirectFile f;
  f.descriptor = "001I ";
  f.records = {Items{}.i(1).bytes, Items{}.i(2).bytes, Items{}.i(3).bytes};
  kvx::testkit::write_bytes(locked + "/u.dir", f.build(4));
  // Removing a file needs write permission on its directory, while writing into it does not; the
  // file can thus be opened for update but not deleted. It has to be put there before the
  // permission goes.
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  // The superuser is not bound by directory permissions and could delete the file, so the open
  // runs without privileges.
  kvx::testkit::run_unprivileged(
      [&] {
        kvx::reset_record_files_for_tests();
        int h = 0;
        ASSERT_EQ(kvx::fbopend(h, locked + "/u.dir", kvx::kModeCreate, "1I"), kvx::KF_OK);
        ASSERT_EQ(kvx::fbseek(h, 1), kvx::KF_OK);
        ASSERT_EQ(kvx::fbputi(9), kvx::KF_OK);
        EXPECT_EQ(kvx::fbclose(h), kvx::KF_OK);
      },
      {locked});
  // Restores write permission so that the directory's contents can be removed again.
  fs::permissions(locked, fs::perms::owner_all);
  // Only the first record changes. Records 2 and 3 and the count of 3 stay, since a create that
  // cannot delete does not truncate.
  f.records[0] = Items{}.i(9).bytes;
  EXPECT_EQ(kvx::testkit::read_bytes(locked + "/u.dir"), f.build(4));
}

TEST_F(DirectFileTest, OpenStatuses) {
  DirectFile good;
  good.descriptor = "003R ";
  kvx::testkit::write_bytes(path("ok.dir"), good.build(12));
  kvx::testkit::SeqFile seq;
  seq.record("001I ", Items{}.i(1));
  kvx::testkit::write_bytes(path("seq.inf"), seq.build());
  Bytes bad_magic = good.build(12);
  bad_magic[0] = 'Q';
  kvx::testkit::write_bytes(path("magic.dir"), bad_magic);
  Bytes short_head = good.build(12);
  // One byte less than the header.
  short_head.resize(159);
  kvx::testkit::write_bytes(path("short.dir"), short_head);
  Bytes no_descriptor = good.build(12);
  // The 10 bytes left after the header still contain the whole descriptor and its NUL, yet the
  // open must fail with KF_READ, because more than the descriptor is read there.
  no_descriptor.resize(170);  // fewer than 64 bytes after the header
  kvx::testkit::write_bytes(path("nodesc.dir"), no_descriptor);

  struct Case {
    const char* what;
    int handle;
    std::string name;
    int mode;
    std::string layout;
    kvx::Status status;
  };
  // Root, slash and filler add up to exactly 128 characters. The scratch root must have at most
  // 125, or the 127-character name would have no letter after the slash; a root above 127 would
  // make the unsigned filler length wrap.
  const std::string long_name = dir.root() + "/" + std::string(128 - dir.root().size() - 1, 'a');
  const std::string name_127 = long_name.substr(0, 127);
  // Each failing row has one defect in otherwise valid arguments, so the expected status does not
  // depend on which check comes first.
  const std::vector<Case> cases = {
      {"handle below 1", -1, path("ok.dir"), 1, "3R", kvx::KF_BADHANDLE},
      {"name of 128 characters", 0, long_name, 3, "3R", kvx::KF_BADMODE},
      {"mode 4", 0, path("ok.dir"), 4, "3R", kvx::KF_BADMODE},
      {"sequential file", 0, path("seq.inf"), 1, "1I", kvx::KF_BADMODE},
      {"sequential file, update", 0, path("seq.inf"), 3, "1I", kvx::KF_BADMODE},
      {"missing file read", 0, path("none"), 1, "3R", kvx::KF_NOFILE},
      {"cannot create", 0, path("no/dir/x"), 3, "3R", kvx::KF_NOFILE},
      {"short header", 0, path("short.dir"), 1, "3R", kvx::KF_READ},
      {"descriptor bytes missing", 0, path("nodesc.dir"), 1, "3R", kvx::KF_READ},
      {"bad magic", 0, path("magic.dir"), 1, "3R", kvx::KF_MAGIC},
      {"bad layout", 0, path("ok.dir"), 1, "3Q", kvx::KF_SYNTAX},
      {"descriptor differs", 0, path("ok.dir"), 3, "3I", kvx::KF_MISMATCH},
      {"name of 127 characters", 0, name_127, 3, "3R", kvx::KF_OK},
  };
  for (const Case& c : cases) {
    kvx::reset_record_files_for_tests();
    int h = c.handle;
    EXPECT_EQ(kvx::fbopend(h, c.name, c.mode, c.layout), c.status) << c.what;
    // When a failed open has stored a handle number, that handle must be closed already. Rows that
    // leave 0 or -1 have nothing to close.
    if (h >= 1 && c.status != kvx::KF_OK) {
      EXPECT_EQ(kvx::fbclose(h), kvx::KF_NOTOPEN) << c.what;
    }
  }
  // An open handle is refused and stays usable.
  kvx::reset_record_files_for_tests();
  int h = 0;
  ASSERT_EQ(kvx::fbopend(h, path("ok.dir"), kvx::kModeRead, "3R"), kvx::KF_OK);
  // Passes a copy, so h still names the open file whatever the refused call does to its argument.
  int again = h;
  EXPECT_EQ(kvx::fbopend(again, path("ok.dir"), kvx::kModeRead, "3R"), kvx::KF_ALREADYOPEN);
  // The refusal is also the file's status, reported again by its next read.
  EXPECT_EQ(kvx::fbreadrec(h, 0), kvx::KF_ALREADYOPEN);
  EXPECT_EQ(kvx::fbclose(h), kvx::KF_OK);
  EXPECT_EQ(kvx::fbreadrec(h, 1), kvx::KF_NOTOPEN);
  EXPECT_EQ(kvx::fbreadrec(-3, 1), kvx::KF_BADHANDLE);
  // fbreadrec on a sequential file.
  int s = 0;
  ASSERT_EQ(kvx::fbopens(s, path("seq.inf"), kvx::kModeRead), kvx::KF_OK);
  EXPECT_EQ(kvx::fbreadrec(s, 1), kvx::KF_BADMODE);
}

// A new header that cannot be written: the file size limit stops the write.
TEST_F(DirectFileTest, ShortWriteOfTheNewHeader) {
  const std::string name = path("full.dir");
  const pid_t child = kvx::testkit::start_child([&] {
    signal(SIGXFSZ, SIG_IGN);
    // 100 bytes is less than the 160-byte header, so the first write already falls short. The
    // default action of SIGXFSZ would end the process, hence it is ignored to let the write return
    // an error. The limit holds for the whole process, so this is done in a child.
    const rlimit limit{100, 100};
    setrlimit(RLIMIT_FSIZE, &limit);
    int h = 0;
    return -kvx::fbopend(h, name, kvx::kModeUpdate, "3R");
  });
  EXPECT_EQ(kvx::testkit::wait_child(child), -kvx::KF_WRITE);
}

TEST_F(DirectFileTest, WriterStatuses) {
  int h = 0;
  ASSERT_EQ(kvx::fbopend(h, path("w.dir"), kvx::kModeCreate, "2R 1I"), kvx::KF_OK);
  ASSERT_EQ(kvx::fbseek(h, 1), kvx::KF_OK);
  // One float too many for the run "002R ". The refused calls here store nothing and do not
  // advance: the two single reals that follow still fill the run, and the record ends up as 1, 2,
  // 4.
  const std::array<float, 3> three{1, 2, 3};
  EXPECT_EQ(kvx::fbputrn(three), kvx::KF_SMALL);  // the run holds two
  EXPECT_EQ(kvx::fbputi(1), kvx::KF_MISMATCH);    // the run is R
  EXPECT_EQ(kvx::fbputr(1), kvx::KF_OK);
  EXPECT_EQ(kvx::fbputr(2), kvx::KF_OK);
  EXPECT_EQ(kvx::fbputr(3), kvx::KF_MISMATCH);  // the next run is I
  EXPECT_EQ(kvx::fbputi(4), kvx::KF_OK);
  EXPECT_EQ(kvx::fbputi(5), kvx::KF_PASTEND);  // no run left
  EXPECT_EQ(kvx::fbputs(std::string(300, ' ')), kvx::KF_SMALL);
  // The block takes any items within its 128 bytes.
  ASSERT_EQ(kvx::fbseek(h, 0), kvx::KF_SMALL);  // the last failure is reported again
  // The seek moved to the block even though it returned the old KF_SMALL, so this value lands in
  // its first four bytes.
  EXPECT_EQ(kvx::fbputi(42), kvx::KF_OK);
  EXPECT_EQ(kvx::fbclose(h), kvx::KF_OK);
  DirectFile f;
  f.descriptor = "002R 001I ";
  // A block begun by fbseek starts from the template record too.
  const Bytes head = Items{}.i(42).r(FLT_MAX).i(INT_MAX).bytes;
  // Only the first 12 bytes, one record length, come from the template, with 42 over the first
  // real; the other 116 bytes of the block stay zero.
  std::copy(head.begin(), head.end(), f.block.begin());
  f.records = {Items{}.r(1).r(2).i(4).bytes};
  EXPECT_EQ(bytes("w.dir"), f.build(12));
}

// An untyped file limits the items by the record length only.
TEST_F(DirectFileTest, UntypedFileBoundsItemsByRecordLength) {
  DirectFile f;  // untyped
  f.records = {Items{}.i(1).i(2).bytes};
  kvx::testkit::write_bytes(path("u.dir"), f.build(8));
  int h = 0;
  // There is no descriptor to compare, so the layout only supplies the record length of 8.
  ASSERT_EQ(kvx::fbopend(h, path("u.dir"), kvx::kModeUpdate, "2I"), kvx::KF_OK);
  ASSERT_EQ(kvx::fbseek(h, 1), kvx::KF_OK);
  EXPECT_EQ(kvx::fbputr(1.0f), kvx::KF_OK);  // no runs: any letter
  EXPECT_EQ(kvx::fbputi(3), kvx::KF_OK);
  // The two items have used all 8 bytes.
  EXPECT_EQ(kvx::fbputi(4), kvx::KF_PASTEND);
  ASSERT_EQ(kvx::fbclose(h), kvx::KF_OK);
  f.records = {Items{}.r(1.0f).i(3).bytes};
  EXPECT_EQ(bytes("u.dir"), f.build(8));
}

// The item writers on a typed sequential record: the open run grows while the letter repeats.
TEST_F(DirectFileTest, WritersBuildSequentialRuns) {
  int h = 0;
  ASSERT_EQ(kvx::fbopens(h, path("s.inf"), kvx::kModeCreate), kvx::KF_OK);
  ASSERT_EQ(kvx::fbnext(h), kvx::KF_OK);
  ASSERT_EQ(kvx::fbputi(1), kvx::KF_OK);
  const std::array<std::int32_t, 2> two{2, 3};
  ASSERT_EQ(kvx::fbputin(two), kvx::KF_OK);
  ASSERT_EQ(kvx::fbputr(0.5f), kvx::KF_OK);
  // Trailing blanks are dropped; the expected record holds "ab".
  ASSERT_EQ(kvx::fbputs("ab  "), kvx::KF_OK);
  // A nonzero logical is stored as 1, not as the value passed.
  ASSERT_EQ(kvx::fbputl(3), kvx::KF_OK);
  ASSERT_EQ(kvx::fbclose(h), kvx::KF_OK);
  kvx::testkit::SeqFile f;
  f.record("003I 001R 001S 001L ", Items{}.i(1).i(2).i(3).r(0.5f).s("ab").l(1));
  EXPECT_EQ(bytes("s.inf"), f.build());
  // A 13th run does not fit the descriptor text.
  ASSERT_EQ(kvx::fbopens(h, path("s.inf"), kvx::kModeCreate), kvx::KF_OK);
  ASSERT_EQ(kvx::fbnext(h), kvx::KF_OK);
  // Alternating letters force a new run each time, so the 12 calls fill the descriptor; the last
  // one, k = 11, is a C.
  for (int k = 0; k < 12; ++k) ASSERT_EQ(k % 2 ? kvx::fbputc('c') : kvx::fbputl(1), kvx::KF_OK);
  EXPECT_EQ(kvx::fbputc('c'), kvx::KF_OK);  // extends the 12th run
  EXPECT_EQ(kvx::fbputl(1), kvx::KF_OK);    // closes the 12th run, opens a 13th
  // Opening the 13th run went unnoticed; the failure appears when a change of letter has to close
  // it.
  EXPECT_EQ(kvx::fbputc('c'), kvx::KF_SYNTAX);
  EXPECT_EQ(kvx::fbclose(h), kvx::KF_SYNTAX);  // the 13th run cannot be closed either
}

TEST_F(DirectFileTest, ReadNextOnSequentialFile) {
  kvx::testkit::SeqFile f;
  // The records differ in type and length, so each must be found through its own framing and read
  // by its own descriptor, not by a fixed record length.
  f.record("001I ", Items{}.i(11)).record("002R ", Items{}.r(1).r(2));
  kvx::testkit::write_bytes(path("n.inf"), f.build());
  int h = 0;
  ASSERT_EQ(kvx::fbopens(h, path("n.inf"), kvx::kModeRead), kvx::KF_OK);
  std::int32_t i = 0;
  ASSERT_EQ(kvx::fbreadnext(h), kvx::KF_OK);
  EXPECT_EQ(kvx::fbgeti(i), kvx::KF_OK);
  EXPECT_EQ(i, 11);
  ASSERT_EQ(kvx::fbreadnext(h), kvx::KF_OK);
  std::array<float, 2> r{};
  EXPECT_EQ(kvx::fbgetrn(r), kvx::KF_OK);
  EXPECT_EQ(r[1], 2.0f);
  EXPECT_EQ(kvx::fbreadnext(h), kvx::KF_EOF);
}

// A file cut at any offset, or of random bytes, gives statuses; every read stays in range (the
// sanitizer build checks the last part).
TEST_F(DirectFileTest, CutAndRandomFilesGiveStatuses) {
  // KF_WRITE, KF_NOMEM and the handle statuses are left out, so a damaged header that led to one
  // of them would fail the test.
  const std::set<kvx::Status> allowed = {kvx::KF_OK,      kvx::KF_BADMODE, kvx::KF_EOF,
                                         kvx::KF_READ,    kvx::KF_MAGIC,   kvx::KF_MISMATCH,
                                         kvx::KF_PASTEND, kvx::KF_SYNTAX,  kvx::KF_NOFILE};
  // Rewrites the file and resets the table on each call, so changes made in update mode never
  // reach the next input.
  auto exercise = [&](const Bytes& content, int mode) {
    kvx::reset_record_files_for_tests();
    kvx::testkit::write_bytes(path("x.dir"), content);
    int h = 0;
    const kvx::Status open = kvx::fbopend(h, path("x.dir"), mode, "2I,7R");
    EXPECT_TRUE(allowed.count(open)) << open;
    if (open != kvx::KF_OK) return;
    // Covers a negative number, the block, both records of the uncut file and two numbers beyond
    // it. The item reads run even after a failed fbreadrec and must then return a status as well.
    for (std::int32_t n = -1; n <= 4; ++n) {
      EXPECT_TRUE(allowed.count(kvx::fbreadrec(h, n)));
      std::array<std::int32_t, 2> ints{};
      std::array<float, 7> reals{};
      EXPECT_TRUE(allowed.count(kvx::fbgetin(ints)));
      EXPECT_TRUE(allowed.count(kvx::fbgetrn(reals)));
    }
    EXPECT_TRUE(allowed.count(kvx::fbreadnext(h)));
    if (mode != kvx::kModeRead) {
      EXPECT_TRUE(allowed.count(kvx::fbseek(h, 2)));
      // The result is ignored; the call leaves a changed record for the close to write.
      kvx::fbputi(1);
    }
    kvx::fbclose(h);
  };
  for (bool big : {false, true}) {
    DirectFile f;
    f.big = big;
    f.descriptor = "002I 007R ";
    f.records = {record_2i7r(big, 1, 2, 3), record_2i7r(big, 4, 5, 6)};
    const Bytes whole = f.build(36);
    // The cuts run from an empty file to the full 160 + 11 + 128 + 72 = 371 bytes, inclusive, each
    // tried in both modes.
    for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
      const Bytes part(whole.begin(), whole.begin() + static_cast<long>(cut));
      exercise(part, kvx::kModeRead);
      exercise(part, kvx::kModeUpdate);
    }
  }
  // A fixed seed repeats the same inputs on each run, so a failing trial can be reproduced.
  std::mt19937 rng(20261226);
  for (int trial = 0; trial < 400; ++trial) {
    DirectFile f;
    f.descriptor = "002I 007R ";
    f.records = {record_2i7r(false, 1, 2, 3)};
    Bytes b = f.build(36);
    // Random header integers and bytes anywhere, or wholly random content.
    if (trial % 4 == 0) {
      // One trial in four is wholly random, 0 to 399 bytes long. Such content seldom gets past the
      // magic check; the other trials damage a valid file and so reach the later steps.
      b.assign(rng() % 400, 0);
      for (auto& x : b) x = static_cast<std::uint8_t>(rng());
    } else {
      const int flips = 1 + static_cast<int>(rng() % 8);
      // Positions may repeat and a new value may equal the old one, so fewer bytes than flips can
      // change.
      for (int k = 0; k < flips; ++k) b[rng() % b.size()] = static_cast<std::uint8_t>(rng());
    }
    exercise(b, kvx::kModeRead);
  }
}

}  // namespace
