/*
 * Checks the typed sequential record functions byte for byte against file images put together by
 * SeqFile. A typical test builds an image, writes it to the scratch path, opens it, makes its seq_
 * calls and, where the file may change, closes it and compares the bytes on disk with an expected
 * image. The open files and the current file are shared state behind free functions, so the
 * fixture resets them around each test, and loops that reopen the path reset them between passes.
 * The numbers count a record as a link of four bytes and a body, which in a typed file is a
 * descriptor, a NUL and the items.
 */
#include "services/files/typed_records.h"

#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <string>

#include "services/files/record_file.h"
#include "services/files/record_file_internal.h"
#include "services/files/record_file_test_support.h"
#include "services/files/record_items.h"
#include "testkit/scratch_dir.h"

namespace {

using kvx::testkit::Bytes;
using kvx::testkit::Items;
using kvx::testkit::SeqFile;

class SeqTest : public ::testing::Test {
 protected:
  // Handles and the current file outlive a test object, so they are cleared on both sides: a test
  // that stops at a failed ASSERT leaves nothing open for the next one.
  void SetUp() override { kvx::reset_record_files_for_tests(); }
  void TearDown() override { kvx::reset_record_files_for_tests(); }

  // Must stay declared before path, whose initialiser calls it.
  kvx::testkit::ScratchDir dir_;
  std::string path = dir_.path("zone.inf");
  // Writes the file and opens it.
  int open(const SeqFile& f, int mode) {
    // The image is written anew on each call, so a test that loops over cases starts each pass
    // from the same bytes.
    kvx::testkit::write_bytes(path, f.build());
    int h = 0;
    EXPECT_EQ(kvx::fbopens(h, path, mode), kvx::KF_OK);
    return h;
  }
  // Gives an empty little-endian file. A big-endian one has to come from open() with an image
  // whose big flag is set.
  int create() {
    int h = 0;
    EXPECT_EQ(kvx::fbopens(h, path, kvx::kModeCreate), kvx::KF_OK);
    return h;
  }
};

// A zone text record: status, key, and a value written with a room of `room` characters.
Items zone_text(const std::string& key, const std::string& value, std::size_t room) {
  Items it;
  it.c(' ').c(key[0]).c(key[1]);
  // The room must be at least the length of the value, because the subtraction is unsigned. For
  // "project" in a room of 80, 73 bytes of '\1' follow the text, the count says 7, and the string
  // takes 81 bytes with its count byte.
  std::string stored = value + std::string(room - value.size(), '\1');
  return it.s(stored, static_cast<int>(value.size()));
}
// The sizes other tests rely on: each descriptor has 15 characters, 16 bytes with its NUL, and
// each record starts with three characters. The bodies are therefore 16 + 3 + 4 = 23, 16 + 3 + 81
// = 100 and 23 bytes long.
SeqFile three_zone_records() {
  SeqFile f;
  f.record("001C 002C 001I ", Items{}.c(' ').c('C').c('N').i(4));
  f.record("001C 002C 001S ", zone_text("PJ", "project", 80));
  f.record("001C 002C 001R ", Items{}.c(' ').c('E').c('C').r(2.5f));
  return f;
}

// Each accepted token becomes three digits, a letter and a space. When a token is refused, the
// output keeps the tokens before it: "2I 12" leaves "002I ", and a thirteenth token leaves the
// first twelve, 60 characters.
TEST(SeqLayout, Normalises) {
  struct Case {
    const char* layout;
    const char* want;
    kvx::Status status;
  } cases[] = {
      {"2I,7R", "002I 007R ", kvx::KF_OK},
      {"002I 007R", "002I 007R ", kvx::KF_OK},
      {"2I 7R", "002I 007R ", kvx::KF_OK},
      {"2I,,7R", "002I 007R ", kvx::KF_OK},
      {"001C 002C 001S", "001C 002C 001S ", kvx::KF_OK},
      {"R", "001R ", kvx::KF_OK},           // no number counts as 1
      {"0D", "001D ", kvx::KF_OK},          // neither does 0
      {"3xW", "003W ", kvx::KF_OK},         // the first item letter of the token
      {"2I 2I", "002I 002I ", kvx::KF_OK},  // tokens are never merged
      {"999L", "999L ", kvx::KF_OK},
      {"1000R", "", kvx::KF_SYNTAX},       // a run count has three digits
      {"2I 12", "002I ", kvx::KF_SYNTAX},  // a token without a letter
      {"1I 1I 1I 1I 1I 1I 1I 1I 1I 1I 1I 1I",
       "001I 001I 001I 001I 001I 001I 001I 001I "
       "001I 001I 001I 001I ",
       kvx::KF_OK},
      {"1I 1I 1I 1I 1I 1I 1I 1I 1I 1I 1I 1I 1I",
       "001I 001I 001I 001I 001I 001I 001I 001I "
       "001I 001I 001I 001I ",
       kvx::KF_SMALL},
  };
  for (const Case& c : cases) {
    // A fresh string for each case, so that the empty result expected for "1000R" cannot be hidden
    // by text of the case before.
    std::string out;
    EXPECT_EQ(kvx::seq_layout(c.layout, out), c.status) << c.layout;
    EXPECT_EQ(out, c.want) << c.layout;
  }
}

TEST_F(SeqTest, WritesItemsOfEveryLetterInBothByteOrders) {
  for (bool big : {false, true}) {
    int h;
    SeqFile want;
    want.big = big;
    // Appended records take the byte order of the file they go into, so the big-endian pass must
    // open an existing file instead of creating one.
    if (big) {
      h = open(want, kvx::kModeUpdate);  // an empty big-endian file
    } else {
      h = create();
    }
    std::int32_t n = 0;
    // An L item keeps only the lowest bit of its value: 3 is stored as 1 and the closing 2 as 0,
    // which a test for nonzero would have stored as 1.
    ASSERT_EQ(kvx::seq_write(h, n, "1L,1C,1W,1I,1R,1D,1S,1L",
                             {std::int32_t{3}, 'x', std::int16_t{-2}, std::int32_t{70000}, 1.25f,
                              -0.5, std::string_view("hi"), std::int32_t{2}}),
              kvx::KF_OK);
    EXPECT_EQ(n, 1);
    // The record number is passed by reference and came back as 1. Without the assignment in the
    // argument this call would rewrite record 1 instead of appending record 2.
    ASSERT_EQ(kvx::seq_write(h, n = 0, "2I", {std::int32_t{-1}, std::int32_t{1}}), kvx::KF_OK);
    EXPECT_EQ(n, 2);
    ASSERT_EQ(kvx::fbclose(h), kvx::KF_OK);
    want.record("001L 001C 001W 001I 001R 001D 001S 001L ",
                Items{big}.l(1).c('x').w(-2).i(70000).r(1.25f).d(-0.5).s("hi").l(0));
    want.record("002I ", Items{big}.i(-1).i(1));
    EXPECT_EQ(kvx::testkit::read_bytes(path), want.build()) << "big " << big;
    kvx::reset_record_files_for_tests();
  }
}

TEST_F(SeqTest, ReadsRecordsOfEveryLetterInBothByteOrders) {
  for (bool big : {false, true}) {
    SeqFile f;
    f.big = big;
    // A first record of another layout makes the read of record 2 step over a link, which is also
    // stored in the byte order under test.
    f.record("001I ", Items{big}.i(9));
    f.record("001L 001C 001W 001I 001R 001D 001S ",
             Items{big}.l(5).c('y').w(300).i(-7).r(-1.5f).d(1e-300).s("text"));
    const int h = open(f, kvx::kModeRead);
    std::int32_t l = 0, i = 0;
    char c = 0;
    std::int16_t w = 0;
    float r = 0;
    double d = 0;
    std::string s;
    // The stored L value 5 is read as 1: reading reduces an L item to its lowest bit just as
    // writing does.
    ASSERT_EQ(kvx::seq_read(h, 2, "1L 1C 1W 1I 1R 1D 1S", {&l, &c, &w, &i, &r, &d, &s}),
              kvx::KF_OK);
    EXPECT_EQ(l, 1);
    EXPECT_EQ(c, 'y');
    EXPECT_EQ(w, 300);
    EXPECT_EQ(i, -7);
    EXPECT_EQ(r, -1.5f);
    EXPECT_EQ(d, 1e-300);
    EXPECT_EQ(s, "text");
    // A successful read leaves the position behind the record it read, here 3 in a file of two
    // records. The next read goes back to record 1, so records can be read in any order.
    EXPECT_EQ(kvx::fb_current()->record_number, 3);
    ASSERT_EQ(kvx::seq_read(h, 1, "1I", {&i}), kvx::KF_OK);
    EXPECT_EQ(i, 9);
    kvx::reset_record_files_for_tests();
  }
}

TEST_F(SeqTest, LayoutIsComparedInItsNormalForm) {
  SeqFile f;
  f.record("002I 007R ", Items{}.i(1).i(2).r(1).r(2).r(3).r(4).r(5).r(6).r(7));
  const int h = open(f, kvx::kModeRead);
  // A reference stands for one element, not for one run, so "2I,7R" needs nine of them.
  std::array<std::int32_t, 2> i{};
  std::array<float, 7> r{};
  const std::vector<kvx::SeqRef> refs = {&i[0], &i[1], &r[0], &r[1], &r[2],
                                         &r[3], &r[4], &r[5], &r[6]};
  for (const char* layout : {"2I,7R", "002I 007R", "2I 7R"}) {
    EXPECT_EQ(kvx::seq_read(h, 1, layout, refs), kvx::KF_OK) << layout;
    EXPECT_EQ(r[6], 7);
  }
  // A layout that differs from the stored descriptor is refused before anything is stored, which
  // the untouched zero shows.
  std::int32_t one = 0;
  EXPECT_EQ(kvx::seq_read(h, 1, "1I", {&one}), kvx::KF_SYNTAX);
  EXPECT_EQ(one, 0);
  // References that do not match the layout: nothing is read.
  float wrong = 0;
  // The layout agrees with the record this time, so the two references for nine items give
  // KF_MISMATCH and not KF_SYNTAX.
  EXPECT_EQ(kvx::seq_read(h, 1, "2I,7R", {&one, &wrong}), kvx::KF_MISMATCH);
}

TEST_F(SeqTest, RewriteKeepsTheRecordLength) {
  SeqFile f = three_zone_records();
  const int h = open(f, kvx::kModeUpdate);
  // A nonzero number selects an existing record to rewrite and comes back unchanged; zero would
  // append.
  std::int32_t n = 2;
  ASSERT_EQ(kvx::seq_write(h, n, "001C 002C 001S", {' ', 'P', 'J', std::string_view("new value!")}),
            kvx::KF_OK);
  EXPECT_EQ(n, 2);
  // A rewrite must leave the header alone: still three records, with the last offset at the link
  // of record 3.
  EXPECT_EQ(kvx::fb_current()->header.record_count, 3);
  EXPECT_EQ(kvx::fb_current()->header.last_offset, f.link_offset(3));
  char st = 0, k1 = 0, k2 = 0;
  std::string value;
  ASSERT_EQ(kvx::seq_read(h, 2, "001C 002C 001S", {&st, &k1, &k2, &value}), kvx::KF_OK);
  EXPECT_EQ(value, "new value!");
  ASSERT_EQ(kvx::fbclose(h), kvx::KF_OK);
  const Bytes bytes = kvx::testkit::read_bytes(path);
  const Bytes original = f.build();
  ASSERT_EQ(bytes.size(), original.size());
  // Everything up to the rewritten items is as before, then the new items and a zero byte;
  // the rest of the room is not significant; record 3 follows unchanged.
  const auto items = static_cast<long>(f.link_offset(2)) + 4 + 16;
  // The offset skips the four link bytes of record 2 and the 16 bytes of its descriptor with NUL.
  // The kept prefix therefore proves that the link still states the old body length, without which
  // record 3 could not be found.
  Bytes want(original.begin(), original.begin() + items);
  Items it;
  // Three characters, a count byte, ten characters and the zero byte make 15 of the 84 data bytes.
  // Only these are compared.
  it.c(' ').c('P').c('J').s("new value!").c('\0');
  want.insert(want.end(), it.bytes.begin(), it.bytes.end());
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + static_cast<long>(want.size())), want);
  const auto third = static_cast<long>(f.link_offset(3));
  EXPECT_EQ(Bytes(bytes.begin() + third, bytes.end()),
            Bytes(original.begin() + third, original.end()));
}

