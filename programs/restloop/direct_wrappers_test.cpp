#include "programs/restloop/direct_wrappers.h"

#include <gtest/gtest.h>

#include <bit>
#include <climits>

#include "services/files/record_file.h"
#include "services/files/record_file_test_support.h"
#include "services/names/environment.h"
#include "testkit/scratch_dir.h"

namespace {

using kvx::testkit::Bytes;
using kvx::testkit::HeaderFields;
using kvx::testkit::Items;
namespace rl = kvx::restloop;

// A typed direct file from the format description: header, descriptor and NUL, zero block,
// records.
Bytes direct_file(const std::string& descriptor, std::int32_t record_length,
                  const std::vector<Bytes>& records, bool big = false) {
  HeaderFields f;
  f.kind = 0;
  f.first = 160 + static_cast<std::int32_t>(descriptor.size()) + 1;
  f.count = static_cast<std::int32_t>(records.size());
  f.last = f.first + 128 + f.count * record_length;
  Bytes b = kvx::testkit::header(f, big);
  kvx::testkit::put_text(b, descriptor);
  b.push_back(0);
  b.insert(b.end(), 128, 0);
  for (const Bytes& r : records) b.insert(b.end(), r.begin(), r.end());
  return b;
}

class DirectWrappers : public kvx::testkit::ScratchDirTest {
 protected:
  DirectWrappers() : ScratchDirTest(/*name_as_tmp=*/true, "kvxd") {}
  void reset_state() override {
    kvx::reset_record_files_for_tests();
    kvx::reset_environment_for_tests();
    rl::reset_direct_wrappers_for_tests();
  }
};

TEST_F(DirectWrappers, NrLayoutTexts) {
  EXPECT_EQ(rl::direct_nr_layout(5), " 5R ");
  EXPECT_EQ(rl::direct_nr_layout(12), "12R ");
  EXPECT_EQ(rl::direct_nr_layout(3), " 3R ");
  EXPECT_EQ(rl::direct_nr_layout(100), "**R ");
  int h = 0;
  kvx::Status s = 0;
  rl::open_direct_nr(100, h, "$TMP/big.dir", kvx::kModeCreate, s);
  EXPECT_EQ(s, kvx::KF_SYNTAX);
}

// The name is expanded: $TMP names the scratch directory. Record 4 of a new "1I" file leaves
// records 1 to 3 as template records.
TEST_F(DirectWrappers, WritesThroughAnExpandedName) {
  int h = 0;
  kvx::Status s = 0;
  rl::open_direct_1i(h, "$TMP/one.dir", kvx::kModeCreate, s);
  ASSERT_EQ(s, kvx::KF_OK);
  rl::write_direct_1i(h, 4, -7, s);
  EXPECT_EQ(s, kvx::KF_OK);
  rl::close_direct(h, s);
  EXPECT_EQ(s, kvx::KF_OK);
  const Bytes expected = direct_file("001I ", 4,
                                     {Items{}.i(INT_MAX).bytes, Items{}.i(INT_MAX).bytes,
                                      Items{}.i(INT_MAX).bytes, Items{}.i(-7).bytes});
  EXPECT_EQ(kvx::testkit::read_bytes(path("one.dir")), expected);
}

TEST_F(DirectWrappers, OpenAlwaysTakesANewHandle) {
  int first = 0;
  kvx::Status s = 0;
  rl::open_direct_3r(first, "$TMP/a.dir", kvx::kModeCreate, s);
  ASSERT_EQ(s, kvx::KF_OK);
  int second = first;
  rl::open_direct_3r(second, "$TMP/b.dir", kvx::kModeCreate, s);
  ASSERT_EQ(s, kvx::KF_OK);
  EXPECT_NE(second, first);
  rl::write_direct_3r(first, 1, kvx::Point3{1, 2, 3}, s);
  EXPECT_EQ(s, kvx::KF_OK);  // the first file is untouched and usable
}

// Three integers ride in the three real items bit for bit, NaN patterns included; count 3 of
// open_direct_nr opens the same file kind as "3R".
TEST_F(DirectWrappers, IntegersInRealItemsBitForBit) {
  int h = 0;
  kvx::Status s = 0;
  rl::open_direct_3r(h, "$TMP/i.dir", kvx::kModeCreate, s);
  const std::int32_t snan = 0x7F800001, qnan = static_cast<std::int32_t>(0xFFC00123u);
  rl::write_direct_3r_int(h, 1, snan, qnan, -5, s);
  ASSERT_EQ(s, kvx::KF_OK);
  rl::close_direct(h, s);
  const Bytes expected = direct_file("003R ", 12, {Items{}.i(snan).i(qnan).i(-5).bytes});
  EXPECT_EQ(kvx::testkit::read_bytes(path("i.dir")), expected);
  rl::open_direct_nr(3, h, "$TMP/i.dir", kvx::kModeRead, s);
  ASSERT_EQ(s, kvx::KF_OK);
  std::int32_t a = 0, b = 0, c = 0;
  rl::read_direct_3r_int(h, 1, a, b, c, s);
  EXPECT_EQ(s, kvx::KF_OK);
  EXPECT_EQ(a, snan);
  EXPECT_EQ(b, qnan);
  EXPECT_EQ(c, -5);
}

TEST_F(DirectWrappers, ReadsBigEndianFiles) {
  Items r1{true}, r2{true};
  r1.i(1).i(2);
  r2.i(3).i(4);
  for (int k = 0; k < 7; ++k) r1.r(0.5f * static_cast<float>(k));
  for (int k = 0; k < 7; ++k) r2.r(-1.0f * static_cast<float>(k));
  kvx::testkit::write_bytes(path("g.dir"),
                            direct_file("002I 007R ", 36, {r1.bytes, r2.bytes}, true));
  int h = 0;
  kvx::Status s = 0;
  rl::open_direct_2i7r(h, "$TMP/g.dir", kvx::kModeRead, s);
  ASSERT_EQ(s, kvx::KF_OK);
  std::array<std::int32_t, 2> ints{};
  std::array<float, 7> reals{};
  rl::read_direct_2i7r(h, 2, ints, reals, s);
  EXPECT_EQ(s, kvx::KF_OK);
  EXPECT_EQ(ints, (std::array<std::int32_t, 2>{3, 4}));
  EXPECT_EQ(reals[6], -6.0f);
  rl::read_direct_2i7r(h, 1, ints, reals, s);
  EXPECT_EQ(reals[3], 1.5f);
}

// A failed record read is still followed by the item read; the values then come from the work
// record of the previous call and the status is the last failure.
TEST_F(DirectWrappers, FailedReadKeepsThePreviousValues) {
  kvx::testkit::write_bytes(path("f.dir"),
                            direct_file("005I ", 20, {Items{}.i(1).i(2).i(3).i(4).i(5).bytes}));
  int h = 0;
  kvx::Status s = 0;
  rl::open_direct_5i(h, "$TMP/f.dir", kvx::kModeRead, s);
  ASSERT_EQ(s, kvx::KF_OK);
  std::array<std::int32_t, 5> v{};
  rl::read_direct_5i(h, 1, v, s);
  EXPECT_EQ(s, kvx::KF_OK);
  std::array<std::int32_t, 5> again{9, 9, 9, 9, 9};
  rl::read_direct_5i(h, 2, again, s);
  EXPECT_EQ(s, kvx::KF_PASTEND);  // record 2 is missing (-23), then the item read finds no run
  EXPECT_EQ(again, (std::array<std::int32_t, 5>{1, 2, 3, 4, 5}));
}

// Record 0 is the block: zeros in a new file; a layout longer than 128 bytes cannot read it.
TEST_F(DirectWrappers, RecordZeroIsTheBlock) {
  int h = 0;
  kvx::Status s = 0;
  rl::open_direct_2i(h, "$TMP/z.dir", kvx::kModeCreate, s);
  rl::write_direct_2i(h, 1, {5, 6}, s);
  std::array<std::int32_t, 2> v{7, 7};
  rl::read_direct_2i(h, 0, v, s);
  EXPECT_EQ(s, kvx::KF_OK);
  EXPECT_EQ(v, (std::array<std::int32_t, 2>{0, 0}));
  rl::read_direct_2i(h, 1, v, s);
  EXPECT_EQ(v, (std::array<std::int32_t, 2>{5, 6}));
  int wide = 0;
  rl::open_direct_nr(40, wide, "$TMP/w.dir", kvx::kModeCreate, s);
  ASSERT_EQ(s, kvx::KF_OK);
  std::array<float, 40> values{};
  rl::read_direct_nr(40, wide, 0, values, s);
  EXPECT_EQ(s, kvx::KF_PASTEND);
}

TEST_F(DirectWrappers, EveryLayoutRoundTrips) {
  int h1 = 0, h3 = 0, h4 = 0;
  kvx::Status s = 0;
  rl::open_direct_1r(h1, "$TMP/r1.dir", kvx::kModeCreate, s);
  rl::open_direct_3i(h3, "$TMP/i3.dir", kvx::kModeCreate, s);
  rl::open_direct_4i(h4, "$TMP/i4.dir", kvx::kModeCreate, s);
  ASSERT_EQ(s, kvx::KF_OK);
  rl::write_direct_1r(h1, 2, 2.5f, s);
  rl::write_direct_3i(h3, 1, {1, 2, 3}, s);
  rl::write_direct_4i(h4, 1, {1, 2, 3, 4}, s);
  float r = 0;
  std::array<std::int32_t, 3> i3{};
  std::array<std::int32_t, 4> i4{};
  rl::read_direct_1r(h1, 1, r, s);
  EXPECT_EQ(r, FLT_MAX);
  rl::read_direct_1r(h1, 2, r, s);
  EXPECT_EQ(r, 2.5f);
  rl::read_direct_3i(h3, 1, i3, s);
  rl::read_direct_4i(h4, 1, i4, s);
  EXPECT_EQ(s, kvx::KF_OK);
  EXPECT_EQ(i3[2], 3);
  EXPECT_EQ(i4[3], 4);
  kvx::Point3 p{};
  int h = 0;
  rl::open_direct(h, "$TMP/p.dir", kvx::kModeCreate, s, "3R");
  rl::write_direct_3r(h, 1, {1, 2, 3}, s);
  rl::read_direct_3r(h, 1, p, s);
  EXPECT_EQ(s, kvx::KF_OK);
  EXPECT_EQ(p.z, 3.0f);
}

}  // namespace

namespace {

// A name that still holds a comma after expansion goes through the resolver, whose failure is
// the result: such a file is opened only when it exists.
TEST_F(DirectWrappers, NameWithACommaIsResolvedFirst) {
  int h = 0;
  kvx::Status s = 0;
  rl::open_direct_1i(h, "$TMP/a,b.dir", kvx::kModeUpdate, s);
  EXPECT_EQ(s, kvx::KF_NOFILE);
  EXPECT_FALSE(scratch_.exists("a,b.dir"));
  kvx::testkit::write_bytes(path("a,b.dir"), direct_file("001I ", 4, {Items{}.i(3).bytes}));
  rl::open_direct_1i(h, "$TMP/a,b.dir", kvx::kModeRead, s);
  ASSERT_EQ(s, kvx::KF_OK);
  std::int32_t v = 0;
  rl::read_direct_1i(h, 1, v, s);
  EXPECT_EQ(v, 3);
}

}  // namespace
