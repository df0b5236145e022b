/*
 * Checks reading items from records, beginning and flushing records, and positioning direct files,
 * by comparing return codes, values and whole file images. For reads, a file image is built in
 * memory, written to a scratch directory, opened and fetched, after which the item calls work on
 * the current file without taking a handle. For writes, the tests put buffer, cursor and run
 * fields into the descriptor by hand, let fbnext, fbseek or fbclose flush them, and compare the
 * file with an image built separately. The descriptor table and the current file outlive a single
 * test, so the fixture resets them around each one.
 */
#include "services/files/record_items.h"

#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <string>

#include "services/files/record_file.h"
#include "services/files/record_file_internal.h"
#include "services/files/record_file_test_support.h"
#include "services/files/record_positioning.h"
#include "services/files/typed_records.h"
#include "testkit/scratch_dir.h"

namespace {

using kvx::testkit::Bytes;
using kvx::testkit::HeaderFields;
using kvx::testkit::Items;
using kvx::testkit::SeqFile;

// The item calls name no file, so a file left current by one test would be read by the next.
// Resetting before and after keeps the tests independent of their order.
class ItemTest : public ::testing::Test {
 protected:
  void SetUp() override { kvx::reset_record_files_for_tests(); }
  void TearDown() override { kvx::reset_record_files_for_tests(); }