TEST_F(SeqTest, RewriteFailuresLeaveTheFileUnchanged) {
  SeqFile f = three_zone_records();
  const Bytes original = f.build();
  // With its count byte this string needs 82 bytes, one more than the 81 that record 2 has left
  // behind its three characters.
  static const std::string too_long(81, 'v');
  // The first case fails on the descriptor: four items make 20 characters and a NUL, 21 bytes
  // where record 1 has 16. The last shows that a number past the end is an error, not a request to
  // append.
  struct Case {
    const char* what;
    std::int32_t n;
    const char* layout;
    std::vector<kvx::SeqValue> values;
    kvx::Status want;
  } cases[] = {
      {"descriptor of another length",
       1,
       "001C 002C 001I 001I",
       {' ', 'C', 'N', std::int32_t{1}, std::int32_t{2}},
       kvx::KF_MISMATCH},
      {"more data than the room",
       2,
       "001C 002C 001S",
       {' ', 'P', 'J', std::string_view(too_long)},
       kvx::KF_SMALL},
      {"record 4 of 3", 4, "001C 002C 001I", {' ', 'C', 'N', std::int32_t{1}}, kvx::KF_READ},
  };
  for (const Case& c : cases) {
    const int h = open(f, kvx::kModeUpdate);
    std::int32_t n = c.n;
    EXPECT_EQ(kvx::seq_write(h, n, c.layout, c.values), c.want) << c.what;
    // The file is closed before the comparison, so the check also covers whatever closing does to
    // a file after a refused write.
    ASSERT_EQ(kvx::fbclose(h), kvx::KF_OK);
    EXPECT_EQ(kvx::testkit::read_bytes(path), original) << c.what;
    kvx::reset_record_files_for_tests();
  }
}

