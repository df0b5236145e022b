#include "scan/patch_triangulation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "scan/patch_triangulation_internal.h"

namespace scan {
namespace {

class TriangulationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setPointTolerance(0.001f);
    setReductionTolerance(0.02f);
    setPlaneTolerance(kDefaultPlaneTolerance);
  }
  void TearDown() override { resetGeomTolerances(); }
};

const Point3 kUp{0, 0, 1};

std::string line(const char* a, const char* b, const char* c) {
  return std::string(a) + b + c + "\r\n";
}

TEST_F(TriangulationTest, HashSizeIsRaisedToAnOddPrime) {
  const int cases[][2] = {{0, 997}, {2, 997}, {-5, 997}, {3, 3},     {4, 5},
                          {9, 11},  {24, 29}, {25, 29},  {997, 997}, {1000, 1009}};
  for (const auto& c : cases) EXPECT_EQ(Triangulation(10, 10, c[0]).hashSize(), c[1]) << c[0];
}

TEST_F(TriangulationTest, VerticesWithinThePointToleranceAreShared) {
  Triangulation t(10, 10, 997);
  EXPECT_EQ(t.addVertex({1, 2, 3}), 0);
  EXPECT_EQ(t.addVertex({1.0005f, 2, 3}), 0);
  EXPECT_EQ(t.addVertex({1, 2.002f, 3}), 1);
  EXPECT_EQ(t.vertexCount(), 2);
  EXPECT_EQ(t.vertex(0).x, 1.0f);  // the first point stays the vertex's position
  t.clear();
  EXPECT_EQ(t.vertexCount(), 0);
  EXPECT_EQ(t.addVertex({1, 2.002f, 3}), 0);
}

TEST_F(TriangulationTest, AVertexNearAnIntegerSumIsFoundFromEitherSide) {
  // |x + y + z| = 2.9995 files under key 2; 3.0004 under key 3.
  for (int order = 0; order < 2; ++order) {
    Triangulation t(10, 10, 997);
    Point3 below{1, 1, 0.9995f}, above{1, 1, 1.0004f};
    if (order) std::swap(below, above);
    EXPECT_EQ(t.addVertex(below), 0);
    EXPECT_EQ(t.addVertex(above), 0) << "order " << order;
  }
}

// The plain bucket search that the grid stands in for: buckets keyed by the integer part of |x + y
// + z| modulo the hash size, searched in id order, key(a), then key(a + 0.01), then key(|a -
// 0.01|).
class BucketSearch {
 public:
  explicit BucketSearch(int hashSize) : hs_(hashSize), buckets_(hashSize) {}
  int add(const Point3& p) {
    float s = p.x + p.y + p.z;
    double a = std::fabs(s);
    int k0 = key(a), k1 = key(a + 0.01), k2 = key(std::fabs(a - 0.01));
    int found = search(k0, p);
    if (found < 0 && k1 != k0) found = search(k1, p);
    if (found < 0 && k2 != k0) found = search(k2, p);
    if (found >= 0) return found;
    points_.push_back(p);
    buckets_[k0].push_back(static_cast<int>(points_.size()) - 1);
    return static_cast<int>(points_.size()) - 1;
  }

 private:
  int key(double v) const { return static_cast<int>(static_cast<long long>(v) % hs_); }
  int search(int k, const Point3& p) const {
    for (int id : buckets_[k])
      if (samePoint(points_[id], p)) return id;
    return -1;
  }
  int hs_;
  std::vector<std::vector<int>> buckets_;
  std::vector<Point3> points_;
};

