// Limit contour clipping: the stretches of a line outside the contour, as flat segments at z.
#include "kernels/envelope/limit_clip.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "progsvc/numio/numeric_io.h"
#include "testkit/scratch_dir.h"

namespace kvx::envelope {
namespace {

constexpr float kZ = 7.5f;
constexpr float kLift = 99999.0f;

struct Pair {
  float a, b;
};

std::vector<Pair> clip(const std::vector<LimitVertex>& v, float t, int sens) {
  std::vector<Segment> out;
  clip_to_limit(LimitContour{v}, t, sens, kZ, out);
  std::vector<Pair> r;
  for (const Segment& s : out) {
    EXPECT_EQ(s.za, kZ);
    EXPECT_EQ(s.zb, kZ);
    r.push_back({s.a, s.b});
  }
  return r;
}

const std::vector<LimitVertex> kSquare{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
const std::vector<LimitVertex> kWide{{0, 0}, {20, 0}, {20, 10}, {0, 10}, {0, 0}};
// A flat diamond: a line through its pointed vertex crosses the two nudged edges 0.0002 apart.
const std::vector<LimitVertex> kDiamond{{50, 0}, {100, 5}, {50, 10}, {0, 5}, {50, 0}};
// Crossings of x = 5 at y = 0, 0.05 and 3: a close pair and one elsewhere, an odd count.
const std::vector<LimitVertex> kClosePair{{0, 0},     {10, 0}, {10, 0.05f},
                                          {0, 0.05f}, {0, 3},  {10, 3}};

struct ClipCase {
  const char* name;
  std::vector<LimitVertex> contour;
  float t;
  int sens;
  std::vector<Pair> expected;
};

TEST(LimitClip, CasesOfTheContourAgainstOneLine) {
  const std::vector<ClipCase> cases{
      {"square, line through it", kSquare, 5, 0, {{-80000, 0}, {10, 80000}}},
      {"square, line beside it: all outside", kSquare, 20, 0, {{-80000, 80000}}},
      {"square, line along an edge: the edges meeting it cross",
       kSquare,
       10,
       0,
       {{-80000, 0}, {10, 80000}}},
      {"open contour crossed once: whole line outside", {{0, 5}, {10, 5}}, 5, 0, {{-90000, 90000}}},
      {"close pair: retry drops the first of the pair",
       kClosePair,
       5,
       0,
       {{-80000, 0.05f}, {3, 80000}}},
      {"lines at constant y take x positions", kWide, 5, 1, {{-80000, 0}, {20, 80000}}},
      {"lines at constant x take y positions", kWide, 15, 0, {{-80000, 0}, {10, 80000}}},
      {"diamond with its vertex on the line: odd after the retry",
       kDiamond,
       100,
       0,
       {{-90000, 90000}}},
      {"no vertex", {}, 5, 0, {}},
      {"one vertex", {{1, 1}}, 5, 0, {}},
      {"only pen lifts and lone vertices", {{kLift, 0}, {5, 5}, {kLift, 0}, {6, 6}}, 5, 0, {}},
  };
  for (const ClipCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Pair> got = clip(c.contour, c.t, c.sens);
    ASSERT_EQ(got.size(), c.expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_FLOAT_EQ(got[i].a, c.expected[i].a) << i;
      EXPECT_FLOAT_EQ(got[i].b, c.expected[i].b) << i;
    }
  }
}

TEST(LimitClip, PenLiftSeparatesTwoContours) {
  // Two squares with a pen lift between: the lifted vertex joins no segment.
  std::vector<LimitVertex> v = kSquare;
  v.push_back({kLift, 0});
  for (const LimitVertex& p : kSquare) v.push_back({p.x, p.y + 20});
  const std::vector<Pair> got = clip(v, 5, 0);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_FLOAT_EQ(got[1].a, 10);
  EXPECT_FLOAT_EQ(got[1].b, 20);
}

TEST(LimitClip, LineCrossingTheContourMoreThanFortyEightTimesPairsEveryCrossing) {
  // 30 unit squares stacked along y with pen lifts between: 60 crossings of x = 5.
  std::vector<LimitVertex> v;
  for (int k = 0; k < 30; ++k) {
    const float y0 = 2.0f * k, y1 = y0 + 1.0f;
    for (const LimitVertex& p :
         std::vector<LimitVertex>{{0, y0}, {10, y0}, {10, y1}, {0, y1}, {0, y0}})
      v.push_back(p);
    v.push_back({kLift, 0});
  }
  const std::vector<Pair> got = clip(v, 5, 0);
  ASSERT_EQ(got.size(), 31u);
  EXPECT_FLOAT_EQ(got.front().a, -80000);
  EXPECT_FLOAT_EQ(got.front().b, 0);
  for (int k = 1; k < 30; ++k) {
    EXPECT_FLOAT_EQ(got[k].a, 2.0f * k - 1.0f) << k;
    EXPECT_FLOAT_EQ(got[k].b, 2.0f * k) << k;
  }
  EXPECT_FLOAT_EQ(got.back().a, 59);
  EXPECT_FLOAT_EQ(got.back().b, 80000);
}

TEST(LimitClip, SegmentCrossingNudgesVerticesOnTheLineAndInterpolatesTheCarriedValue) {
  float u0 = 0, u1 = 10, w = 0, e = 0;
  int ok = 0;
  intersect_limit_segment(u0, 2, 100, u1, 4, 200, 2.5f, w, e, ok);
  EXPECT_EQ(ok, 1);
  EXPECT_FLOAT_EQ(w, 2.5f);
  EXPECT_FLOAT_EQ(e, 125);
  // A vertex within 0.001 of the line moves to t + 0.001: both ends above, no crossing.
  u0 = 5.0005f;
  u1 = 8;
  intersect_limit_segment(u0, 0, 0, u1, 1, 0, 5, w, e, ok);
  EXPECT_EQ(ok, 0);
  EXPECT_FLOAT_EQ(u0, 5.001f);
  // Almost parallel to the line after the nudge: no crossing.
  u0 = 4.99995f;
  u1 = 5.00005f;
  intersect_limit_segment(u0, 0, 0, u1, 1, 0, 4.9999f, w, e, ok);
  EXPECT_EQ(ok, 0);
}

std::string real(float v) {
  char b[4];
  std::memcpy(b, &v, 4);
  return std::string(b, 4);
}
std::string record(const std::string& data) {
  const char n = static_cast<char>(data.size());
  return n + data + n;
}

class LimitFileTest : public testkit::ScratchDirTest {
 protected:
  void TearDown() override {
    numio::reset_numio_for_tests();
    testkit::ScratchDirTest::TearDown();
  }
  LimitContour read(const std::string& bytes) {
    const std::string name = scratch_.write("limit.bin", bytes);
    numio::open(
        20, {name, numio::FileStatus::old, numio::Access::sequential, numio::Form::unformatted});
    return read_limit_unit(20);
  }
};

TEST_F(LimitFileTest, FirstRecordSkippedAndAShortRecordEndsTheContour) {
  // Sequential file: 0x4B, records (length byte, data, length byte), 0x82.
  const std::string bytes = "\x4B" + record(real(1) + real(2) + real(3)) +
                            record(real(0) + real(0)) + record(real(10) + real(0)) +
                            record(real(4)) + record(real(20) + real(20)) + "\x82";
  const LimitContour c = read(bytes);
  ASSERT_EQ(c.vertices.size(), 2u);
  EXPECT_EQ(c.vertices[1].x, 10);
  EXPECT_EQ(c.vertices[1].y, 0);
}

TEST_F(LimitFileTest, FileOfNoRecordHoldsNoVertex) {
  EXPECT_TRUE(read("\x4B\x82").vertices.empty());
  EXPECT_TRUE(read("\x4B" + record(real(1)) + "\x82").vertices.empty());
}

}  // namespace
}  // namespace kvx::envelope
