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
#include <ostream>
#include <string>
#include <vector>

#include "programs/restloop/restloop_run_test_support.h"

namespace kvx::restloop {
namespace {

using testing::Bytes;
using testing::chained;
using testing::curve_file;
using testing::kMarker;
using testing::TileSpec;

// Sections of one tile in cell (1, 1), one spacing apart: along y at x = 0..last (X family), or
// along x at y = 0..last (Y family), each from 0 to `length`.
TileSpec sections(bool x_family, int last = 10, float length = 8) {
  TileSpec t;
  for (int k = 0; k <= last; ++k) {
    const float c = static_cast<float>(k);
    if (x_family)
      t.runs.push_back({{c, 0, 0}, {c, length, 0}});
    else
      t.runs.push_back({{0, c, 0}, {length, c, 0}});
  }
  return t;
}

enum Families { kX, kY, kBoth };

struct RectangleCase {
  const char* name;
  Families families;
  std::vector<Point3> previous;  // the one segment of c0
  std::vector<Point3> curve;     // the chained curve of c1, marker included
  std::vector<Point3> residue;
  const char* level_line;
};

// Test lists name a case by its name.
void PrintTo(const RectangleCase& c, std::ostream* os) { *os << c.name; }

const RectangleCase kCases[] = {
    // Sides y = 5 (list 1, code -1: the chain starts at (7, 5)) and y = 3 (list 2).
    {"XFamilyAroundAHorizontalSegment",
     kX,
     {{3, 4, 0}, {7, 4, 0}},
     {{7, 5, 0}, {3, 5, 0}, {3, 3, 0}, {7, 3, 0}, {7, 5, 0}, {99999, 99999, 1}},
     {{3, 5, 0}, {7, 5, 0}, {3, 3, 0}, {7, 3, 0}},
     "NIV:    1     X1 X2 Y1 Y2 Z       4      4     -1     -1      0"},
    // The same zone transposed: sides x = 5 (list 3, code +1: the chain starts at (5, 3)) and
    // x = 3 (list 4), entered from its end (3, 7).
    {"YFamilyAroundTheTransposedSegment",
     kY,
     {{4, 3, 0}, {4, 7, 0}},
     {{5, 3, 0}, {5, 7, 0}, {3, 7, 0}, {3, 3, 0}, {5, 3, 0}, {99999, 99999, 1}},
     {{5, 3, 0}, {5, 7, 0}, {3, 3, 0}, {3, 7, 0}},
     "NIV:    1     X1 X2 Y1 Y2 Z      -1     -1      4      4      0"},
    // A segment of length 2: both families give the same square [3, 5] x [3, 5], walked the
    // same way round (5,5) -> (3,5) -> (3,3) -> (5,3), from different corners.
    {"XFamilySquare",
     kX,
     {{3, 4, 0}, {5, 4, 0}},
     {{5, 5, 0}, {3, 5, 0}, {3, 3, 0}, {5, 3, 0}, {5, 5, 0}, {99999, 99999, 1}},
     {{3, 5, 0}, {5, 5, 0}, {3, 3, 0}, {5, 3, 0}},
     "NIV:    1     X1 X2 Y1 Y2 Z       2      2     -1     -1      0"},
    {"YFamilySameSquare",
     kY,
     {{4, 3, 0}, {4, 5, 0}},
     {{5, 3, 0}, {5, 5, 0}, {3, 5, 0}, {3, 3, 0}, {5, 3, 0}, {99999, 99999, 1}},
     {{5, 3, 0}, {5, 5, 0}, {3, 3, 0}, {3, 5, 0}},
     "NIV:    1     X1 X2 Y1 Y2 Z      -1     -1      2      2      0"},
    // The X sections of the first case with Y sections y = 0..8 from x = 0 to 10 in the same
    // tile. Only y = 4 runs near the segment, along its axis: it loses [2, 8] (the end balls and
    // the slab between the end planes), one start (8, 4) in list 3 and one end (2, 4) in list 4.
    // Each is alone in its list, dropped as isolated: the same rectangle and residue as the X
    // family alone.
    {"BothFamiliesAroundAHorizontalSegment",
     kBoth,
     {{3, 4, 0}, {7, 4, 0}},
     {{7, 5, 0}, {3, 5, 0}, {3, 3, 0}, {7, 3, 0}, {7, 5, 0}, {99999, 99999, 1}},
     {{3, 5, 0}, {7, 5, 0}, {3, 3, 0}, {7, 3, 0}},
     "NIV:    1     X1 X2 Y1 Y2 Z       4      4      0      0      0"},
};

class OneTileZone : public testing::RestloopZone {
 protected:
  // The tile of the families given, the previous segment in c0, an empty residue, the maximum
  // pass counter.
  void zone(Families families, const std::vector<Point3>& previous, int passes) const {
    switch (families) {
      case kX:
        tiles({sections(true)}, {});
        put("matrice.dat", " 0.0 0.0 1 1 1 0\n");
        break;
      case kY:
        tiles({}, {sections(false)});
        put("matrice.dat", " 0.0 0.0 1 1 0 1\n");
        break;
      case kBoth:
        tiles({sections(true)}, {sections(false, 8, 10)});
        put("matrice.dat", " 0.0 0.0 1 1 1 1\n");
        break;
    }
    put("decoupe.dat", " 2.5 4\n");
    put("opt01", " 1.0\n");
    put("surf", " 0.5 1.0 0.1\n");
    put("nb_c.tmp", " " + std::to_string(passes) + "\n");
    std::vector<Point3> c0 = previous;
    c0.push_back(kMarker);
    put("c0", curve_file(c0, 0.0f));
    put("residu.tmp", curve_file({}));
  }
};

class RectangleAroundThePreviousCurve : public OneTileZone,
                                        public ::testing::WithParamInterface<RectangleCase> {};

TEST_P(RectangleAroundThePreviousCurve, IsTheNextCurveClosedAndOriented) {
  const RectangleCase& c = GetParam();
  zone(c.families, c.previous, 2);
  const testkit::ProgramRun r = run();
  expect_clean_end(r);
  EXPECT_NE(r.out.find(c.level_line), std::string::npos) << r.out;
  EXPECT_EQ(get("c1"), chained(c.curve));
  EXPECT_EQ(get("residu.tmp"), curve_file(c.residue, 2.0f));
  EXPECT_EQ(get("indice.dat"), "           2\r\n");
}

INSTANTIATE_TEST_SUITE_P(OneTile, RectangleAroundThePreviousCurve, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Three passes (pass counter 2 to 4) over the X-family tile of the first case. The tile stays in
// the list with its kept pieces, x = 3..7 keeping y in [0, 3] and [5, 8]; each later pass cuts 1
// more off both:
//  - the second pass reads the rectangle and the four corners of the residue: the new sides are y =
//  6
//    and y = 2 (the sections x = 2 and 8 run along the rectangle's short sides 1 away and
//    touch its corner balls: nothing), 4 apart, beyond the join limit. Each side is chained
//    alone: grown from its start, turned, it finds nothing at its start and counts as closed,
//    written without a closing point (its ends lie 4 apart).
//  - the third pass the same from those two lines: y = 7 and y = 1 (exact roots t = 0.5 on the
//  pieces
//    of length 2).
TEST_F(OneTileZone, LaterPassesNibbleTheKeptPiecesAgain) {
  zone(kX, {{3, 4, 0}, {7, 4, 0}}, 4);
  const testkit::ProgramRun r = run();
  expect_clean_end(r);
  for (const char* level : {"NIV:    1 ", "NIV:    2 ", "NIV:    3 "})
    EXPECT_NE(
        r.out.find(std::string(level) + "    X1 X2 Y1 Y2 Z       4      4     -1     -1      0"),
        std::string::npos)
        << r.out;
  EXPECT_EQ(get("c1"),
            chained({{7, 5, 0}, {3, 5, 0}, {3, 3, 0}, {7, 3, 0}, {7, 5, 0}, {99999, 99999, 1}}));
  EXPECT_EQ(
      get("c2"),
      chained({{7, 6, 0}, {3, 6, 0}, {99999, 99999, 1}, {3, 2, 0}, {7, 2, 0}, {99999, 99999, 1}}));
  EXPECT_EQ(
      get("c3"),
      chained({{7, 7, 0}, {3, 7, 0}, {99999, 99999, 1}, {3, 1, 0}, {7, 1, 0}, {99999, 99999, 1}}));
  EXPECT_EQ(get("residu.tmp"), curve_file({{3, 7, 0}, {7, 7, 0}, {3, 1, 0}, {7, 1, 0}}, 2.0f));
  EXPECT_EQ(get("indice.dat"), "           4\r\n");
}

}  // namespace
}  // namespace kvx::restloop