TEST_F(TriangulationTest, VertexLookupFindsWhatTheBucketSearchFindsFirst) {
  struct Cloud {
    Point3 centre;
    float spread;  // half-width of the cube the points are drawn from
    int hashSize;
    const char* what;
  };
  const Cloud clouds[] = {
      {{1.667f, 1.667f, 1.666f}, 0.003f, 997, "dense, across the sum 5"},
      {{0, 0, 0}, 0.003f, 997, "dense, sums of both signs around 0"},
      {{1000.3f, -2000.1f, 50.0f}, 0.004f, 997, "far from the origin"},
      {{5, 5, 5}, 3.0f, 3, "sparse, hash size 3: distant points share buckets"},
  };
  for (const auto& c : clouds) {
    std::mt19937 rng(1313);
    std::uniform_real_distribution<float> d(-c.spread, c.spread);
    Triangulation t(10, 10, c.hashSize);
    BucketSearch ref(c.hashSize);
    std::uniform_real_distribution<float> jitter(-0.0006f, 0.0006f);
    Point3 last;
    int reused = 0;
    for (int i = 0; i < 3000; ++i) {
      // Every other point lands next to the one before it.
      Point3 p = i % 2 ? Point3{last.x + jitter(rng), last.y + jitter(rng), last.z + jitter(rng)}
                       : Point3{c.centre.x + d(rng), c.centre.y + d(rng), c.centre.z + d(rng)};
      last = p;
      int expected = ref.add(p), before = t.vertexCount();
      ASSERT_EQ(t.addVertex(p), expected) << c.what << ": point " << i;
      reused += expected < before;
    }
    EXPECT_GT(t.vertexCount(), 10) << c.what;
    EXPECT_GT(reused, 0) << c.what;
  }
}

TEST_F(TriangulationTest, TrianglesSharingAnEdgeAreNeighboursBothWays) {
  Triangulation t(10, 10, 997);
  ASSERT_EQ(t.addTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, kUp), 0);
  ASSERT_EQ(t.addTriangle({1, 0, 0}, {1, 1, 0}, {0, 1, 0}, kUp), 1);
  // Triangle 1 is (v1, v3, v2): its edge (v2, v1) is opposite slot 1; triangle 0's edge
  // (v1, v2) is opposite slot 0.
  EXPECT_EQ(t.triangle(1).neighbour, (std::array<int, 3>{-1, 0, -1}));
  EXPECT_EQ(t.triangle(0).neighbour, (std::array<int, 3>{1, -1, -1}));
  // A third triangle on the edge (v1, v2) is rejected; its new vertex stays.
  EXPECT_EQ(t.addTriangle({1, 0, 0}, {0, 1, 0}, {-1, -1, 5}, kUp), -2);
  EXPECT_EQ(t.vertexCount(), 5);
  // So is a triangle on the three vertices of an existing one, in any order.
  EXPECT_EQ(t.addTriangle({0, 1, 0}, {0, 0, 0}, {1, 0, 0}, kUp), -2);
  // And one whose two points fall within the point tolerance of one vertex.
  EXPECT_EQ(t.addTriangle({0, 0, 0}, {0.0005f, 0, 0}, {0, -1, 0}, kUp), -2);
  EXPECT_EQ(t.triangleCount(), 2);
}

TEST_F(TriangulationTest, ArraysGrowPastTheirInitialCapacity) {
  Triangulation t(2, 2, 3);
  for (int i = 0; i < 50; ++i) {
    float x = static_cast<float>(i);
    ASSERT_EQ(t.addTriangle({x, 0, 0}, {x + 1, 0, 0}, {x, 1, 0}, kUp), 2 * i);
    ASSERT_EQ(t.addTriangle({x + 1, 0, 0}, {x + 1, 1, 0}, {x, 1, 0}, kUp), 2 * i + 1);
  }
  EXPECT_EQ(t.vertexCount(), 102);
}

const std::string kFaceHead = "2 2 10 0.0\r\n";
const std::string kPatchHead = "2 2 40 0.0\r\n";

TEST_F(TriangulationTest, AFaceOfOneTriangleIsAFourPointPolygon) {
  Triangulation t(10, 10, 997);
  t.addTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0.0625f}, {0, -0.0625f, 0.998f});
  FacetFile f;
  t.writeFaces(f);
  EXPECT_EQ(f.text(), kPatchHead + kFaceHead + line("     0.000", "    -0.063", "     0.998") +
                          "4 1 22 0.0\r\n" + line("     0.000", "     0.000", "     0.000") +
                          line("     1.000", "     0.000", "     0.000") +
                          line("     0.000", "     1.000", "     0.063") +
                          line("     0.000", "     0.000", "     0.000"));
}