// A record whose data room is 0 kept only its descriptor on a rewrite: the item was dropped
// and the write reported success.
TEST_F(SeqTest, RewriteOfARecordWithoutDataRoomIsRefused) {
  SeqFile f;
  // The body is 6 bytes, five characters and the NUL, so even the single byte of a C item does not
  // fit.
  f.record("001C ", Items{});
  const Bytes original = f.build();
  const int h = open(f, kvx::kModeUpdate);
  std::int32_t n = 1;
  EXPECT_EQ(kvx::seq_write(h, n, "1C", {'a'}), kvx::KF_SMALL);
  ASSERT_EQ(kvx::fbclose(h), kvx::KF_OK);
  EXPECT_EQ(kvx::testkit::read_bytes(path), original);
}

TEST_F(SeqTest, AppendFollowsTheLastRecord) {
  SeqFile f = three_zone_records();
  const int h = open(f, kvx::kModeUpdate);
  // Zero asks for an append, and the number of the new record, 4, comes back in n.
  std::int32_t n = 0;
  ASSERT_EQ(kvx::seq_write(h, n, "1C 2C 1I", {' ', 'D', 'S', std::int32_t{-3}}), kvx::KF_OK);
  EXPECT_EQ(n, 4);
  ASSERT_EQ(kvx::fbclose(h), kvx::KF_OK);
  // Word 2 of the new link is the body length of record 3.
  f.record("001C 002C 001I ", Items{}.c(' ').c('D').c('S').i(-3));
  // Comparing the whole image also checks the header and the links of the earlier records.
  EXPECT_EQ(kvx::testkit::read_bytes(path), f.build());
}

