// restloop run as a program on one tile of parallel sections around one previous curve: the
// pass nibbles the sections within R of the curve, follows the boundary points along both
// sides and chains the two sides into one closed curve, the rectangle around the old one.
//
// The zone, worked by hand: grid origin (0, 0), one cell of side 10 (decoupe.dat 2.5 x 4),
// spacing s = 1 (opt01), R = 1 (surf), one pass (nb_c.tmp 2). The tile holds eleven sections
// one spacing apart, each a single segment of length 8: X family x = 0..10 from y = 0 to y = 8,
// or the Y family transposed. The previous curve c0 is one segment at y = 4 (x = 4 for the Y
// family), one capsule of radius 1.
//  - A section crossing the segment's span loses t in [3/8, 5/8] (exact roots: a = 64,
//    b = -32, c = 15): its first piece ends at 3 (an end, list 2 or 4), its second starts at 5
//    (a start, list 1 or 3). The sections one spacing beyond the segment's ends touch its end
//    balls (discriminant 0) and lose nothing.
//  - Each list is one straight curve along one side, written as its first half and the start
//    alone. Its start and its far end give their flags back and stay in residu.tmp (list by
//    list). Orientation codes: list 1 -1/+1, list 2 +1/-1, list 3 +1/-1, list 4 -1/+1.
//  - Chaining reduces each side to its two ends (tolerance 0), starts at the section's last
//    point when its code is -1 and at its first when +1, joins the other side's nearer end
//    (2 apart: squared 4, below the join limit 5 s^2) and, closed within the join limit, writes
//    its start again; the last range has two points, so the orientation is +1.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "programs/restloop/restloop_run_support.h"

namespace kvx::restloop {
namespace {

using testing::Bytes;
using testing::chained;
using testing::curve_file;
using testing::kMarker;
using testing::TileSpec;

// Eleven sections of one tile in cell (1, 1): along y at x = 0..10 (X family), or along x at
// y = 0..10 (Y family).
TileSpec sections(bool x_family) {
  TileSpec t;
  for (int k = 0; k <= 10; ++k) {
    const float c = static_cast<float>(k);
    if (x_family)
      t.runs.push_back({{c, 0, 0}, {c, 8, 0}});
    else
      t.runs.push_back({{0, c, 0}, {8, c, 0}});
  }
  return t;
}

struct RectangleCase {
  const char* name;
  bool x_family;
  std::vector<Point3> previous;  // the one segment of c0
  std::vector<Point3> curve;     // the chained curve of c1, marker included
  std::vector<Point3> residue;
  const char* level_line;
};

const RectangleCase kCases[] = {
    // Sides y = 5 (list 1, code -1: the chain starts at (7, 5)) and y = 3 (list 2).
    {"XFamilyAroundAHorizontalSegment",
     true,
     {{3, 4, 0}, {7, 4, 0}},
     {{7, 5, 0}, {3, 5, 0}, {3, 3, 0}, {7, 3, 0}, {7, 5, 0}, {99999, 99999, 1}},
     {{3, 5, 0}, {7, 5, 0}, {3, 3, 0}, {7, 3, 0}},
     "NIV:    1     X1 X2 Y1 Y2 Z       4      4     -1     -1      0"},
    // The same zone transposed: sides x = 5 (list 3, code +1: the chain starts at (5, 3)) and
    // x = 3 (list 4), entered from its end (3, 7).
    {"YFamilyAroundTheTransposedSegment",
     false,
     {{4, 3, 0}, {4, 7, 0}},
     {{5, 3, 0}, {5, 7, 0}, {3, 7, 0}, {3, 3, 0}, {5, 3, 0}, {99999, 99999, 1}},
     {{5, 3, 0}, {5, 7, 0}, {3, 3, 0}, {3, 7, 0}},
     "NIV:    1     X1 X2 Y1 Y2 Z      -1     -1      4      4      0"},
    // A segment of length 2: both families give the same square [3, 5] x [3, 5], walked the
    // same way round (5,5) -> (3,5) -> (3,3) -> (5,3), from different corners.
    {"XFamilySquare",
     true,
     {{3, 4, 0}, {5, 4, 0}},
     {{5, 5, 0}, {3, 5, 0}, {3, 3, 0}, {5, 3, 0}, {5, 5, 0}, {99999, 99999, 1}},
     {{3, 5, 0}, {5, 5, 0}, {3, 3, 0}, {5, 3, 0}},
     "NIV:    1     X1 X2 Y1 Y2 Z       2      2     -1     -1      0"},
    {"YFamilySameSquare",
     false,
     {{4, 3, 0}, {4, 5, 0}},
     {{5, 3, 0}, {5, 5, 0}, {3, 5, 0}, {3, 3, 0}, {5, 3, 0}, {99999, 99999, 1}},
     {{5, 3, 0}, {5, 5, 0}, {3, 3, 0}, {3, 5, 0}},
     "NIV:    1     X1 X2 Y1 Y2 Z      -1     -1      2      2      0"},
};

class RectangleAroundThePreviousCurve : public testing::RestloopZone,
                                        public ::testing::WithParamInterface<RectangleCase> {};

TEST_P(RectangleAroundThePreviousCurve, IsTheNextCurveClosedAndOriented) {
  const RectangleCase& c = GetParam();
  if (c.x_family)
    tiles({sections(true)}, {});
  else
    tiles({}, {sections(false)});
  put("decoupe.dat", " 2.5 4\n");
  put("matrice.dat", c.x_family ? " 0.0 0.0 1 1 1 0\n" : " 0.0 0.0 1 1 0 1\n");
  put("opt01", " 1.0\n");
  put("surf", " 0.5 1.0 0.1\n");
  put("nb_c.tmp", " 2\n");
  std::vector<Point3> previous = c.previous;
  previous.push_back(kMarker);
  put("c0", curve_file(previous, 0.0f));
  put("residu.tmp", curve_file({}));

  const testkit::ProgramRun r = run();
  expect_clean_end(r);
  EXPECT_NE(r.out.find(c.level_line), std::string::npos) << r.out;
  EXPECT_EQ(get("c1"), chained(c.curve));
  EXPECT_EQ(get("residu.tmp"), curve_file(c.residue, 2.0f));
  EXPECT_EQ(get("indice.dat"), "           2\r\n");
}

INSTANTIATE_TEST_SUITE_P(OneTile, RectangleAroundThePreviousCurve, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kvx::restloop
