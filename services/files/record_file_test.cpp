/*
 * Exercises opening, closing and handle allocation of sequential record files by comparing whole
 * files byte for byte. Expected images come from the test-support builder SeqFile, or from a bare
 * header, and are set against what fbopens, fbnext and fbclose leave on disk. Input files are
 * written directly as bytes, so reading is checked apart from the library's own writing. The table
 * of open files is process-wide, so the fixture empties it around each test, and the exit handling
 * runs in a child process.
 */
#include "services/files/record_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "services/base/exit_handlers.h"
#include "services/files/record_file_internal.h"
#include "services/files/record_file_test_support.h"
#include "services/files/record_items.h"
#include "services/files/record_positioning.h"
#include "testkit/child_process.h"
#include "testkit/scratch_dir.h"

namespace {

using kvx::testkit::Bytes;
using kvx::testkit::HeaderFields;
using kvx::testkit::Items;
using kvx::testkit::SeqFile;

class RecordFileTest : public ::testing::Test {
 protected:
  // Starting from an empty table makes handle numbers predictable: the first free handle is 1.
  void SetUp() override { kvx::reset_record_files_for_tests(); }
  // Tests may end with files still open; the reset closes their streams without writing anything.
  void TearDown() override { kvx::reset_record_files_for_tests(); }
  kvx::testkit::ScratchDir dir;
};

// Three typed records of different lengths.
SeqFile three_records(bool big = false) {
  // The body lengths differ, so a link that carried the wrong previous length would show up in a
  // comparison.
  SeqFile f;
  f.big = big;
  f.record("001I ", Items{big}.i(7));
  f.record("002R ", Items{big}.r(1.5f).r(-2.0f));
  f.record("001C 001S ", Items{big}.c('k').s("abc"));
  return f;
}

TEST_F(RecordFileTest, NewFileIsTheHeaderAlone) {
  const std::string path = dir.path("new.inf");
  int h = 0;
  ASSERT_EQ(kvx::fbopens(h, path, kvx::kModeCreate), kvx::KF_OK);
  // Handle 0 asked for a free one, and an empty table yields handle 1.
  EXPECT_EQ(h, 1);
  ASSERT_EQ(kvx::fbclose(h), kvx::KF_OK);
  EXPECT_EQ(kvx::testkit::read_bytes(path), kvx::testkit::header({}));
}

TEST_F(RecordFileTest, RecordsAfterTheHeaderWithTheirLinks) {
  // Two empty typed records: each body is the empty descriptor and its NUL.
  const std::string path = dir.path("links.inf");
  int h = 0;
  ASSERT_EQ(kvx::fbopens(h, path, kvx::kModeCreate), kvx::KF_OK);
  ASSERT_EQ(kvx::fbnext(h), kvx::KF_OK);
  // The second call writes the record begun by the first; the close then writes the second record,
  // which is still pending.
  ASSERT_EQ(kvx::fbnext(h), kvx::KF_OK);
  ASSERT_EQ(kvx::fbclose(h), kvx::KF_OK);
  SeqFile want;
  want.raw({0}).raw({0});
  EXPECT_EQ(kvx::testkit::read_bytes(path), want.build());
  EXPECT_EQ(want.build()[8], 165);  // last link: 160 + 4 + 1
}

TEST_F(RecordFileTest, UpdateAppendsAfterTheLastRecord) {
  const std::string path = dir.path("upd.inf");
  SeqFile f = three_records();
  kvx::testkit::write_bytes(path, f.build());
  int h = 0;
  ASSERT_EQ(kvx::fbopens(h, path, kvx::kModeUpdate), kvx::KF_OK);
  // Opening for update stands on the last record, so the next fbnext begins record 4.
  EXPECT_EQ(kvx::fb_current()->record_number, 3);
  ASSERT_EQ(kvx::fbnext(h), kvx::KF_OK);
  ASSERT_EQ(kvx::fbclose(h), kvx::KF_OK);
  // The builder adds the same empty record, one NUL as its body, and works out the count, last
  // offset and link that the library should have written.
  f.raw({0});
  // The new link's word 2 is the length of record 3 (10 + 1 + 1 + 4 bytes).
  EXPECT_EQ(kvx::testkit::read_bytes(path), f.build());
}

TEST_F(RecordFileTest, OtherByteOrderIsReadAndKept) {
  const std::string path = dir.path("big.inf");
  SeqFile f = three_records(true);
  kvx::testkit::write_bytes(path, f.build());
  int h = 0;
  ASSERT_EQ(kvx::fbopens(h, path, kvx::kModeUpdate), kvx::KF_OK);
  const kvx::RecordFile* d = kvx::fb_current();
  EXPECT_TRUE(d->other_order);
  // The descriptor holds the integers in native order although the file stores them the other way
  // round. A missed swap would turn 3 into 0x03000000.
  EXPECT_EQ(d->header.record_count, 3);
  EXPECT_EQ(d->header.last_offset, f.link_offset(3));
  EXPECT_EQ(d->header.first_offset, 160);
  ASSERT_EQ(kvx::fbnext(h), kvx::KF_OK);
  ASSERT_EQ(kvx::fbclose(h), kvx::KF_OK);
  f.raw({0});
  EXPECT_EQ(kvx::testkit::read_bytes(path),
            f.build());  // header integers and links still big-endian
}

TEST_F(RecordFileTest, UpdateKeepsTheHeaderTextAndSetsTheFlagBytes) {
  const std::string path = dir.path("text.inf");
  HeaderFields fields;
  fields.text = "host note";
  // Both values differ from 1, so the write-back of the two flag bytes is visible in the result.
  fields.flag152 = 0;
  fields.flag153 = 7;
  kvx::testkit::write_bytes(path, three_records().build(fields));
  int h = 0;
  ASSERT_EQ(kvx::fbopens(h, path, kvx::kModeUpdate), kvx::KF_OK);
  // No record was begun, so the close rewrites just the header; the text must survive being
  // decoded and encoded again.
  ASSERT_EQ(kvx::fbclose(h), kvx::KF_OK);
  fields.flag152 = 1;
  fields.flag153 = 1;
  EXPECT_EQ(kvx::testkit::read_bytes(path), three_records().build(fields));
}

// The integers at offsets 4 and 20 and the bytes 157 to 159 are never read: an update writes
// them back as they were, in the file's own byte order.
TEST_F(RecordFileTest, UpdateKeepsTheHeaderFieldsItNeverReads) {
  for (bool big : {false, true}) {
    const std::string path = dir.path("unread.inf");
    Bytes bytes = three_records(big).build();
    // Pairs of file offset and value. The bytes 11 22 33 44 at offset 4 read as 0x44332211 in one
    // order and 0x11223344 in the other, and must return to the same places in both.
    const std::uint8_t unread[][2] = {{4, 0x11},  {5, 0x22},  {6, 0x33},  {7, 0x44}, {20, 0x81},
                                      {23, 0x7F}, {157, 'a'}, {158, 'b'}, {159, 'c'}};
    for (const auto& [at, value] : unread) bytes[at] = value;
    kvx::testkit::write_bytes(path, bytes);
    int h = 0;
    ASSERT_EQ(kvx::fbopens(h, path, kvx::kModeUpdate), kvx::KF_OK);
    ASSERT_EQ(kvx::fbclose(h), kvx::KF_OK);
    EXPECT_EQ(kvx::testkit::read_bytes(path), bytes) << "big " << big;
    // The second pass reuses the path and starts again from an empty table.
    kvx::reset_record_files_for_tests();
  }
}

TEST_F(RecordFileTest, ReadModeNeverWritesTheFile) {
  const std::string path = dir.path("ro.inf");
  HeaderFields fields;
  // Any write-back of the header would turn this byte into 1, so equal bytes at the end show that
  // the close wrote nothing.
  fields.flag152 = 0;
  const Bytes bytes = three_records().build(fields);
  kvx::testkit::write_bytes(path, bytes);
  int h = 0;
  ASSERT_EQ(kvx::fbopens(h, path, kvx::kModeRead), kvx::KF_OK);
  // Reading starts before the first record, unlike update, which starts on the last.
  EXPECT_EQ(kvx::fb_current()->record_number, 0);
  ASSERT_EQ(kvx::fbclose(h), kvx::KF_OK);
  EXPECT_EQ(kvx::testkit::read_bytes(path), bytes);
}

TEST_F(RecordFileTest, EmptyFileOpensForUpdateButNotForReading) {
  const std::string path = dir.path("empty.inf");
  kvx::testkit::write_bytes(path, kvx::testkit::header({}));
  int h = 0;
  ASSERT_EQ(kvx::fbopens(h, path, kvx::kModeUpdate), kvx::KF_OK);
  EXPECT_EQ(kvx::fb_current()->record_number, 0);
  ASSERT_EQ(kvx::fbclose(h), kvx::KF_OK);
  // h still holds the handle of the first open, so this call reuses that closed descriptor.
  // Reading needs at least one record and the file has none.
  EXPECT_EQ(kvx::fbopens(h, path, kvx::kModeRead), kvx::KF_READ);
  EXPECT_FALSE(kvx::fbdesc(h)->open);
}

TEST_F(RecordFileTest, NameOf127CharactersOpensAnd128IsRefused) {
  const std::string base = dir.root() + "/";
  // The lengths cover the whole path, directory included. The name passed below is 132 characters
  // long, 127 plus three blanks and two NULs, and is accepted because trimming comes before the
  // length check.
  const std::string ok = base + std::string(127 - base.size(), 'a');
  const std::string too_long = base + std::string(128 - base.size(), 'b');
  int h = 0;
  // A blank-padded field: trailing blanks and NULs are not part of the name.
  EXPECT_EQ(kvx::fbopens(h, ok + std::string("   \0\0", 5), kvx::kModeCreate), kvx::KF_OK);
  EXPECT_EQ(kvx::fbclose(h), kvx::KF_OK);
  EXPECT_TRUE(std::filesystem::exists(ok));
  int h2 = 0;
  EXPECT_EQ(kvx::fbopens(h2, too_long, kvx::kModeCreate), kvx::KF_BADMODE);
  // The name is refused before a free handle is stored back.
  EXPECT_EQ(h2, 0);  // nothing else changes
  EXPECT_FALSE(std::filesystem::exists(too_long));
}

TEST_F(RecordFileTest, Handle17MakesTheBlockOf16) {
  // Handle 17 is slot 0 of the block with base 16; the block for handles 1 to 16 is not created by
  // this lookup.
  ASSERT_NE(kvx::fbdesc(17), nullptr);
  EXPECT_EQ(kvx::fbclose(17), kvx::KF_NOTOPEN);
  // Block 16 is the only one: the free-handle search starts in it.
  EXPECT_EQ(kvx::fbfree(), 17);
}

TEST_F(RecordFileTest, RecordCountOfAHandle) {
  EXPECT_EQ(kvx::fb_record_count(0), 0);   // no descriptor
  EXPECT_EQ(kvx::fb_record_count(-3), 0);  // no descriptor
  // The lookup creates the block, and a fresh descriptor's default header has a count of 0.
  EXPECT_EQ(kvx::fb_record_count(5), 0);   // a descriptor never opened
  const std::string path = dir.path("count.inf");
  kvx::testkit::write_bytes(path, three_records().build());
  int h = 0;
  ASSERT_EQ(kvx::fbopens(h, path, kvx::kModeUpdate), kvx::KF_OK);
  EXPECT_EQ(kvx::fb_record_count(h), 3);
  ASSERT_EQ(kvx::fbnext(h), kvx::KF_OK);
  ASSERT_EQ(kvx::fbclose(h), kvx::KF_OK);
  EXPECT_EQ(kvx::fb_record_count(h), 4);  // the closed file keeps its count
}

TEST_F(RecordFileTest, FreeHandleAfterSixteenOpenFiles) {
  int handles[16];
  for (int i = 0; i < 16; ++i) {
    handles[i] = 0;
    ASSERT_EQ(kvx::fbopens(handles[i], dir.path("f" + std::to_string(i)), kvx::kModeCreate),
              kvx::KF_OK);
    // The search takes the lowest closed slot of the block, so the handles run from 1 to 16 in
    // order.
    EXPECT_EQ(handles[i], i + 1);
  }
  ASSERT_EQ(kvx::fbclose(3), kvx::KF_OK);
  EXPECT_EQ(kvx::fbfree(), 3);
  int again = 0;
  ASSERT_EQ(kvx::fbopens(again, dir.path("again"), kvx::kModeCreate), kvx::KF_OK);
  EXPECT_EQ(again, 3);
  // All sixteen slots are open again, so the search has to add the block with base 16, whose first
  // handle is 17.
  EXPECT_EQ(kvx::fbfree(), 17);
  int h = 0;
  // A start value that is neither result shows that the call really sets the status.
  kvx::Status s = -99;
  kvx::fbfree_f(h, s);
  // The earlier search reserved nothing, so 17 is still free and is found in the block now at the
  // head of the list.
  EXPECT_EQ(h, 17);
  EXPECT_EQ(s, kvx::KF_OK);
}

TEST_F(RecordFileTest, AlreadyOpenHandleIsRefusedAndStaysUsable) {
  const std::string path = dir.path("twice.inf");
  int h = 0;
  ASSERT_EQ(kvx::fbopens(h, path, kvx::kModeCreate), kvx::KF_OK);
  EXPECT_EQ(kvx::fbopens(h, dir.path("other.inf"), kvx::kModeCreate), kvx::KF_ALREADYOPEN);
  // The refusal comes before the file system is touched, so the second name is never created.
  EXPECT_FALSE(std::filesystem::exists(dir.path("other.inf")));
  // The refusal is this file's last failure, reported again by the next record.
  EXPECT_EQ(kvx::fbnext(h), kvx::KF_ALREADYOPEN);
  // The record was begun even though fbnext reported the old failure, and the close writes it: the
  // expected file holds one empty record.
  EXPECT_EQ(kvx::fbclose(h), kvx::KF_OK);
  SeqFile want;
  want.raw({0});
  EXPECT_EQ(kvx::testkit::read_bytes(path), want.build());
}

TEST_F(RecordFileTest, OnlyTheLowByteOfTheModeCounts) {
  int h = 0;
  // 0x102 has the low byte 2, which is kModeCreate; the higher bit is dropped before the mode is
  // stored.
  EXPECT_EQ(kvx::fbopens(h, dir.path("m.inf"), 0x102), kvx::KF_OK);
  EXPECT_EQ(kvx::fb_current()->mode, kvx::kModeCreate);
}

// The failure table of the open and the close.
TEST_F(RecordFileTest, OpenAndCloseFailures) {
  const std::string good = dir.path("good.inf");
  kvx::testkit::write_bytes(good, three_records().build());
  const std::string direct = dir.path("direct.inf");
  HeaderFields df;
  // The header is well formed apart from its kind, so the refusal can come from nothing but the
  // file being direct.
  df.kind = 0;
  kvx::testkit::write_bytes(direct, kvx::testkit::header(df));
  const std::string short_header = dir.path("short.inf");
  Bytes short_bytes = kvx::testkit::header({});
  // One byte short of 160, the smallest possible shortfall of a header.
  short_bytes.pop_back();
  kvx::testkit::write_bytes(short_header, short_bytes);
  const std::string magic = dir.path("magic.inf");
  Bytes bad = three_records().build();
  // A single changed letter must fail in both byte orders, since the magic is tried in each.
  bad[0] = 'k';
  kvx::testkit::write_bytes(magic, bad);
  const std::string last_missing = dir.path("lastmissing.inf");
  HeaderFields lf;
  // The header claims one record whose link would start at 160, which is the end of the file, so
  // reading the link comes up short.
  lf.count = 1;
  kvx::testkit::write_bytes(last_missing, kvx::testkit::header(lf));  // a count, no record
  const std::string negative = dir.path("negative.inf");
  Bytes neg = three_records().build();
  const std::size_t last = static_cast<std::size_t>(three_records().link_offset(3));
  // The two bytes form 0xFFF0, which is -16 as a signed 16-bit length.
  neg[last] = 0xF0;  // last link length -16 (little-endian low byte first)
  neg[last + 1] = 0xFF;
  kvx::testkit::write_bytes(negative, neg);

  // Handle 0 asks for a free handle. In the last case, /dev/full can be opened but fails each
  // write for lack of space, which reaches the failure of writing the new header.
  struct Case {
    const char* what;
    std::string name;
    int handle;
    int mode;
    kvx::Status want;
  } cases[] = {
      {"handle below 1", good, -1, kvx::kModeRead, kvx::KF_BADHANDLE},
      {"mode 0", good, 0, 0, kvx::KF_BADMODE},
      {"mode 4", good, 0, 4, kvx::KF_BADMODE},
      {"direct file for reading", direct, 0, kvx::kModeRead, kvx::KF_BADMODE},
      {"direct file for update", direct, 0, kvx::kModeUpdate, kvx::KF_BADMODE},
      {"missing file for reading", dir.path("none.inf"), 0, kvx::kModeRead, kvx::KF_NOFILE},
      {"missing file for update", dir.path("none.inf"), 0, kvx::kModeUpdate, kvx::KF_NOFILE},
      {"a directory", dir.root(), 0, kvx::kModeRead, kvx::KF_NOFILE},
      {"create in a missing directory", dir.path("no/x.inf"), 0, kvx::kModeCreate, kvx::KF_NOFILE},
      {"header of 159 bytes", short_header, 0, kvx::kModeRead, kvx::KF_READ},
      {"header of 159 bytes, update", short_header, 0, kvx::kModeUpdate, kvx::KF_READ},
      {"last link missing", last_missing, 0, kvx::kModeUpdate, kvx::KF_READ},
      {"last link of negative length", negative, 0, kvx::kModeUpdate, kvx::KF_READ},
      {"bad magic", magic, 0, kvx::kModeRead, kvx::KF_MAGIC},
      {"new header not written", "/dev/full", 0, kvx::kModeCreate, kvx::KF_WRITE},
  };
  // Each failed open must leave its descriptor closed, so the cases can run one after another on
  // the same table.
  for (const Case& c : cases) {
    int h = c.handle;
    EXPECT_EQ(kvx::fbopens(h, c.name, c.mode), c.want) << c.what;
    // A handle below 1 has no descriptor to inspect. Where there is one, it must keep the failure
    // as its status.
    if (h > 0) {
      EXPECT_FALSE(kvx::fbdesc(h)->open) << c.what;
      EXPECT_EQ(kvx::fbdesc(h)->status, c.want) << c.what;
    }
  }
  EXPECT_EQ(kvx::fbclose(0), kvx::KF_BADHANDLE);
  // Handle 5 has a descriptor that was never opened, which is a different failure from handle 0,
  // which has none.
  EXPECT_EQ(kvx::fbclose(5), kvx::KF_NOTOPEN);
  kvx::Status s = 0;
  kvx::fbclose_f(5, s);
  EXPECT_EQ(s, kvx::KF_NOTOPEN);
}

TEST_F(RecordFileTest, CloseAllAtExitMarksFilesOpenForWriting) {
  const std::string created = dir.path("created.inf");
  const std::string updated = dir.path("updated.inf");
  const std::string read = dir.path("read.inf");
  const Bytes original = three_records().build();
  kvx::testkit::write_bytes(updated, original);
  kvx::testkit::write_bytes(read, original);
  // The close-all is started by the end of a process, so the files are opened in a child and
  // examined here after it is gone.
  const pid_t child = kvx::testkit::start_child([&]() -> int {
    int a = 0, b = 0, c = 0;
    bool ok = kvx::fbopens(a, created, kvx::kModeCreate) == kvx::KF_OK &&
              kvx::fbnext(a) == kvx::KF_OK &&  // left pending: written by the close-all
              kvx::fbopens(b, updated, kvx::kModeUpdate) == kvx::KF_OK &&
              kvx::fbopens(c, read, kvx::kModeRead) == kvx::KF_OK;
    // The ordered exit runs the registered close-all. Code 3 separates a failed open in the child
    // from a normal end.
    kvx::exit_process(ok ? 0 : 3);
  });
  ASSERT_EQ(kvx::testkit::wait_child(child), 0);

  HeaderFields marked;
  marked.exit_mark = 1;
  SeqFile one;
  one.raw({0});
  // The record left pending was written and counted, and the exit mark is set in the same header.
  EXPECT_EQ(kvx::testkit::read_bytes(created), one.build(marked));
  EXPECT_EQ(kvx::testkit::read_bytes(updated), three_records().build(marked));
  // The mark is set in memory for this file too, but a file opened for reading gets no header
  // write-back.
  EXPECT_EQ(kvx::testkit::read_bytes(read), original);
}

TEST_F(RecordFileTest, CloseAllEmptiesTheTable) {
  int h = 0;
  ASSERT_EQ(kvx::fbopens(h, dir.path("a.inf"), kvx::kModeCreate), kvx::KF_OK);
  kvx::fbcloseall();
  EXPECT_EQ(kvx::fb_current(), nullptr);
  // Emptying the table makes the numbering start again at 1.
  EXPECT_EQ(kvx::fbfree(), 1);
  // Offset 156 is the exit mark, set because the file was closed by the close-all and not by
  // fbclose directly.
  EXPECT_EQ(kvx::testkit::read_bytes(dir.path("a.inf"))[156], 1);
}

}  // namespace