TEST_F(SeqTest, ReadAfterTheLastRecordFails) {
  SeqFile f = three_zone_records();
  f.record("001I ", Items{}.i(1));
  const int h = open(f, kvx::kModeRead);
  // Valid numbers run from 1 to the record count, here 4, so both 5 and 0 are refused. The
  // successful seek after them shows that a failed one does not spoil the file for later calls.
  EXPECT_EQ(kvx::seq_seek(h, 5), kvx::KF_READ);
  EXPECT_EQ(kvx::seq_seek(h, 0), kvx::KF_READ);
  EXPECT_EQ(kvx::seq_seek(h, 4), kvx::KF_OK);
  EXPECT_EQ(kvx::fb_current()->link_offset, f.link_offset(4));
  EXPECT_EQ(kvx::fb_current()->record_length, 6 + 4);
}

TEST_F(SeqTest, CapacityOfATextRecord) {
  const int h = open(three_zone_records(), kvx::kModeRead);
  // The capacity is what the body has left for the last item: 100 - 16 - 3 = 81 for the text,
  // count byte included, and 23 - 16 - 3 = 4 for the integer of record 1.
  EXPECT_EQ(kvx::seq_capacity(h, 2), 81);
  EXPECT_EQ(kvx::seq_capacity(h, 1), 4);
  EXPECT_EQ(kvx::seq_capacity(h, 9), kvx::KF_READ);
  EXPECT_EQ(kvx::seq_capacity(-1, 1), kvx::KF_BADHANDLE);
}