  // Writes the file and opens it with the record n loaded for item reads.
  int load(const SeqFile& f, std::int32_t n, int mode = kvx::kModeRead) {
    const std::string path = dir.path("items.inf");
    kvx::testkit::write_bytes(path, f.build());
    int h = 0;
    // Fatal gtest assertions need a function returning void, so this helper can only use EXPECT.
    // After a failed open or fetch the calling test still runs on, and its later failures follow
    // from the first one reported here.
    EXPECT_EQ(kvx::fbopens(h, path, mode), kvx::KF_OK);
    EXPECT_EQ(kvx::seq_fetch(h, n), kvx::KF_OK);
    return h;
  }
  // TearDown runs before members are destroyed, so the record files are reset while the directory
  // object still exists.
  kvx::testkit::ScratchDir dir;
};

// Every letter, in both byte orders.
TEST_F(ItemTest, ReadsItemsOfEveryLetter) {
  for (bool big : {false, true}) {
    SeqFile f;
    f.big = big;
    // A run is written as three digits, a letter and a blank, and the items follow in the same
    // order as the runs. The reads below must keep that order too, since each one takes the next
    // item from the cursor.
    f.record("001L 001C 001W 001I 001R 001D 001S 002L ",
             Items{big}.l(7).c('q').w(-2).i(-100000).r(0.25f).d(-1e300).s("hello").l(0).l(1));
    load(f, 1);
    std::int32_t l = -1, i = 0;
    char c = 0;
    std::int16_t w = 0;
    float r = 0;
    double d = 0;
    std::array<char, 7> s{};
    std::array<std::int32_t, 2> ls{};
    EXPECT_EQ(kvx::fbgetl(l), kvx::KF_OK);
    EXPECT_EQ(kvx::fbgetc(c), kvx::KF_OK);
    EXPECT_EQ(kvx::fbgetw(w), kvx::KF_OK);
    EXPECT_EQ(kvx::fbgeti(i), kvx::KF_OK);
    EXPECT_EQ(kvx::fbgetr(r), kvx::KF_OK);
    EXPECT_EQ(kvx::fbgetd(d), kvx::KF_OK);
    EXPECT_EQ(kvx::fbgets(s), kvx::KF_OK);
    EXPECT_EQ(kvx::fbgetln(ls), kvx::KF_OK);
    // The stored logical is 7 and the value read is 1: a nonzero logical is normalised, not passed
    // through. The -1 it started with shows that the read did store something.
    EXPECT_EQ(l, 1) << "big " << big;
    EXPECT_EQ(c, 'q');
    EXPECT_EQ(w, -2);
    EXPECT_EQ(i, -100000);
    EXPECT_EQ(r, 0.25f);
    EXPECT_EQ(d, -1e300);
    // Five characters in a field of seven leave two blanks. The array is not NUL-terminated, hence
    // the explicit size.
    EXPECT_EQ(std::string(s.data(), s.size()), "hello  ");
    EXPECT_EQ(ls[0], 0);
    EXPECT_EQ(ls[1], 1);
    // load opens a file and leaves it open, so the reset lets the second byte order start from a
    // fresh table before items.inf is rewritten.
    kvx::reset_record_files_for_tests();
  }
}

// One array call takes a whole run. The values show up a missing byte swap: 1 would read as 256,
// and -300, which is FED4 in hexadecimal, would read as D4FE.
TEST_F(ItemTest, ReadsRunsAsArrays) {
  for (bool big : {false, true}) {
    SeqFile f;
    f.big = big;
    f.record("002W 003I 002R 002D 004C ", Items{big}
                                              .w(1)
                                              .w(-300)
                                              .i(5)
                                              .i(6)
                                              .i(-7)
                                              .r(1.5f)
                                              .r(FLT_MAX)
                                              .d(2.5)
                                              .d(DBL_MAX)
                                              .c('a')
                                              .c('b')
                                              .c('c')
                                              .c('d'));
    load(f, 1);
    std::array<std::int16_t, 2> w{};
    std::array<std::int32_t, 3> i{};
    std::array<float, 2> r{};
    std::array<double, 2> d{};
    std::array<char, 4> c{};
    EXPECT_EQ(kvx::fbgetwn(w), kvx::KF_OK);
    EXPECT_EQ(kvx::fbgetin(i), kvx::KF_OK);
    EXPECT_EQ(kvx::fbgetrn(r), kvx::KF_OK);
    EXPECT_EQ(kvx::fbgetdn(d), kvx::KF_OK);
    EXPECT_EQ(kvx::fbgetcn(c), kvx::KF_OK);
    EXPECT_EQ(w, (std::array<std::int16_t, 2>{1, -300}));
    EXPECT_EQ(i, (std::array<std::int32_t, 3>{5, 6, -7}));
    EXPECT_EQ(r, (std::array<float, 2>{1.5f, FLT_MAX}));
    EXPECT_EQ(d, (std::array<double, 2>{2.5, DBL_MAX}));
    EXPECT_EQ(std::string(c.data(), 4), "abcd");
    kvx::reset_record_files_for_tests();
  }
}

TEST_F(ItemTest, ThirdRealOfARunOfTwoIsATypeMismatch) {
  SeqFile f;
  f.record("002R 001I ", Items{}.r(1).r(2).i(3));
  load(f, 1);
  float r = 0;
  EXPECT_EQ(kvx::fbgetr(r), kvx::KF_OK);
  EXPECT_EQ(kvx::fbgetr(r), kvx::KF_OK);
  EXPECT_EQ(r, 2);
  EXPECT_EQ(kvx::fbgetr(r), kvx::KF_MISMATCH);
  EXPECT_EQ(r, 2);  // unchanged
  std::int32_t i = 0;
  EXPECT_EQ(kvx::fbgeti(i), kvx::KF_OK);  // the I run was taken by the failed read
  EXPECT_EQ(i, 3);
}

TEST_F(ItemTest, ArrayLongerThanTheRunReadsNothing) {
  SeqFile f;
  f.record("002R 001R ", Items{}.r(1).r(2).r(3));
  load(f, 1);
  std::array<float, 3> three{9, 9, 9};
  // Three reals are stored in a row, but as runs of 2 and 1, and an array read does not join
  // neighbouring runs. The read of two below still gets 1 and 2, so the refusal moved neither the
  // cursor nor the run count.
  EXPECT_EQ(kvx::fbgetrn(three), kvx::KF_MISMATCH);
  EXPECT_EQ(three, (std::array<float, 3>{9, 9, 9}));
  std::array<float, 2> two{};
  EXPECT_EQ(kvx::fbgetrn(two), kvx::KF_OK);
  EXPECT_EQ(two, (std::array<float, 2>{1, 2}));
}

TEST_F(ItemTest, CountedStringLongerThanTheFieldKeepsItsStart) {
  SeqFile f;
  f.record("001S 001C ", Items{}.s("0123456789").c('z'));
  load(f, 1);
  std::array<char, 6> field{};
  // KF_SMALL reports a shortened string, not a failed read: 6 of the 10 characters are delivered
  // and the item counts as consumed.
  EXPECT_EQ(kvx::fbgets(field), kvx::KF_SMALL);
  EXPECT_EQ(std::string(field.data(), 6), "012345");
  char c = 0;
  EXPECT_EQ(kvx::fbgetc(c), kvx::KF_OK);  // the next item starts after the 10 characters
  EXPECT_EQ(c, 'z');
}

TEST_F(ItemTest, ShortCountedStringIsBlankPadded) {
  SeqFile f;
  f.record("001S ", Items{}.s("abc"));
  load(f, 1);
  std::array<char, 8> field{};
  // The marker shows that the trailing blanks come from the read and not from the initial
  // contents.
  field.fill('#');
  EXPECT_EQ(kvx::fbgets(field), kvx::KF_OK);
  EXPECT_EQ(std::string(field.data(), 8), "abc     ");
}

TEST_F(ItemTest, UntypedRecordEndsAtItsLength) {
  SeqFile f;
  // Without a descriptor there are no letters to check, so only the body length limits the reads:
  // 8 bytes hold two integers, and a third would need bytes 9 to 12.
  f.typed = false;
  f.raw(Items{}.i(11).i(22).bytes);
  load(f, 1);
  std::int32_t a = 0, b = 0, c = 5;
  EXPECT_EQ(kvx::fbgeti(a), kvx::KF_OK);
  EXPECT_EQ(kvx::fbgeti(b), kvx::KF_OK);
  EXPECT_EQ(kvx::fbgeti(c), kvx::KF_PASTEND);
  EXPECT_EQ(a, 11);
  EXPECT_EQ(b, 22);
  EXPECT_EQ(c, 5);
}

TEST_F(ItemTest, NoRunLeftIsPastTheEnd) {
  SeqFile f;
  f.record("001I ", Items{}.i(1));
  load(f, 1);
  std::int32_t i = 0;
  EXPECT_EQ(kvx::fbgeti(i), kvx::KF_OK);
  // A descriptor with no run left gives KF_PASTEND, whereas a further run with another letter
  // gives KF_MISMATCH.
  EXPECT_EQ(kvx::fbgeti(i), kvx::KF_PASTEND);
}

// Record content is outside input: a descriptor that promises more than the body holds.
TEST_F(ItemTest, DescriptorPromisingMoreIntegersThanStored) {
  SeqFile f;
  f.record("003I ", Items{}.i(1).i(2));
  load(f, 1);
  std::array<std::int32_t, 3> three{7, 7, 7};
  // The descriptor allows three integers, 12 bytes, but the body holds 8. The whole array is
  // refused before anything is stored, so the two integers present can still be read afterwards.
  EXPECT_EQ(kvx::fbgetin(three), kvx::KF_PASTEND);
  EXPECT_EQ(three, (std::array<std::int32_t, 3>{7, 7, 7}));
  std::array<std::int32_t, 2> two{};
  EXPECT_EQ(kvx::fbgetin(two), kvx::KF_OK);
  std::int32_t third = 7;
  // The run still promises one more item here, so it is the end of the body that stops this read.
  EXPECT_EQ(kvx::fbgeti(third), kvx::KF_PASTEND);
  EXPECT_EQ(third, 7);
}

TEST_F(ItemTest, CountedStringPastTheBody) {
  struct Case {
    const char* what;
    Items items;
  } cases[] = {
      {"length byte 200, 3 characters stored", Items{}.i(1).s("abc", 200)},
      {"length byte missing", Items{}.i(1)},
  };
  // Both string calls are tried on the same damaged item, and each must leave its destination
  // untouched. The integer in front shows that the intact part of the record stays readable.
  for (const Case& c : cases) {
    SeqFile f;
    f.record("001I 001S ", c.items);
    load(f, 1);
    std::int32_t i = 0;
    std::array<char, 4> field{'#', '#', '#', '#'};
    std::string text = "unchanged";
    EXPECT_EQ(kvx::fbgeti(i), kvx::KF_OK) << c.what;
    EXPECT_EQ(kvx::fbgets(field), kvx::KF_PASTEND) << c.what;
    EXPECT_EQ(kvx::fb_get_counted(text), kvx::KF_PASTEND) << c.what;
    EXPECT_EQ(std::string(field.data(), 4), "####") << c.what;
    EXPECT_EQ(text, "unchanged") << c.what;
    kvx::reset_record_files_for_tests();
  }
}

TEST_F(ItemTest, BeforeTheFirstRecordOnly128BytesAreThere) {
  SeqFile f;
  f.record("001I ", Items{}.i(1));
  kvx::testkit::write_bytes(dir.path("zero.inf"), f.build());
  int h = 0;
  ASSERT_EQ(kvx::fbopens(h, dir.path("zero.inf"), kvx::kModeRead), kvx::KF_OK);
  // No record is fetched after the open, so the reads start at cursor 0 of the buffer the open
  // filled with zeros. 32 integers of 4 bytes use up the 128 bytes, and one more is past the end.
  std::array<std::int32_t, 32> all{};
  EXPECT_EQ(kvx::fbgetin(all), kvx::KF_OK);
  std::int32_t more = 0;
  EXPECT_EQ(kvx::fbgeti(more), kvx::KF_PASTEND);
}

TEST_F(ItemTest, ItemReadWithoutAnOpenFile) {
  std::int32_t i = 0;
  EXPECT_EQ(kvx::fbgeti(i), kvx::KF_NOTOPEN);
  int h = 0;
  ASSERT_EQ(kvx::fbopens(h, dir.path("c.inf"), kvx::kModeCreate), kvx::KF_OK);
  ASSERT_EQ(kvx::fbclose(h), kvx::KF_OK);
  // The handle was valid and its file was current until the close; a closed file answers like one
  // that was never opened.
  EXPECT_EQ(kvx::fbgeti(i), kvx::KF_NOTOPEN);
}

TEST_F(ItemTest, FailedItemReadIsReportedAgainByTheNextRecord) {
  SeqFile f;
  f.record("001I ", Items{}.i(1));
  const int h = load(f, 1, kvx::kModeUpdate);
  float r = 0;
  kvx::Status carried = kvx::KF_OK;
  kvx::fb_combine(carried, kvx::fbgetr(r));
  EXPECT_EQ(carried, kvx::KF_MISMATCH);
  // fbnext returns the file's status as its last step, after the new record has been begun. The
  // code is therefore the old mismatch, not a failure to begin the record.
  EXPECT_EQ(kvx::fbnext(h), kvx::KF_MISMATCH);
  EXPECT_EQ(kvx::fbclose(h), kvx::KF_OK);
  // A typed record without items still has a body: the flush adds the NUL that ends the empty
  // descriptor, which makes one byte.
  f.raw({0});  // the record was begun all the same
  EXPECT_EQ(kvx::testkit::read_bytes(dir.path("items.inf")), f.build());
}

TEST_F(ItemTest, NextRecordAppendsWhateverRecordWasReadBefore) {
  SeqFile f;
  f.record("001I ", Items{}.i(1)).record("001I ", Items{}.i(2)).record("001I ", Items{}.i(3));
  // Record 1 is loaded, but fbnext places the file from the header's last offset and record count.
  // With three records stored, the new one is number 4 and goes after the third.
  const int h = load(f, 1, kvx::kModeUpdate);
  ASSERT_EQ(kvx::fbnext(h), kvx::KF_OK);
  EXPECT_EQ(kvx::fb_current()->record_number, 4);
  ASSERT_EQ(kvx::fbclose(h), kvx::KF_OK);
  f.raw({0});
  EXPECT_EQ(kvx::testkit::read_bytes(dir.path("items.inf")), f.build());
}

TEST_F(ItemTest, PositioningFailures) {
  SeqFile f;
  f.record("001I ", Items{}.i(1));
  const std::string path = dir.path("ro.inf");
  kvx::testkit::write_bytes(path, f.build());
  int h = 0;
  ASSERT_EQ(kvx::fbopens(h, path, kvx::kModeRead), kvx::KF_OK);
  EXPECT_EQ(kvx::fbnext(-5), kvx::KF_BADHANDLE);
  // Handle 9 lies within the table but has no open file, while -5 is no handle at all; the two
  // give different codes.
  EXPECT_EQ(kvx::fbnext(9), kvx::KF_NOTOPEN);
  EXPECT_EQ(kvx::fbnext(h), kvx::KF_BADMODE);
  EXPECT_EQ(kvx::fbseek(h, 1), kvx::KF_BADMODE);
  int w = 0;
  ASSERT_EQ(kvx::fbopens(w, dir.path("w.inf"), kvx::kModeCreate), kvx::KF_OK);
  // This file is writable, so the refusal comes from its kind, unlike the one above, where the
  // read mode is checked first.
  EXPECT_EQ(kvx::fbseek(w, 1), kvx::KF_BADMODE);  // a sequential file
  EXPECT_EQ(kvx::fbseek(-1, 1), kvx::KF_BADHANDLE);
}

// What the item writers of the direct kind leave for the flush: an open run in the descriptor
// fields, data in the record buffer up to the cursor.
struct OpenRun {
  char letter;
  std::int32_t count;
  // Serves as both the buffer size and the cursor, so the flush, which takes the smaller of the
  // two, writes exactly this many bytes. It is not checked against count and letter.
  std::size_t bytes;
};
kvx::RecordFile& begin_with_run(int h, const OpenRun& run) {
  // Must come before the assignments below: fbnext clears the descriptor and resets the cursor and
  // the run, and would wipe out what was set earlier.
  EXPECT_EQ(kvx::fbnext(h), kvx::KF_OK);
  kvx::RecordFile& d = *kvx::fb_current();
  d.buffer.assign(run.bytes, 0x5A);
  d.cursor = run.bytes;
  d.run_letter = run.letter;
  d.run_count = run.count;
  return d;
}

TEST_F(ItemTest, FlushSplitsRunsOfMoreThan999Items) {
  const std::string path = dir.path("split.inf");
  int h = 0;
  ASSERT_EQ(kvx::fbopens(h, path, kvx::kModeCreate), kvx::KF_OK);
  // 1500 reals of 4 bytes make 6000 bytes. A run count has three digits, so the flush writes 999
  // and then the remaining 501, while the data stays in one piece.
  begin_with_run(h, {'R', 1500, 6000});
  ASSERT_EQ(kvx::fbclose(h), kvx::KF_OK);
  SeqFile want;
  Items items;
  items.bytes.assign(6000, 0x5A);
  want.record("999R 501R ", items);
  EXPECT_EQ(kvx::testkit::read_bytes(path), want.build());
}

TEST_F(ItemTest, FlushRefusesWhatTheFormatCannotHold) {
  struct Case {
    const char* what;
    std::string descriptor;
    OpenRun run;
    kvx::Status want;
  } cases[] = {
      {"descriptor full", std::string(60, '-'), {'I', 1, 4}, kvx::KF_SYNTAX},
      {"split run does not fit", std::string(55, '-'), {'C', 1000, 1000}, kvx::KF_SYNTAX},
      {"body above 32767 bytes", "", {'C', 999, 32766}, kvx::KF_SMALL},
  };
  // Each run adds 5 characters to the descriptor. 60 + 5 is refused, and so is 55 + 10, because
  // 1000 items need two runs. In the last case 32766 data bytes, 5 for the run and 1 for the NUL
  // make 32772, above 32767.
  for (const Case& c : cases) {
    const std::string path = dir.path("refused.inf");
    int h = 0;
    ASSERT_EQ(kvx::fbopens(h, path, kvx::kModeCreate), kvx::KF_OK);
    kvx::RecordFile& d = begin_with_run(h, c.run);
    // Set after fbnext, which empties the descriptor of a sequential file.
    d.descriptor = c.descriptor;
    EXPECT_EQ(kvx::fbclose(h), c.want) << c.what;
    // The failed close has still closed the file, so closing again finds nothing to do and reports
    // no error.
    EXPECT_EQ(kvx::fbclose(h), kvx::KF_OK) << c.what;
    // The flush checks its limits before it writes or raises the record count, so the file remains
    // a header without records.
    EXPECT_EQ(kvx::testkit::read_bytes(path), kvx::testkit::header({})) << c.what;
  }
  // 32767 bytes exactly is a record.
  int h = 0;
  ASSERT_EQ(kvx::fbopens(h, dir.path("full.inf"), kvx::kModeCreate), kvx::KF_OK);
  // The 6 bytes are "999C " and its NUL, which bring the body to exactly 32767.
  begin_with_run(h, {'C', 999, 32767 - 6});
  EXPECT_EQ(kvx::fbclose(h), kvx::KF_OK);
}

// The direct kind's open, played by the test through the descriptor hooks: a typed file of the
// layout "3R" (record length 12) holding `count` records, opened for update.
class DirectHookTest : public ItemTest {
 protected:
  static constexpr std::int32_t kFirst = 160 + 6;  // header, "003R " and its NUL
  static Bytes file_bytes(std::int32_t count, const std::vector<Bytes>& records) {
    HeaderFields hf;
    hf.kind = 0;
    hf.first = kFirst;
    hf.count = count;
    // In a direct file this is the offset just past the last record, not the start of that record:
    // 166 + 128 + 24 = 318 for two records. write_direct moves it on by 12 for each record it
    // appends.
    hf.last = kFirst + 128 + 12 * count;
    Bytes b = kvx::testkit::header(hf);
    kvx::testkit::put_text(b, "003R ");
    b.push_back(0);
    b.insert(b.end(), 128, 0);
    for (const Bytes& r : records) b.insert(b.end(), r.begin(), r.end());
    return b;
  }
  static Bytes record3(float x, float y, float z) { return Items{}.r(x).r(y).r(z).bytes; }
  int open_direct(const std::string& path) {
    int h = kvx::fbfree();
    kvx::RecordFile& d = *kvx::fb_select(h);
    EXPECT_TRUE(d.stream.open(path, kvx::RecordStream::How::update));
    EXPECT_EQ(kvx::fbreadhead(d), kvx::KF_OK);
    d.mode = kvx::kModeUpdate;
    d.descriptor = "003R ";
    d.record_length = 12;
    // The buffer has to hold the 128-byte block as well as a 12-byte record, since write_direct
    // refuses a buffer smaller than what it is to write.
    d.buffer.assign(128, 0);
    d.template_record = record3(FLT_MAX, FLT_MAX, FLT_MAX);
    // Record number and link offset must agree: the offset is where record_number + 1 begins.
    // fbseek relies on this and places the file only if record_number is not n - 1. With two
    // records the pair is 2 and 318, where record 3 goes.
    d.record_number = d.header.record_count;
    d.link_offset = kFirst + 128 + 12 * d.header.record_count;
    d.stream.seek(d.link_offset);
    d.state = kvx::FileState::after_seek;
    d.status = kvx::KF_OK;
    d.open = true;
    return h;
  }
};

TEST_F(DirectHookTest, SeekBeyondTheEndWritesTemplateRecords) {
  const std::string path = dir.path("tiles.dat");
  kvx::testkit::write_bytes(path, file_bytes(2, {record3(1, 2, 3), record3(4, 5, 6)}));
  const int h = open_direct(path);
  // Two records exist, so fbseek writes numbers 3 and 4 from the template, raising the count to 4,
  // and leaves 5 pending with the template in the buffer. The close then writes 5, which gives the
  // three template records expected below.
  ASSERT_EQ(kvx::fbseek(h, 5), kvx::KF_OK);
  EXPECT_EQ(kvx::fb_current()->record_number, 5);
  EXPECT_EQ(kvx::fb_current()->header.record_count, 4);  // records 3 and 4 written, 5 pending
  ASSERT_EQ(kvx::fbclose(h), kvx::KF_OK);
  const Bytes t = record3(FLT_MAX, FLT_MAX, FLT_MAX);
  EXPECT_EQ(kvx::testkit::read_bytes(path),
            file_bytes(5, {record3(1, 2, 3), record3(4, 5, 6), t, t, t}));
}

TEST_F(DirectHookTest, SeekInsideRewritesARecordAndReadsItsBlock) {
  const std::string path = dir.path("tiles.dat");
  kvx::testkit::write_bytes(path, file_bytes(2, {record3(1, 2, 3), record3(4, 5, 6)}));
  const int h = open_direct(path);
  ASSERT_EQ(kvx::fbseek(h, 1), kvx::KF_OK);
  // Offset 4 is the second real. The buffer was filled from the template and not from the stored
  // record, so the old 1 and 3 are lost and FLT_MAX takes their place.
  kvx::store_item<float>(kvx::fb_current()->buffer.data() + 4, 9.0f, false);
  ASSERT_EQ(kvx::fbseek(h, 0), kvx::KF_OK);  // writes record 1, begins the block
  kvx::fb_current()->buffer[0] = 0xEE;
  // fbseek flushes the pending record before it looks at n, so the block reaches the file although
  // the call fails. Nothing is pending afterwards.
  EXPECT_EQ(kvx::fbseek(h, -1), kvx::KF_EOF);  // the block is written first
  ASSERT_EQ(kvx::fbclose(h), kvx::KF_OK);
  // The block, too, starts from the template record.
  Bytes want = file_bytes(2, {record3(FLT_MAX, 9, FLT_MAX), record3(4, 5, 6)});
  const Bytes t = record3(FLT_MAX, FLT_MAX, FLT_MAX);
  // The template covers only the first 12 bytes of the block; the other 116 keep the zeros the
  // buffer started with. The changed first byte is put on top afterwards, as in the test's own
  // order.
  std::copy(t.begin(), t.end(), want.begin() + kFirst);
  want[kFirst] = 0xEE;
  EXPECT_EQ(kvx::testkit::read_bytes(path), want);
}

}  // namespace