TEST_F(TriangulationTest, TwoCoplanarTrianglesMakeOneFaceWithOneBorder) {
  Triangulation t(10, 10, 997);
  t.addTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, kUp);
  t.addTriangle({1, 0, 0}, {1, 1, 0}, {0, 1, 0}, kUp);
  FacetFile f;
  t.writeFaces(f);
  // Border edges in order: (v2,v0), (v0,v1) of triangle 0, (v3,v2), (v1,v3) of triangle 1;
  // the loop runs v2, v0, v1, v3 and no corner is within the chord tolerance.
  EXPECT_EQ(f.text(), kPatchHead + kFaceHead + line("     0.000", "     0.000", "     1.000") +
                          "5 1 22 0.0\r\n" + line("     0.000", "     1.000", "     0.000") +
                          line("     0.000", "     0.000", "     0.000") +
                          line("     1.000", "     0.000", "     0.000") +
                          line("     1.000", "     1.000", "     0.000") +
                          line("     0.000", "     1.000", "     0.000"));
}

TEST_F(TriangulationTest, ARoofMakesTwoFaces) {
  // Ridge from B (1,0,1) to C (1,1,1); slopes z = x and z = 2 - x.
  const Point3 A{0, 0, 0}, B{1, 0, 1}, C{1, 1, 1}, D{0, 1, 0}, E{2, 0, 0}, F{2, 1, 0};
  const Point3 nL{-0.70710677f, 0, 0.70710677f}, nR{0.70710677f, 0, 0.70710677f};
  Triangulation t(10, 10, 997);
  t.addTriangle(A, B, D, nL);
  t.addTriangle(B, C, D, nL);
  t.addTriangle(B, E, C, nR);
  t.addTriangle(E, F, C, nR);
  FacetFile f;
  t.writeFaces(f);
  const std::string a = line("     0.000", "     0.000", "     0.000"),
                    b = line("     1.000", "     0.000", "     1.000"),
                    c = line("     1.000", "     1.000", "     1.000"),
                    d = line("     0.000", "     1.000", "     0.000"),
                    e = line("     2.000", "     0.000", "     0.000"),
                    ff = line("     2.000", "     1.000", "     0.000");
  EXPECT_EQ(f.text(), kPatchHead +                                                      //
                          kFaceHead + line("    -0.707", "     0.000", "     0.707") +  //
                          "5 1 22 0.0\r\n" + d + a + b + c + d +                        //
                          kFaceHead + line("     0.707", "     0.000", "     0.707") +  //
                          "5 1 22 0.0\r\n" + c + b + e + ff + c);
}

TEST_F(TriangulationTest, NeighboursAreTestedAgainstTheSeedPlaneOnly) {
  // A strip bending by 0.015 per triangle: the second triangle's added vertex lies 0.015 off the
  // seed plane (merged), the third's 0.03 (a new face), though each is within 0.02 of the
  // triangle before it. The second triangle's normal is wrong on purpose: it plays no part.
  Triangulation t(10, 10, 997);
  t.addTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, kUp);
  t.addTriangle({1, 0, 0}, {1, 1, 0.015f}, {0, 1, 0}, {1, 0, 0});
  t.addTriangle({1, 0, 0}, {2, 0, 0.03f}, {1, 1, 0.015f}, kUp);
  FacetFile f;
  t.writeFaces(f);
  const std::string& s = f.text();
  int faces = 0;
  for (std::size_t p = s.find(kFaceHead); p != std::string::npos; p = s.find(kFaceHead, p + 1))
    ++faces;
  EXPECT_EQ(faces, 2) << s;
  EXPECT_NE(s.find("4 1 22 0.0\r\n"), std::string::npos) << "the third triangle alone";
}

// Adds the flat unit square at (x, y) as two triangles.
void addSquare(Triangulation& t, float x, float y) {
  t.addTriangle({x, y, 0}, {x + 1, y, 0}, {x, y + 1, 0}, kUp);
  t.addTriangle({x + 1, y, 0}, {x + 1, y + 1, 0}, {x, y + 1, 0}, kUp);
}

int countPolygons(const std::string& s) {
  int n = 0;
  for (std::size_t p = s.find(" 1 22 0.0\r\n"); p != std::string::npos;
       p = s.find(" 1 22 0.0\r\n", p + 1))
    ++n;
  return n;
}

