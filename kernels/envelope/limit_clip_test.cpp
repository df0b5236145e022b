// Limit contour clipping: the stretches of a line outside the contour, as flat segments at z.
#include "kernels/envelope/limit_clip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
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

// Random contours against the line grid of a run: walks of short and long steps, vertices put
// exactly on a line or within the nudge of one, pen lifts, zigzags spanning every line, and now
// and then a coordinate that is not finite.
std::vector<LimitVertex> random_contour(std::mt19937& rng, float first, float last, float p) {
  std::uniform_real_distribution<float> u(first - 3.0f, last + 3.0f), unit(0.0f, 1.0f);
  std::uniform_int_distribution<int> kind(0, 19), line(0, static_cast<int>((last - first) / p));
  std::vector<LimitVertex> v;
  LimitVertex at{u(rng), u(rng)};
  const int n = 1 + static_cast<int>(rng() % 400);
  for (int i = 0; i < n; ++i) {
    const int k = kind(rng);
    if (k == 0) {
      at = {kLift, 0};
    } else if (k == 1) {
      at = {u(rng), u(rng)};  // a jump anywhere
    } else if (k == 2 || k == 3) {
      // Exactly on a line, or within the nudge of it, across either axis.
      const float t = first + p * static_cast<float>(line(rng));
      const float off = k == 2 ? 0.0f : 0.0009f * (2.0f * unit(rng) - 1.0f);
      at = rng() % 2 ? LimitVertex{t + off, u(rng)} : LimitVertex{u(rng), t + off};
    } else if (k == 4) {
      at = {rng() % 2 ? first - 50.0f : last + 50.0f, u(rng)};  // beyond every line
    } else if (k == 5 && rng() % 8 == 0) {
      const float odd[] = {std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity()};
      at = rng() % 2 ? LimitVertex{odd[rng() % 3], u(rng)} : LimitVertex{u(rng), odd[rng() % 3]};
    } else {
      if (!(at.x <= kLimitPenLiftX) || !std::isfinite(at.y)) at = {u(rng), u(rng)};
      at = {at.x + 2.0f * unit(rng) - 1.0f, at.y + 2.0f * unit(rng) - 1.0f};
    }
    v.push_back(at);
  }
  if (rng() % 3 == 0 && !v.empty()) v.push_back(v.front());  // closed
  return v;
}

std::vector<LimitVertex> zigzag(float first, float last, int teeth) {
  std::vector<LimitVertex> v;
  for (int k = 0; k <= teeth; ++k) {
    v.push_back({k % 2 ? last + 1.0f : first - 1.0f, 0.37f * static_cast<float>(k)});
  }
  return v;
}

bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// Both methods on line t: the same crossing list (entries, order, bits), and after marking,
// sorting and pairing the same marks and the same segments.
void expect_same_crossings(const LimitContour& c, const LimitIndex& index, float t, int sens,
                           LimitScratch& scratch) {
  std::vector<float> literal;
  const bool a = limit_crossings(c, t, sens, literal);
  const bool b = limit_crossings(c, index, t, sens, scratch);
  ASSERT_EQ(a, b) << "t " << t;
  ASSERT_TRUE(same_bits(literal, scratch.crossings))
      << "t " << t << ": " << literal.size() << " against " << scratch.crossings.size();
  if (!a) return;
  std::vector<Segment> out_a, out_b;
  pair_crossings(literal, kZ, out_a);
  pair_crossings(scratch.crossings, kZ, out_b);
  ASSERT_TRUE(same_bits(literal, scratch.crossings)) << "marks differ at t " << t;
  ASSERT_EQ(out_a.size(), out_b.size()) << "t " << t;
  for (std::size_t i = 0; i < out_a.size(); ++i) {
    ASSERT_EQ(std::memcmp(&out_a[i].a, &out_b[i].a, sizeof(float)), 0) << t;
    ASSERT_EQ(std::memcmp(&out_a[i].b, &out_b[i].b, sizeof(float)), 0) << t;
  }
}

TEST(LimitClip, IndexedCrossingsAreTheLiteralOnesInFileOrderOnRandomContours) {
  std::mt19937 rng(2024);
  LimitScratch scratch;  // reused from line to line, as a worker does
  std::size_t crossings = 0;
  for (int round = 0; round < 150; ++round) {
    const float p = std::vector<float>{0.05f, 0.3f, 1.0f, 1.7f}[round % 4];
    const float first = -10.0f + static_cast<float>(rng() % 20);
    const float last = first + 5.0f + static_cast<float>(rng() % 40);
    const int sens = static_cast<int>(rng() % 2);
    const LimitContour c{round % 10 == 9 ? zigzag(first, last, 200)
                                         : random_contour(rng, first, last, p)};
    const LimitIndex index = index_limit(c, sens, first, last, p);
    SCOPED_TRACE(testing::Message() << "round " << round << ", " << c.vertices.size()
                                    << " vertices, sens " << sens << ", p " << p);
    // The lines of the run, as the line loop steps them, and lines beyond the indexed range.
    for (float t = first; !(t > last); t = t + p) {
      expect_same_crossings(c, index, t, sens, scratch);
      if (scratch.crossings.size() > 2) crossings += scratch.crossings.size() - 2;
    }
    for (float t : {first - 7.5f, first - 0.0005f, last + 0.0005f, last + 9.0f}) {
      expect_same_crossings(c, index, t, sens, scratch);
    }
  }
  EXPECT_GT(crossings, 10000u) << "the contours should cross the lines often";
}

TEST(LimitClip, IndexedLineMeetsOnlyTheEdgesNearItAndCoarsensOnLongEdges) {
  // A square 0..10 and lines 0..10 at 0.5: the index cells follow the line step.
  const LimitContour square{kSquare};
  const LimitIndex fine = index_limit(square, 0, 0, 10, 0.5f);
  EXPECT_TRUE(fine.has_segment);
  EXPECT_EQ(fine.cells.width, 0.5);
  // Line 5 meets the two edges along the lines, not the two across them at x = 0 and x = 10.
  const std::size_t cell = fine.cells.cell_of(5.0);
  EXPECT_EQ(fine.cells.offsets[cell + 1] - fine.cells.offsets[cell], 2u);
  // 200 edges each spanning all 10001 lines: cells grow so that the index holds a few entries
  // per edge and one per line, not one per edge and line.
  const LimitContour teeth{zigzag(0, 100, 200)};
  const LimitIndex coarse = index_limit(teeth, 0, 0, 100, 0.01f);
  EXPECT_LE(coarse.cells.items.size(), 10u * 200u + 10001u);
  EXPECT_GT(coarse.cells.width, 0.01);
  // Only pen lifts: no segment, nothing appended.
  const LimitContour lifts{{{kLift, 0}, {5, 5}, {kLift, 0}}};
  LimitScratch scratch;
  EXPECT_FALSE(limit_crossings(lifts, index_limit(lifts, 0, 0, 10, 0.5f), 5, 0, scratch));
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
