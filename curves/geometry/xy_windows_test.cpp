#include "curves/geometry/xy_windows.h"

#include <gtest/gtest.h>

#include <vector>

namespace kvx {

// Found by argument-dependent lookup from the failure messages.
std::ostream& operator<<(std::ostream& os, const WindowRecord& w) {
  return os << "(" << w.xmin << ", " << w.ymin << ", " << w.xmax << ", " << w.ymax << ")";
}

namespace {

void expect_window(const WindowRecord& got, const WindowRecord& want) {
  EXPECT_EQ(got.xmin, want.xmin) << got << " want " << want;
  EXPECT_EQ(got.ymin, want.ymin) << got << " want " << want;
  EXPECT_EQ(got.xmax, want.xmax) << got << " want " << want;
  EXPECT_EQ(got.ymax, want.ymax) << got << " want " << want;
}

const WindowRecord kUnit{0, 0, 1, 1};

TEST(Fenetre, IntersectTable) {
  struct Case {
    const char* what;
    WindowRecord a, b;
    int flag;
  } cases[] = {
      {"same window", kUnit, kUnit, 1},
      {"b inside a", {-1, -1, 2, 2}, kUnit, 1},
      {"overlapping corners", kUnit, {0.5f, 0.5f, 2, 2}, 1},
      {"shared right edge", kUnit, {1, 0, 2, 1}, 1},
      {"shared top edge", kUnit, {0, 1, 1, 2}, 1},
      {"shared corner only", kUnit, {1, 1, 2, 2}, 1},
      {"cross shape, no corner inside", {-1, 0.25f, 2, 0.75f}, {0.25f, -1, 0.75f, 2}, 1},
      {"right of", kUnit, {1.001f, 0, 2, 1}, 0},
      {"left of", kUnit, {-2, 0, -0.001f, 1}, 0},
      {"above", kUnit, {0, 1.001f, 1, 2}, 0},
      {"below", kUnit, {0, -2, 1, -0.001f}, 0},
      {"diagonal apart, x ranges overlap", kUnit, {0.5f, 2, 1.5f, 3}, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(windows_intersect(c.a, c.b), c.flag) << c.what << ": " << c.a << " " << c.b;
    EXPECT_EQ(windows_intersect(c.b, c.a), c.flag) << c.what << " (swapped)";
  }
}

TEST(Fenetre, PointInWindowTable) {
  struct Case {
    const char* what;
    Point3 p;
    int flag;
  } cases[] = {
      {"centre", {0.5f, 0.5f, 99}, 1},        {"on the left border", {0, 0.5f, 0}, 1},
      {"on the top border", {0.5f, 1, 0}, 1}, {"on a corner", {1, 1, 0}, 1},
      {"just right", {1.0001f, 0.5f, 0}, 0},  {"just below", {0.5f, -0.0001f, 0}, 0},
      {"outside in x only", {2, 0.5f, 0}, 0}, {"outside in y only", {0.5f, 2, 0}, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(point_in_window(c.p, kUnit), c.flag) << c.what;
  }
}

TEST(Fenetre, WindowInWindowTable) {
  struct Case {
    const char* what;
    WindowRecord a;
    int flag;
  } cases[] = {
      {"equal", kUnit, 1},
      {"inside touching two borders", {0, 0, 0.5f, 0.5f}, 1},
      {"strictly inside", {0.25f, 0.25f, 0.75f, 0.75f}, 1},
      {"one corner out (xmax, ymax)", {0.5f, 0.5f, 1.5f, 1.5f}, 0},
      {"only (xmax, ymin) out", {0.5f, 0, 1.5f, 0.5f}, 0},
      {"only (xmin, ymax) out", {0, 0.5f, 0.5f, 1.5f}, 0},
      {"encloses b", {-1, -1, 2, 2}, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(window_in_window(c.a, kUnit), c.flag) << c.what << ": " << c.a;
  }
}

TEST(Fenetre, BuildersTakeMinimaAndMaxima) {
  WindowRecord w;
  window_of_two_points(Point3{3, 1, 0}, Point3{1, 2, 0}, 0, w);
  expect_window(w, {1, 1, 3, 2});
  window_of_coords(w, 3, 1, 1, 2, 0.5f);
  expect_window(w, {0.5f, 0.5f, 3.5f, 2.5f});
  window_of_point(Point3{1, 2, 3}, 0.25f, w);
  expect_window(w, {0.75f, 1.75f, 1.25f, 2.25f});
  window_of_bounds(w, 1, 2, 3, 4, 1);
  expect_window(w, {0, 2, 3, 5});
  WindowRecord e;
  enlarge_window(e, w, -0.5f);
  expect_window(e, {0.5f, 2.5f, 2.5f, 4.5f});
}

TEST(Fenetre, PolylineEitherDirection) {
  const std::vector<Point3> pts{{9, 9, 0}, {1, 5, 0}, {-2, 3, 0}, {4, -1, 0}, {9, 9, 0}};
  WindowRecord up, down;
  window_of_polyline(pts, 2, 4, 0, up);
  window_of_polyline(pts, 4, 2, 0, down);
  expect_window(up, {-2, -1, 4, 5});
  expect_window(down, {-2, -1, 4, 5});
  window_of_polyline(pts, 3, 3, 1, up);
  expect_window(up, {-3, 2, -1, 4});
  // A range outside the array: the inverted start window, which overlaps nothing.
  window_of_polyline(pts, 7, 9, 0, up);
  expect_window(up, {99999, 99999, -99999, -99999});
  EXPECT_EQ(windows_intersect(up, kUnit), 0);
}

TEST(Fenetre, RowsStoreTheOtherOrder) {
  std::vector<WindowRow> table(2), other(1);
  const WindowRecord w{1, 2, 3, 4};
  store_window_row(table, 2, w, 0);
  EXPECT_EQ(table[1].xmin, 1.0f);
  EXPECT_EQ(table[1].xmax, 3.0f);
  EXPECT_EQ(table[1].ymin, 2.0f);
  EXPECT_EQ(table[1].ymax, 4.0f);
  WindowRecord back;
  window_from_row(back, table, 2, 0);
  expect_window(back, w);
  // A margin of 0.5 when storing and again when reading enlarges by 1 on each side.
  store_window_row(table, 1, w, 0.5f);
  window_from_row(back, table, 1, 0.5f);
  expect_window(back, {0, 1, 4, 5});
  copy_window_row(other, 1, table, 2, 1);
  float xmin, xmax, ymin, ymax;
  window_row_bounds(xmin, xmax, ymin, ymax, other, 1, 0);
  EXPECT_EQ(xmin, 0.0f);
  EXPECT_EQ(xmax, 4.0f);
  EXPECT_EQ(ymin, 1.0f);
  EXPECT_EQ(ymax, 5.0f);
  store_window_row_bounds(other, 1, 1, 2, 3, 4, 0);
  window_bounds(xmin, xmax, ymin, ymax, w, 2);
  EXPECT_EQ(xmin, -1.0f);
  EXPECT_EQ(ymax, 6.0f);
  enlarge_bounds(xmin, xmax, ymin, ymax, 1, 2, 3, 4, 0.5f);
  EXPECT_EQ(xmax, 2.5f);
  EXPECT_EQ(ymin, 2.5f);
}

TEST(Fenetre, CentreAndFarCorner) {
  Point3 c{7, 7, 42};
  window_centre(c, {0, 0, 4, 2});
  EXPECT_EQ(c.x, 2.0f);
  EXPECT_EQ(c.y, 1.0f);
  EXPECT_EQ(c.z, 42.0f);
  EXPECT_EQ(window_far_corner_distance({0, 0, 4, 3}, Point3{0, 0, 0}), 5.0f);
  EXPECT_EQ(window_far_corner_distance({0, 0, 4, 3}, Point3{4, 3, 0}), 5.0f);
  EXPECT_EQ(window_far_corner_distance({0, 0, 6, 8}, Point3{3, 4, 0}), 5.0f);
}

}  // namespace
}  // namespace kvx