TEST_F(TriangulationTest, AFaceWithAHoleIsWrittenAsTwoPolygons) {
  Triangulation t(10, 10, 997);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x)
      if (x != 1 || y != 1) addSquare(t, x, y);
  FacetFile f;
  t.writeFaces(f);
  EXPECT_EQ(f.text().find(kFaceHead, kPatchHead.size() + 1), std::string::npos) << "one face";
  EXPECT_EQ(countPolygons(f.text()), 2) << f.text();
}

TEST_F(TriangulationTest, AFaceWhoseBorderTouchesItselfIsWrittenAsTwoPolygons) {
  // The ring of the previous test without the square at (2, 2): the hole opens onto the
  // outside at the single vertex (2, 2).
  Triangulation t(10, 10, 997);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x)
      if ((x != 1 || y != 1) && (x != 2 || y != 2)) addSquare(t, x, y);
  FacetFile f;
  t.writeFaces(f);
  EXPECT_EQ(countPolygons(f.text()), 2) << f.text();
}

TEST_F(TriangulationTest, WritingTwiceAfterAClearGivesTheSameBytes) {
  std::string first;
  Triangulation t(10, 10, 997);
  for (int round = 0; round < 2; ++round) {
    t.clear();
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) addSquare(t, x, y);
    FacetFile f;
    t.writeFaces(f);
    if (round == 0)
      first = f.text();
    else
      EXPECT_EQ(f.text(), first);
  }
  // The 4 x 4 flat block reduces to its corners and the loop's start.
  EXPECT_EQ(countPolygons(first), 1);
}

TEST_F(TriangulationTest, SingleFaceWriter) {
  FacetFile f;
  writeSingleFace({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, kUp, f);
  const std::string o = line("     0.000", "     0.000", "     0.000");
  EXPECT_EQ(f.text(), kFaceHead + line("     0.000", "     0.000", "     1.000") +
                          "4 1 22 0.0\r\n" + o + line("     1.000", "     0.000", "     0.000") +
                          line("     0.000", "     1.000", "     0.000") + o);
}

TEST(Plane, CoplanarWithinTheTolerance) {
  setPlaneTolerance(0.02f);
  setPlane({0, 0, 1}, {0, 0, 1});
  EXPECT_TRUE(isCoplanar({5, 5, 1.02f}));
  EXPECT_TRUE(isCoplanar({5, 5, 0.985f}));
  EXPECT_FALSE(isCoplanar({5, 5, 1.021f}));
  setPlaneTolerance(kDefaultPlaneTolerance);
}

// ---- border loops against the straightforward chaining and splitting -----------------------

using Loops = std::vector<std::vector<int>>;

// First unused edge from the start of the list, at every step.
bool referenceChain(const std::vector<std::array<int, 2>>& edges, Loops& loops) {
  std::vector<bool> used(edges.size());
  for (std::size_t i = 0; i < edges.size(); ++i) {
    if (used[i]) continue;
    int a = edges[i][0], end = edges[i][1];
    used[i] = true;
    std::vector<int> loop{a};
    while (end != a) {
      std::size_t j = 0;
      while (j < edges.size() && (used[j] || (edges[j][0] != end && edges[j][1] != end))) ++j;
      if (j == edges.size()) return false;
      loop.push_back(end);
      used[j] = true;
      end = edges[j][0] == end ? edges[j][1] : edges[j][0];
    }
    loops.push_back(loop);
  }
  return true;
}

void referenceSplit(std::vector<int>& a, int first, int last, Loops& out) {
  for (int i = first; i < last; ++i)
    for (int j = i + 1; j <= last; ++j)
      if (a[j] == a[i]) {
        referenceSplit(a, i, j - 1, out);
        const int shift = j - i;
        for (int k = j + 1; k <= last; ++k) a[k - shift] = a[k];
        referenceSplit(a, first, last - shift, out);
        return;
      }
  out.emplace_back(a.begin() + first, a.begin() + last + 1);
}

Loops chained(reduc_internal::BorderLoops& b) {
  Loops l;
  for (int i = 0; i < b.loopCount(); ++i) l.emplace_back(b.loopBegin(i), b.loopEnd(i));
  return l;
}

Loops splitOf(reduc_internal::BorderLoops& b, const std::vector<int>& ids) {
  b.split(ids.data(), static_cast<int>(ids.size()), 100);
  Loops l;
  for (int i = 0; i < b.simpleCount(); ++i) l.emplace_back(b.simpleBegin(i), b.simpleEnd(i));
  return l;
}

TEST(BorderLoops, FigureEightChainsIntoOneLoopAndSplitsIntoTwo) {
  // Two triangles 0-1-2 and 2-3-4 meeting at vertex 2.
  const std::vector<std::array<int, 2>> edges = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 2}, {2, 0}};
  reduc_internal::BorderLoops b;
  ASSERT_TRUE(b.chain(edges, 5));
  EXPECT_EQ(chained(b), (Loops{{0, 1, 2, 3, 4, 2}}));
  EXPECT_EQ(splitOf(b, {0, 1, 2, 3, 4, 2}), (Loops{{2, 3, 4}, {0, 1, 2}}));
}