TEST_F(SeqTest, CountedStringWithRoomCountsOnlyItsText) {
  const int h = create();
  std::int32_t n = 0;
  // Trailing '\1' bytes are room, not text: all 80 characters are stored, but the count says 3.
  const std::string stored = "abc" + std::string(77, '\1');
  ASSERT_EQ(kvx::seq_write(h, n, "1S", {std::string_view(stored)}), kvx::KF_OK);
  const std::string ones(3, '\1');
  ASSERT_EQ(kvx::seq_write(h, n = 0, "1S", {std::string_view(ones)}), kvx::KF_OK);
  ASSERT_EQ(kvx::fbclose(h), kvx::KF_OK);
  SeqFile want;
  want.record("001S ", Items{}.s(stored, 3));
  want.record("001S ", Items{}.s(ones, 1));  // the first character always counts
  EXPECT_EQ(kvx::testkit::read_bytes(path), want.build());
}

TEST_F(SeqTest, WritesNothingTheFormatCannotHold) {
  const int h = create();
  std::int32_t n = 0;
  // One character more than a count byte can state.
  const std::string long_text(256, 's');
  EXPECT_EQ(kvx::seq_write(h, n, "1S", {std::string_view(long_text)}), kvx::KF_SMALL);
  // 127 strings of 255 characters and one of 243: a body of exactly 32767 bytes.
  const std::string full(255, 'f');
  // The sum is 11 for "127S 001S " and its NUL, 127 x 256 = 32512 for the full strings and 244 for
  // the tail, together 32767. This is the largest value of a signed 16-bit length.
  std::vector<kvx::SeqValue> values(127, std::string_view(full));
  const std::string tail(243, 't');
  values.emplace_back(std::string_view(tail));
  EXPECT_EQ(kvx::seq_write(h, n = 0, "127S 1S", values), kvx::KF_OK);
  // One more character would make the body 32768 bytes. The record count of 1 checked below shows
  // that neither refused write left a record behind.
  const std::string tail_plus(244, 't');
  values.back() = std::string_view(tail_plus);
  EXPECT_EQ(kvx::seq_write(h, n = 0, "127S 1S", values), kvx::KF_SMALL);
  EXPECT_EQ(kvx::fb_current()->header.record_count, 1);
  ASSERT_EQ(kvx::fbclose(h), kvx::KF_OK);

  // Records of any length up to the limit load whole.
  int r = 0;
  ASSERT_EQ(kvx::fbopens(r, path, kvx::kModeRead), kvx::KF_OK);
  // Sized before the references are taken: they point into the vector, which must not grow until
  // the read is done.
  std::vector<std::string> texts(128);
  std::vector<kvx::SeqRef> refs;
  for (auto& t : texts) refs.emplace_back(&t);
  ASSERT_EQ(kvx::seq_read(r, 1, "127S 1S", refs), kvx::KF_OK);
  EXPECT_EQ(texts[126], full);
  EXPECT_EQ(texts[127], tail);
  EXPECT_EQ(kvx::fb_current()->record_length, 32767);
}

