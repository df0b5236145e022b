// Chaining on small hand-worked pass files: a file without curves, one section closing on
// itself, and two sections joined end to end with the coinciding end point dropped.
#include "programs/restloop/chaining.h"

#include <gtest/gtest.h>

#include "programs/restloop/restloop_test_support.h"

namespace kvx::restloop {
namespace {

using testing::Bytes;
using testing::curve_file;
using testing::point_record;
using testing::record;
using testing::sequential;
using testing::word;

const Point3 kEnd{99999, 99999, 99999};

// The rewritten file: header (0.0, 0, 0), one end marker, then the records given.
Bytes chained(const std::vector<Point3>& records) {
  Bytes r = record(word(0.0f) + word(std::int32_t{0}) + word(std::int32_t{0}));
  r += point_record(kEnd);
  for (const Point3& p : records) r += point_record(p);
  return sequential(r);
}

class Chaining : public testing::RestloopTest {
 protected:
  std::string chain(const std::vector<Point3>& pass_file) {
    write("c2", curve_file(pass_file, 0.0f));
    RunParameters p;
    p.spacing = 1.0f;  // join limit 5
    chain_curves(p, scratch_.root() + "/c2");
    return read("c2");
  }
};

TEST_F(Chaining, HeaderOnlyFileKeepsItsHeaderAndOneMarker) { EXPECT_EQ(chain({}), chained({})); }

TEST_F(Chaining, SingleSectionWithinTheJoinLimitClosesWithItsStartWrittenAgain) {
  // First half 0 -> 1 -> 2 (code -1), second half the start alone: the straight run reduces to
  // its ends; type -1 starts the chain at the section's last point.
  const std::vector<Point3> pass{{0, 0, 0},          {1, 0, 0}, {2, 0, 0},
                                 {99999, 99999, -1}, {0, 0, 0}, {99999, 99999, 1}};
  EXPECT_EQ(chain(pass), chained({{2, 0, 0}, {0, 0, 0}, {2, 0, 0}, {99999, 99999, 1}}));
}

TEST_F(Chaining, JoinedSectionDropsItsCoincidingEndPoint) {
  const std::vector<Point3> pass{
      {0, 0, 0}, {3, 0, 0}, {99999, 99999, 1}, {0, 0, 0}, {99999, 99999, -1},
      {3, 0, 0}, {6, 0, 0}, {99999, 99999, 1}, {3, 0, 0}, {99999, 99999, -1}};
  EXPECT_EQ(chain(pass), chained({{0, 0, 0}, {3, 0, 0}, {6, 0, 0}, {99999, 99999, 1}}));
}

TEST_F(Chaining, PlaneWinnerInAnotherSectionLosesToTheNearerEndInSpace) {
  // From the end (3, 0, 0): section 2 starts nearer in the plane but 4 higher; section 3 starts
  // farther in the plane at the same height. The 3-D nearest (section 3) is taken.
  const std::vector<Point3> pass{
      {0, 0, 0},    {3, 0, 0},    {99999, 99999, 1}, {0, 0, 0},    {99999, 99999, -1},
      {3.1f, 0, 4}, {3.1f, 9, 4}, {99999, 99999, 1}, {3.1f, 0, 4}, {99999, 99999, -1},
      {3.5f, 0, 0}, {9, 0, 0},    {99999, 99999, 1}, {3.5f, 0, 0}, {99999, 99999, -1}};
  const std::string out = chain(pass);
  const Bytes first_curve = chained({{0, 0, 0}, {3, 0, 0}, {3.5f, 0, 0}, {9, 0, 0}});
  EXPECT_EQ(out.substr(0, first_curve.size() - 1), first_curve.substr(0, first_curve.size() - 1));
}

TEST_F(Chaining, OrientationFollowsTheTurnOfTheLastRange) {
  PassSections s;
  s.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  EXPECT_EQ(compute_orientation(1, 4, s), 1);   // left turn
  EXPECT_EQ(compute_orientation(4, 1, s), -1);  // right turn going back
  EXPECT_EQ(compute_orientation(1, 3, s), 1);   // three points or fewer
  EXPECT_EQ(compute_orientation(3, 1, s), 1);
}

}  // namespace
}  // namespace kvx::restloop

namespace kvx::restloop {
namespace {

// The size test of a reduced section used to come after the reduction had filled a fixed
// 100,000-point buffer; the buffer grows now and the same test stops the run with its text.
TEST_F(Chaining, ReducedSectionOverOneHundredThousandPointsIsFatal) {
  std::vector<Point3> pass;
  for (int i = 0; i < 100001; ++i)
    pass.push_back(
        {0.5f * static_cast<float>(i), 0, static_cast<float>(i % 2)});  // zigzag: nothing reduces
  pass.push_back({99999, 99999, 1});
  pass.push_back({0, 0, 0});
  pass.push_back({99999, 99999, -1});
  write("c2", curve_file(pass, 0.0f));
  RunParameters p;
  p.spacing = 1.0f;
  expect_fatal_100([&] { chain_curves(p, scratch_.root() + "/c2"); },
                   "procedure lecture variable c");
}

}  // namespace
}  // namespace kvx::restloop

namespace kvx::restloop {
namespace {

// A pass file ending right after a one-point first half used to send the reduction of the
// second half backwards out of the section; such a section now contributes nothing.
TEST_F(Chaining, FileEndingInsideASectionStaysInsideIt) {
  EXPECT_EQ(chain({{0, 0, 0},
                   {3, 0, 0},
                   {99999, 99999, 1},
                   {0, 0, 0},
                   {99999, 99999, -1},
                   {5, 5, 5},
                   {99999, 99999, -1}}),
            chained({{0, 0, 0}, {3, 0, 0}, {99999, 99999, 1}}));
}

}  // namespace
}  // namespace kvx::restloop