TEST(BorderLoops, NestedRepeatsSplitInnermostFirst) {
  // 5 repeats at positions 1 and 7; inside, 6 at 2 and 5; then 5 again closes the outer part.
  EXPECT_EQ(splitOf(*std::make_unique<reduc_internal::BorderLoops>(), {0, 5, 6, 1, 2, 6, 3, 5, 4}),
            (Loops{{6, 1, 2}, {5, 6, 3}, {0, 5, 4}}));
}

TEST(BorderLoops, AChainThatDoesNotCloseFails) {
  reduc_internal::BorderLoops b;
  EXPECT_FALSE(b.chain({{0, 1}, {1, 2}, {2, 3}}, 4));
}

TEST(BorderLoops, AgreeWithTheQuadraticReferenceOnRandomInputs) {
  std::mt19937 rng(1300);
  reduc_internal::BorderLoops b;
  for (int trial = 0; trial < 2000; ++trial) {
    const int V = 3 + static_cast<int>(rng() % 12);
    // Random closed walks without immediate returns, edges shuffled and randomly oriented.
    std::vector<std::array<int, 2>> edges;
    const int walks = 1 + static_cast<int>(rng() % 3);
    for (int w = 0; w < walks; ++w) {
      const int len = 3 + static_cast<int>(rng() % 10);
      std::vector<int> walk{static_cast<int>(rng() % V)};
      while (static_cast<int>(walk.size()) < len) {
        int v = static_cast<int>(rng() % V);
        if (v != walk.back() && (walk.size() < 2 || v != walk[walk.size() - 2])) walk.push_back(v);
      }
      if (walk.back() == walk.front()) walk.pop_back();
      if (walk.size() < 3) continue;
      for (std::size_t i = 0; i < walk.size(); ++i) {
        std::array<int, 2> e{walk[i], walk[(i + 1) % walk.size()]};
        if (rng() % 2) std::swap(e[0], e[1]);
        edges.push_back(e);
      }
    }
    std::shuffle(edges.begin(), edges.end(), rng);
    Loops expected;
    bool closes = referenceChain(edges, expected);
    ASSERT_EQ(b.chain(edges, V), closes) << "trial " << trial;
    if (!closes) continue;
    ASSERT_EQ(chained(b), expected) << "trial " << trial;
    for (auto loop : expected) {
      Loops simple;
      std::vector<int> copy = loop;
      referenceSplit(copy, 0, static_cast<int>(copy.size()) - 1, simple);
      ASSERT_EQ(splitOf(b, loop), simple) << "trial " << trial;
    }
  }
}

TEST(BorderLoops, SplitAgreesWithTheArrayReferenceOnArbitraryLists) {
  std::mt19937 rng(1301);
  reduc_internal::BorderLoops b;
  for (int trial = 0; trial < 5000; ++trial) {
    const int n = 1 + static_cast<int>(rng() % 30), V = 1 + static_cast<int>(rng() % 8);
    std::vector<int> ids(n);
    for (int& v : ids) v = static_cast<int>(rng() % V);
    Loops expected;
    std::vector<int> copy = ids;
    referenceSplit(copy, 0, n - 1, expected);
    ASSERT_EQ(splitOf(b, ids), expected) << "trial " << trial;
  }
}

}  // namespace
}  // namespace scan