TEST_F(SeqTest, DamagedLinksEndTheWalk) {
  // Record 2's link claims -4 bytes: walking on would step backwards for ever.
  SeqFile f = three_zone_records();
  Bytes bytes = f.build();
  const std::size_t second = static_cast<std::size_t>(f.link_offset(2));
  // Low byte first, 0xFC 0xFF is 0xFFFC, which is -4 as a signed 16-bit length.
  bytes[second] = 0xFC;
  bytes[second + 1] = 0xFF;
  kvx::testkit::write_bytes(path, bytes);
  int h = 0;
  ASSERT_EQ(kvx::fbopens(h, path, kvx::kModeUpdate), kvx::KF_OK);
  // Reaching record 3 means stepping over the bad link, so the walk ends with KF_EOF. Record 2
  // itself is reached through the sound link of record 1 and only then refused, hence KF_READ.
  EXPECT_EQ(kvx::seq_seek(h, 3), kvx::KF_EOF);
  EXPECT_EQ(kvx::seq_seek(h, 2), kvx::KF_READ);
  EXPECT_EQ(kvx::seq_seek_end(h), kvx::KF_EOF);
  std::int32_t n = 0;
  // An append has to find the end of the file first. It fails as seq_seek_end does and writes
  // nothing.
  EXPECT_EQ(kvx::seq_write(h, n, "1I", {std::int32_t{1}}), kvx::KF_EOF);
  ASSERT_EQ(kvx::fbclose(h), kvx::KF_OK);
  EXPECT_EQ(kvx::testkit::read_bytes(path), bytes);
}

TEST_F(SeqTest, BodyWithoutADescriptorIsALayoutError) {
  SeqFile f;
  f.raw(Bytes{'0', '0', '1', 'I', ' '});  // no NUL inside the body
  f.raw(Bytes(70, 'x'));                  // longer than a descriptor, no NUL
  const int h = open(f, kvx::kModeRead);
  // The longest descriptor, twelve tokens of five characters and a NUL, has 61 bytes, so no NUL
  // can turn up in time in the 70-byte body. Reading, fetching and asking for the capacity all
  // need the descriptor and fail alike.
  std::int32_t i = 0;
  EXPECT_EQ(kvx::seq_read(h, 1, "1I", {&i}), kvx::KF_SYNTAX);
  EXPECT_EQ(kvx::seq_fetch(h, 2), kvx::KF_SYNTAX);
  EXPECT_EQ(kvx::seq_capacity(h, 1), kvx::KF_SYNTAX);
}

TEST_F(SeqTest, UntypedFileHoldsNoTypedRecords) {
  SeqFile f;
  f.typed = false;
  f.raw(Items{}.i(1).bytes);
  const int h = open(f, kvx::kModeRead);
  std::int32_t i = 0;
  // A typed read needs a descriptor to compare with. seq_fetch does not in an untyped file: it
  // loads the body as it is, and the item calls start at its first byte.
  EXPECT_EQ(kvx::seq_read(h, 1, "1I", {&i}), kvx::KF_SYNTAX);
  ASSERT_EQ(kvx::seq_fetch(h, 1), kvx::KF_OK);
  EXPECT_EQ(kvx::fbgeti(i), kvx::KF_OK);
  EXPECT_EQ(i, 1);
}