namespace {

TEST_F(ItemTest, WriteFailuresOfThePendingRecord) {
  const std::string path = dir.path("w.inf");
  int h = 0;
  ASSERT_EQ(kvx::fbopens(h, path, kvx::kModeCreate), kvx::KF_OK);
  kvx::RecordFile& d = *kvx::fb_current();
  // A disk that is full: the record cannot be written.
  ASSERT_TRUE(d.stream.open("/dev/full", kvx::RecordStream::How::update));
  // The first fbnext succeeds even on a full device because it only begins a record. The second
  // has to flush that record and meets the write error.
  ASSERT_EQ(kvx::fbnext(h), kvx::KF_OK);
  EXPECT_EQ(kvx::fbnext(h), kvx::KF_WRITE);
  // The count rises only after a complete write, so the failed record is not counted.
  EXPECT_EQ(d.header.record_count, 0);
  EXPECT_EQ(kvx::fbclose(h), kvx::KF_WRITE);  // nor the header
  EXPECT_FALSE(d.open);
}

TEST_F(ItemTest, LastLinkMissingWhenMovingToTheEnd) {
  SeqFile f;
  f.record("001I ", Items{}.i(1));
  const int h = load(f, 1, kvx::kModeUpdate);
  // Only the header in memory is changed. fbnext reads the last record's link to find where to
  // append, and at 4000, beyond the end of this small file, there is no link to read.
  kvx::fb_current()->header.last_offset = 4000;  // the file was cut short by someone else
  EXPECT_EQ(kvx::fbnext(h), kvx::KF_READ);
}

}  // namespace
