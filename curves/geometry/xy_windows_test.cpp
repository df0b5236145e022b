/*
 * Checks the XY window routines with tables of named cases for the three predicates and
 * hand-computed bounds for the builders, rows and centre. Windows are compared through
 * expect_window, which needs exact equality; the chosen margins and bounds are exactly
 * representable as floats. Most predicate cases are set against the unit square.
 */
#include "curves/geometry/xy_windows.h"

#include <gtest/gtest.h>

#include <vector>

namespace kvx {

// Found by argument-dependent lookup from the failure messages.
std::ostream& operator<<(std::ostream& os, const WindowRecord& w) {
  // Prints in record order: xmin, ymin, xmax, ymax.
  return os << "(" << w.xmin << ", " << w.ymin << ", " << w.xmax << ", " << w.ymax << ")";
}

namespace {

// Each field is checked separately, but every message prints both whole windows, so one failing
// bound can be read in context.
void expect_window(const WindowRecord& got, const WindowRecord& want) {
  EXPECT_EQ(got.xmin, want.xmin) << got << " want " << want;
  EXPECT_EQ(got.ymin, want.ymin) << got << " want " << want;
  EXPECT_EQ(got.xmax, want.xmax) << got << " want " << want;
  EXPECT_EQ(got.ymax, want.ymax) << got << " want " << want;
}

// The reference square from (0, 0) to (1, 1) for the predicate tables.
const WindowRecord kUnit{0, 0, 1, 1};

// The cases cover touching edges and corners as well as gaps on each side. The cross shape has no
// corner of either window inside the other, so an overlap test based on corners would miss it.
TEST(Fenetre, IntersectTable) {
  struct Case {
    const char* what;
    WindowRecord a, b;
    bool flag;
  } cases[] = {
      {"same window", kUnit, kUnit, true},
      {"b inside a", {-1, -1, 2, 2}, kUnit, true},
      {"overlapping corners", kUnit, {0.5f, 0.5f, 2, 2}, true},
      {"shared right edge", kUnit, {1, 0, 2, 1}, true},
      {"shared top edge", kUnit, {0, 1, 1, 2}, true},
      {"shared corner only", kUnit, {1, 1, 2, 2}, true},
      {"cross shape, no corner inside", {-1, 0.25f, 2, 0.75f}, {0.25f, -1, 0.75f, 2}, true},
      {"right of", kUnit, {1.001f, 0, 2, 1}, false},
      {"left of", kUnit, {-2, 0, -0.001f, 1}, false},
      {"above", kUnit, {0, 1.001f, 1, 2}, false},
      {"below", kUnit, {0, -2, 1, -0.001f}, false},
      {"diagonal apart, x ranges overlap", kUnit, {0.5f, 2, 1.5f, 3}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(windows_intersect(c.a, c.b), c.flag) << c.what << ": " << c.a << " " << c.b;
    // Overlap is symmetric, so each case must give the same answer with its windows exchanged.
    EXPECT_EQ(windows_intersect(c.b, c.a), c.flag) << c.what << " (swapped)";
  }
}

// Borders and corners count as inside. The centre case carries z = 99 to show that z is ignored.
TEST(Fenetre, PointInWindowTable) {
  struct Case {
    const char* what;
    Point3 p;
    bool flag;
  } cases[] = {
      {"centre", {0.5f, 0.5f, 99}, true},         {"on the left border", {0, 0.5f, 0}, true},
      {"on the top border", {0.5f, 1, 0}, true},  {"on a corner", {1, 1, 0}, true},
      {"just right", {1.0001f, 0.5f, 0}, false},  {"just below", {0.5f, -0.0001f, 0}, false},
      {"outside in x only", {2, 0.5f, 0}, false}, {"outside in y only", {0.5f, 2, 0}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(point_in_window(c.p, kUnit), c.flag) << c.what;
  }
}

// Each window that sticks out at one side or corner must be refused. The case that encloses b
// shows that the relation is not symmetric.
TEST(Fenetre, WindowInWindowTable) {
  struct Case {
    const char* what;
    WindowRecord a;
    bool flag;
  } cases[] = {
      {"equal", kUnit, true},
      {"inside touching two borders", {0, 0, 0.5f, 0.5f}, true},
      {"strictly inside", {0.25f, 0.25f, 0.75f, 0.75f}, true},
      {"one corner out (xmax, ymax)", {0.5f, 0.5f, 1.5f, 1.5f}, false},
      {"only (xmax, ymin) out", {0.5f, 0, 1.5f, 0.5f}, false},
      {"only (xmin, ymax) out", {0, 0.5f, 0.5f, 1.5f}, false},
      {"encloses b", {-1, -1, 2, 2}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(window_in_window(c.a, kUnit), c.flag) << c.what << ": " << c.a;
  }
}

TEST(Fenetre, BuildersTakeMinimaAndMaxima) {
  expect_window(window_of_two_points(Point3{3, 1, 0}, Point3{1, 2, 0}, 0), {1, 1, 3, 2});
  // The corners come in mixed order: x sorts to 1..3 and y stays 1..2 before the margin of 0.5 is
  // applied.
  expect_window(window_of_coords(3, 1, 1, 2, 0.5f), {0.5f, 0.5f, 3.5f, 2.5f});
  expect_window(window_of_point(Point3{1, 2, 3}, 0.25f), {0.75f, 1.75f, 1.25f, 2.25f});
  // The arguments mean x 1..2 and y 3..4; with a margin of 1 the record becomes (0, 2, 3, 5).
  const WindowRecord w = window_of_bounds(1, 2, 3, 4, 1);
  expect_window(w, {0, 2, 3, 5});
  // A negative margin moves each side inwards by 0.5.
  expect_window(enlarge_window(w, -0.5f), {0.5f, 2.5f, 2.5f, 4.5f});
}

TEST(Fenetre, PolylineEitherDirection) {
  // The points (9, 9) at both ends lie outside 2..4; taking either one in would raise xmax and
  // ymax to 9.
  const std::vector<Point3> pts{{9, 9, 0}, {1, 5, 0}, {-2, 3, 0}, {4, -1, 0}, {9, 9, 0}};
  expect_window(window_of_polyline(pts, 2, 4, 0), {-2, -1, 4, 5});
  expect_window(window_of_polyline(pts, 4, 2, 0), {-2, -1, 4, 5});
  // A single element gives a box around (-2, 3) that reaches 1 to each side.
  expect_window(window_of_polyline(pts, 3, 3, 1), {-3, 2, -1, 4});
  // A range outside the array: the inverted start window, which overlaps nothing.
  const WindowRecord outside = window_of_polyline(pts, 7, 9, 0);
  expect_window(outside, {99999, 99999, -99999, -99999});
  // The outside window's xmin of 99999 is above the unit square's xmax, which already separates
  // them.
  EXPECT_FALSE(windows_intersect(outside, kUnit));
}

TEST(Fenetre, RowsStoreTheOtherOrder) {
  std::vector<WindowRow> table(2), other(1);
  // Four different values make an exchange of xmax and ymin visible, the two fields whose places
  // differ between record and row.
  const WindowRecord w{1, 2, 3, 4};
  store_window_row(table, 2, w, 0);
  EXPECT_EQ(table[1].xmin, 1.0f);
  EXPECT_EQ(table[1].xmax, 3.0f);
  EXPECT_EQ(table[1].ymin, 2.0f);
  EXPECT_EQ(table[1].ymax, 4.0f);
  expect_window(window_from_row(table, 2, 0), w);
  // A margin of 0.5 when storing and again when reading enlarges by 1 on each side.
  store_window_row(table, 1, w, 0.5f);
  expect_window(window_from_row(table, 1, 0.5f), {0, 1, 4, 5});
  // Row 2 holds x 1..3 and y 2..4; the margin of 1 turns it into x 0..4 and y 1..5.
  copy_window_row(other, 1, table, 2, 1);
  float xmin, xmax, ymin, ymax;
  window_row_bounds(xmin, xmax, ymin, ymax, other, 1, 0);
  EXPECT_EQ(xmin, 0.0f);
  EXPECT_EQ(xmax, 4.0f);
  EXPECT_EQ(ymin, 1.0f);
  EXPECT_EQ(ymax, 5.0f);
  store_window_row_bounds(other, 1, 1, 2, 3, 4, 0);
  // With a margin of 2, xmin goes from 1 to -1 and ymax from 4 to 6.
  window_bounds(xmin, xmax, ymin, ymax, w, 2);
  EXPECT_EQ(xmin, -1.0f);
  EXPECT_EQ(ymax, 6.0f);
  // Here the inputs are x 1..2 and y 3..4, so xmax becomes 2.5 and ymin also 2.5.
  enlarge_bounds(xmin, xmax, ymin, ymax, 1, 2, 3, 4, 0.5f);
  EXPECT_EQ(xmax, 2.5f);
  EXPECT_EQ(ymin, 2.5f);
}

TEST(Fenetre, CentreAndFarCorner) {
  const Point3 c = window_centre({0, 0, 4, 2});
  EXPECT_EQ(c.x, 2.0f);
  EXPECT_EQ(c.y, 1.0f);
  // The by-reference form sets only x and y.
  Point3 kept{7, 7, 42};
  window_centre(kept, {0, 0, 4, 2});
  EXPECT_EQ(kept.x, 2.0f);
  EXPECT_EQ(kept.y, 1.0f);
  EXPECT_EQ(kept.z, 42.0f);
  // From one corner the farthest is the opposite one, a 3-4-5 triangle; the next line measures it
  // from the other end.
  EXPECT_EQ(window_far_corner_distance({0, 0, 4, 3}, Point3{0, 0, 0}), 5.0f);
  EXPECT_EQ(window_far_corner_distance({0, 0, 4, 3}, Point3{4, 3, 0}), 5.0f);
  // From the centre of a 6 by 8 window all four corners are equally far: sqrt(9 + 16) = 5.
  EXPECT_EQ(window_far_corner_distance({0, 0, 6, 8}, Point3{3, 4, 0}), 5.0f);
}

// The window a by-reference builder stores into a record that starts out as something else.
template <typename Build>
WindowRecord stored(Build build) {
  // No expected window contains -9, so a field the builder leaves unwritten shows up in the
  // comparison.
  WindowRecord w{-9, -9, -9, -9};
  build(w);
  return w;
}

// The output argument comes last in some by-reference forms and first in others, so each lambda
// adapts one call to the single shape that stored expects.
TEST(Fenetre, ByReferenceBuildersStoreTheirValueForm) {
  const Point3 a{3, 1, 0}, b{1, 2, 0};
  const std::vector<Point3> pts{a, b};
  // In row order this is x 1..3, y 2..4, the same window as the record w below.
  const std::vector<WindowRow> table{{1, 3, 2, 4}};
  const WindowRecord w{1, 2, 3, 4};
  const struct Case {
    const char* what;
    WindowRecord by_reference, value;
  } cases[] = {
      {"window_of_point", stored([&](WindowRecord& o) { window_of_point(a, 0.5f, o); }),
       window_of_point(a, 0.5f)},
      {"window_of_two_points",
       stored([&](WindowRecord& o) { window_of_two_points(a, b, 0.5f, o); }),
       window_of_two_points(a, b, 0.5f)},
      {"window_of_coords", stored([](WindowRecord& o) { window_of_coords(o, 3, 1, 1, 2, 0.5f); }),
       window_of_coords(3, 1, 1, 2, 0.5f)},
      {"window_of_polyline",
       stored([&](WindowRecord& o) { window_of_polyline(pts, 2, 1, 0.5f, o); }),
       window_of_polyline(pts, 2, 1, 0.5f)},
      {"window_of_bounds", stored([](WindowRecord& o) { window_of_bounds(o, 1, 2, 3, 4, 0.5f); }),
       window_of_bounds(1, 2, 3, 4, 0.5f)},
      {"enlarge_window", stored([&](WindowRecord& o) { enlarge_window(o, w, 0.5f); }),
       enlarge_window(w, 0.5f)},
      {"window_from_row", stored([&](WindowRecord& o) { window_from_row(o, table, 1, 0.5f); }),
       window_from_row(table, 1, 0.5f)},
  };
  for (const auto& c : cases) {
    // expect_window reports only its own lines, so the trace adds which builder failed.
    SCOPED_TRACE(c.what);
    expect_window(c.by_reference, c.value);
  }
}

}  // namespace
}  // namespace kvx