TEST_F(SeqTest, FetchAndPatchForKeyedRecords) {
  SeqFile f = three_zone_records();
  const int h = open(f, kvx::kModeUpdate);
  ASSERT_EQ(kvx::seq_fetch(h, 2), kvx::KF_OK);
  const kvx::RecordFile& d = *kvx::fb_current();
  EXPECT_EQ(d.descriptor, "001C 002C 001S ");
  EXPECT_EQ(d.record_length, 16 + 3 + 81);
  char st = 0;
  std::array<char, 2> key{};
  std::string value;
  // seq_fetch leaves the position behind the descriptor and its NUL, so the item calls must follow
  // the order of the layout: status, key, value.
  EXPECT_EQ(kvx::fbgetc(st), kvx::KF_OK);
  EXPECT_EQ(kvx::fbgetcn(key), kvx::KF_OK);
  EXPECT_EQ(kvx::fb_get_counted(value), kvx::KF_OK);
  EXPECT_EQ(value, "project");
  const std::uint8_t deleted[] = {'X'};
  // The offset counts from the start of the body, descriptor included: bytes 0 to 15 are the
  // descriptor and its NUL, and 16 is the status character.
  ASSERT_EQ(kvx::seq_patch(h, 2, 16, deleted), kvx::KF_OK);
  // The body has 100 bytes, so 99 is the last offset that can be patched.
  EXPECT_EQ(kvx::seq_patch(h, 2, 100, deleted), kvx::KF_PASTEND);
  ASSERT_EQ(kvx::fbclose(h), kvx::KF_OK);
  Bytes want = f.build();
  want[static_cast<std::size_t>(f.link_offset(2)) + 4 + 16] = 'X';
  EXPECT_EQ(kvx::testkit::read_bytes(path), want);
}

TEST_F(SeqTest, CurrentShapeAndMakeCurrent) {
  // Filled beforehand to show that a failed call leaves the caller's shape as it was.
  kvx::RecordShape shape{"kept", 9};
  EXPECT_EQ(kvx::fb_current_shape(shape), kvx::KF_BADHANDLE);  // no current file
  EXPECT_EQ(shape.descriptor, "kept");
  EXPECT_EQ(shape.length, 9);
  const int h = open(three_zone_records(), kvx::kModeRead);
  ASSERT_EQ(kvx::seq_fetch(h, 2), kvx::KF_OK);
  ASSERT_EQ(kvx::fb_current_shape(shape), kvx::KF_OK);
  EXPECT_EQ(shape.descriptor, "001C 002C 001S ");
  EXPECT_EQ(shape.length, 16 + 3 + 81);  // descriptor and NUL, three characters, the string
  // Another open makes its file current; making h current again resumes the items of record 2.
  int other = 0;
  ASSERT_EQ(kvx::fbopens(other, dir_.path("other.inf"), kvx::kModeCreate), kvx::KF_OK);
  ASSERT_EQ(kvx::fb_make_current(h), kvx::KF_OK);
  // The position within the record belongs to each file, not to the current-file setting, so the
  // items go on from where the fetch of record 2 left them.
  char st = 0;
  std::array<char, 2> key{};
  EXPECT_EQ(kvx::fbgetc(st), kvx::KF_OK);
  EXPECT_EQ(kvx::fbgetcn(key), kvx::KF_OK);
  EXPECT_EQ(st, ' ');
  EXPECT_EQ(std::string(key.data(), 2), "PJ");
  // A handle without a descriptor leaves no current file.
  EXPECT_EQ(kvx::fb_make_current(0), kvx::KF_BADHANDLE);
  // With no current file the item calls answer KF_NOTOPEN, while fb_current_shape answers
  // KF_BADHANDLE.
  EXPECT_EQ(kvx::fbgetc(st), kvx::KF_NOTOPEN);
  EXPECT_EQ(kvx::fb_current_shape(shape), kvx::KF_BADHANDLE);
}

TEST_F(SeqTest, CallFailures) {
  const int r = open(three_zone_records(), kvx::kModeRead);
  std::int32_t n = 0;
  std::int32_t i = 0;
  EXPECT_EQ(kvx::seq_write(r, n, "1I", {std::int32_t{1}}), kvx::KF_BADMODE);
  const std::uint8_t x[] = {'X'};
  EXPECT_EQ(kvx::seq_patch(r, 1, 16, x), kvx::KF_BADMODE);
  // Zero and negative numbers are not handles at all; 7 is one that has no open file, hence the
  // different status.
  EXPECT_EQ(kvx::seq_read(0, 1, "1I", {&i}), kvx::KF_BADHANDLE);
  EXPECT_EQ(kvx::seq_read(7, 1, "1I", {&i}), kvx::KF_NOTOPEN);
  EXPECT_EQ(kvx::seq_seek(7, 1), kvx::KF_NOTOPEN);
  EXPECT_EQ(kvx::seq_seek_end(-2), kvx::KF_BADHANDLE);
  EXPECT_EQ(kvx::seq_read(r, 1, "1Q", {&i}), kvx::KF_SYNTAX);
  // The error is also kept in the descriptor of the file, not just returned.
  EXPECT_EQ(kvx::fbdesc(r)->status, kvx::KF_SYNTAX);
  // This layout has four items and gets one reference, yet the status is KF_SYNTAX: a difference
  // from the stored descriptor is reported ahead of a wrong set of references.
  EXPECT_EQ(kvx::seq_read(r, 1, "1C 2C 1R", {&i}), kvx::KF_SYNTAX);  // record 1 is "1C 2C 1I"
  // A direct file is not a sequential one.
  int h = kvx::fbfree();
  // The descriptor is filled in by hand, with no file behind it, so the calls below must refuse it
  // by its kind alone.
  kvx::RecordFile& d = *kvx::fb_select(h);
  d.header.kind = kvx::kKindDirect;
  d.open = true;
  EXPECT_EQ(kvx::seq_seek(h, 1), kvx::KF_BADMODE);
  EXPECT_EQ(kvx::seq_read(h, 1, "1I", {&i}), kvx::KF_BADMODE);
  EXPECT_EQ(kvx::seq_write(h, n, "1I", {std::int32_t{1}}), kvx::KF_BADMODE);
  EXPECT_EQ(kvx::seq_capacity(h, 1), kvx::KF_BADMODE);
  // Takes back the hand-made open state before TearDown resets the files.
  d.open = false;
}

}  // namespace

namespace {

TEST_F(SeqTest, RecordWriteFails) {
  const int h = create();
  // On Linux /dev/full can be opened, but writes to it fail for lack of space. Swapping the stream
  // under an open handle makes the record write fail without touching the opening of the file.
  ASSERT_TRUE(kvx::fb_current()->stream.open("/dev/full", kvx::RecordStream::How::update));
  std::int32_t n = 0;
  EXPECT_EQ(kvx::seq_write(h, n, "1I", {std::int32_t{5}}), kvx::KF_WRITE);
  // The count may rise only once the record is written; otherwise the header would announce a
  // record that does not exist.
  EXPECT_EQ(kvx::fb_current()->header.record_count, 0);
}

TEST_F(SeqTest, ItemBeyondTheRecordIsReported) {
  // The descriptor promises two integers, the body holds one: the walk reports the second.
  SeqFile f;
  // The body is 11 + 1 + 4 = 16 bytes, so the second integer would start just at its end. Unlike a
  // layout error, this one shows up during the walk: items already read stay stored, and b keeps
  // its 9.
  f.record("001C 002I ", Items{}.c('c').i(4));
  const int h = open(f, kvx::kModeRead);
  std::int32_t a = 0, b = 9;
  char c = 0;
  EXPECT_EQ(kvx::seq_read(h, 1, "1C 2I", {&c, &a, &b}), kvx::KF_PASTEND);
  EXPECT_EQ(c, 'c');
  EXPECT_EQ(a, 4);
  EXPECT_EQ(b, 9);
}

}  // namespace
