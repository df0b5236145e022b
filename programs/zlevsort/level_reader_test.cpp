// Reading a level: index lines and sub-levels, the piece filter, windows of 100 points and their
// rows, end markers inside pieces, the capacities and the debug window files.
#include "programs/zlevsort/level_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "programs/zlevsort/zlevsort_test_support.h"

namespace kvx::zlevsort {
namespace {

using testing::res_file;
using testing::tab_line;
using testing::word;

// An inclusive range of point numbers counted from 1, so {3, 3} is a window of one point. The
// defaulted comparison lets whole vectors of ranges be compared at once.
struct Range {
  int first, last;
  bool operator==(const Range&) const = default;
};

// Windows are numbered from 1 in the tables, so the loop runs up to and including window_count();
// tables without windows give an empty vector.
std::vector<Range> windows_of(const LevelTables& t) {
  std::vector<Range> out;
  for (int w = 1; w <= t.window_count(); ++w) out.push_back({t.first_point(w), t.last_point(w)});
  return out;
}

// Text for failure messages: {1, 100} and {100, 101} come out as "[1-100][100-101]", where a
// shared point shows as a repeated number.
std::string show(const std::vector<Range>& v) {
  std::string s;
  for (const Range& r : v) s += "[" + std::to_string(r.first) + "-" + std::to_string(r.last) + "]";
  return s;
}

// Points 1..n at x = i, y = 2i, z = 10.
std::vector<Point3> line_points(int n) {
  std::vector<Point3> p;
  // x repeats the point number, so a bound or coordinate read back tells which point it came from.
  // Records start at 2, so record r holds x = r - 1.
  for (int i = 1; i <= n; ++i) p.push_back({float(i), float(2 * i), 10.0f});
  return p;
}

// Fixture for the tests that need a level on disk. A test calls pair first, then either store,
// which takes a piece list directly, or read_level_contours, which goes through the index lines.
class LevelReader : public testing::ZlevsortTest {
 protected:
  // kvxcon.res with these points from record 2, kvxcon.tab with these lines; both opened.
  void pair(const std::vector<Point3>& points, const std::string& tab) {
    write("kvxcon.res", res_file(2.0f, points));
    write("kvxcon.tab", tab);
    // Several tests call pair once per case in a loop. The units must be released here so that
    // open_pair attaches them to the files just written.
    numio::close(kResUnit);
    numio::close(kTabUnit);
    testing::open_pair("kvxcon");
  }
  // Stores the contour list as one sub-level of fresh tables.
  LevelTables store(const PieceList& list, float radius = 0.0f, bool curve_mode = true) {
    LevelTables t;
    // The extremes go in reversed, so that the z of an ordinary point replaces both. Tests using
    // store do not look at them afterwards.
    float zmin = 99999.0f, zmax = -99999.0f;
    lecture(list, t, radius, curve_mode, zmin, zmax);
    return t;
  }
};

// A piece of exactly 200 points gives two windows, not three: no further window is left holding
// just the shared point 200. One point more opens it, as {200, 201}.
TEST_F(LevelReader, WindowsOfHundredPointsShareTheirEnds) {
  struct Case {
    int points;
    std::vector<Range> windows;
  } cases[] = {
      {1, {{1, 1}}},
      {100, {{1, 100}}},
      {101, {{1, 100}, {100, 101}}},
      {200, {{1, 100}, {100, 200}}},
      {201, {{1, 100}, {100, 200}, {200, 201}}},
      {250, {{1, 100}, {100, 200}, {200, 250}}},
  };
  for (const Case& c : cases) {
    pair(line_points(c.points), "");
    // The first point is in record 2, so n points end at record n + 1. The {0, 0} entry is the
    // separator that closes the contour.
    const LevelTables t = store({{2, c.points + 1}, {0, 0}});
    EXPECT_EQ(t.point_count(), c.points) << c.points;
    EXPECT_EQ(windows_of(t), c.windows) << c.points << " " << show(windows_of(t));
    ASSERT_EQ(t.contour_count(), 1);
    EXPECT_EQ(t.first_window(1), 1);
    EXPECT_EQ(t.last_window(1), static_cast<int>(c.windows.size()));
    // A later window's bounds start from its shared point.
    if (c.points == 250) {
      // Window 2 covers points 100 to 200, and with radius 0 in curve mode nothing is added, so
      // the bounds equal the coordinates exactly.
      EXPECT_EQ(t.row(2).xmin, 100.0f);
      EXPECT_EQ(t.row(2).xmax, 200.0f);
      // Window 3 starts at shared point 200, whose y is 2 * 200 = 400.
      EXPECT_EQ(t.row(3).ymin, 400.0f);
    }
  }
}

// With R = 2 the curve row is -2, 6, -2, 3. Normal mode adds 0.01 on both axes and R on one: the
// flat line gives -0.01, 4.01, -2.01, 3.01, the vertical one 2.99, 7.015, -0.01, 3.01.
TEST_F(LevelReader, WindowRows) {
  const float r = 2.0f;
  struct Case {
    const char* what;
    std::vector<Point3> points;
    bool curve_mode;
    WindowRow row;
  } cases[] = {
      {"curve mode: R on both axes", {{0, 0, 1}, {4, 1, 1}}, true, {0 - r, 4 + r, 0 - r, 1 + r}},
      {"normal mode: widened across Y",
       {{0, 0, 1}, {4, 1, 1}},
       false,
       {0 - 0.01f, 4 + 0.01f, 0 - r - 0.01f, 1 + r + 0.01f}},
      {"normal mode: a vertical line is widened across X",
       {{5, 0, 1}, {5.005f, 3, 1}},
       false,
       {5 - r - 0.01f, 5.005f + r + 0.01f, 0 - 0.01f, 3 + 0.01f}},
  };
  for (const Case& c : cases) {
    pair(c.points, "");
    const LevelTables t = store({{2, 3}, {0, 0}}, r, c.curve_mode);
    // row(1) indexes its vector without a bounds check, so a wrong count has to stop the test
    // before the reads below.
    ASSERT_EQ(t.window_count(), 1) << c.what;
    EXPECT_EQ(t.row(1).xmin, c.row.xmin) << c.what;
    EXPECT_EQ(t.row(1).xmax, c.row.xmax) << c.what;
    EXPECT_EQ(t.row(1).ymin, c.row.ymin) << c.what;
    EXPECT_EQ(t.row(1).ymax, c.row.ymax) << c.what;
  }
}

// ---- End markers inside a piece ---------------------------------------------------------------

constexpr Point3 kMarker{99999, 99999, 99999};

TEST_F(LevelReader, MarkerInsidePieceStartsAFreshWindowWithoutTheMarkerBounds) {
  pair({{0, 0, 1}, {1, 1, 1}, kMarker, {5, 6, 1}, {7, 8, 1}}, "");
  // Records 2 to 6 hold five entries, and the marker in record 4 takes no point number: records 5
  // and 6 become points 3 and 4.
  const LevelTables t = store({{2, 6}, {0, 0}}, 0.5f, false);
  EXPECT_EQ(t.point_count(), 4);
  // The part after the marker shares no point with the part before it: a separate piece.
  EXPECT_EQ(windows_of(t), (std::vector<Range>{{1, 2}, {3, 4}}));
  // Closed by the marker: R on both axes.
  EXPECT_EQ(t.row(1).xmin, -0.5f);
  EXPECT_EQ(t.row(1).ymax, 1.5f);
  // Bounds from its own points, not from the marker's 99999.
  EXPECT_EQ(t.row(2).xmin, 5 - 0.01f);
  EXPECT_EQ(t.row(2).xmax, 7 + 0.01f);
  // The second part extends by 2 on both axes, and this tie is widened across Y: 6 - 0.51 = 5.49
  // and 8 + 0.51 = 8.51, while x gets just the 0.01.
  EXPECT_EQ(t.row(2).ymin, 6 - 0.5f - 0.01f);
  EXPECT_EQ(t.row(2).ymax, 8 + 0.5f + 0.01f);
}

TEST_F(LevelReader, MarkerBeforeTheLastRecordKeepsTheLastRealPoint) {
  pair({{0, 0, 1}, {1, 1, 1}, kMarker, {5, 6, 1}}, "");
  // The marker is in record 4 and the piece ends at record 5, so the last point stands alone after
  // the break and must still get its own window, {3, 3}.
  const LevelTables t = store({{2, 5}, {0, 0}});
  EXPECT_EQ(t.point_count(), 3);
  EXPECT_EQ(windows_of(t), (std::vector<Range>{{1, 2}, {3, 3}}));
  EXPECT_EQ(t.point(3).x, 5.0f);
}

// The coordinates do not share one limit: 99998 in z already marks an end, while 99998 in x is
// stored as a point.
TEST_F(LevelReader, MarkerCases) {
  struct Case {
    const char* what;
    std::vector<Point3> records;
    std::vector<Range> windows;
  } cases[] = {
      {"a marker as the last record ends the piece",
       {{0, 0, 1}, {1, 1, 1}, {2, 2, 1}, kMarker},
       {{1, 3}}},
      {"a marker first makes no empty window", {kMarker, {1, 1, 1}, {2, 2, 1}}, {{1, 2}}},
      {"two markers in a row", {{0, 0, 1}, kMarker, kMarker, {2, 2, 1}}, {{1, 1}, {2, 2}}},
      {"a code in z marks too", {{0, 0, 1}, {1, 1, 99998}, {2, 2, 1}}, {{1, 1}, {2, 2}}},
      {"x just at 99998 is a point", {{0, 0, 1}, {99998, 1, 1}}, {{1, 2}}},
  };
  for (const Case& c : cases) {
    pair(c.records, "");
    const LevelTables t = store({{2, static_cast<int>(c.records.size()) + 1}, {0, 0}});
    EXPECT_EQ(windows_of(t), c.windows) << c.what << " " << show(windows_of(t));
  }
  // After a full window the marker closes the window of the shared point alone.
  std::vector<Point3> records = line_points(100);
  records.push_back(kMarker);
  records.push_back({1, 1, 1});
  pair(records, "");
  // Records 2 to 101 fill window 1, and the piece goes on, so a second window opens with point
  // 100. The marker in record 102 closes it as {100, 100}, and record 103 becomes point 101 in a
  // fresh window.
  const LevelTables t = store({{2, 103}, {0, 0}});
  EXPECT_EQ(windows_of(t), (std::vector<Range>{{1, 100}, {100, 100}, {101, 101}}));
}

// ---- The piece filter -------------------------------------------------------------------------

TEST_F(LevelReader, PieceFilter) {
  // Records 2..21; records 10 and 15 coincide, 2 and 3 differ.
  std::vector<Point3> pts = line_points(20);
  pts[13] = pts[8];  // record 15 := record 10
  pair(pts, "");
  struct Case {
    const char* what;
    Piece piece;
    // A piece is short when last - first is at most the span: with span 5, 10 to 15 is short and
    // 10 to 16 is not. With span 0 only a single record is short.
    int span;
    // When true, a short piece is dropped only if its end points coincide. When false, being short
    // is enough, which is why {2, 3} changes outcome between the two cases.
    bool not_centre;
    bool kept;
  } cases[] = {
      {"one record, span 0: ends coincide", {5, 5}, 0, true, false},
      {"two records, span 0: kept", {2, 3}, 0, true, true},
      {"span 5, records 10 to 15 with equal ends", {10, 15}, 5, true, false},
      {"span 5, records 10 to 16", {10, 16}, 5, true, true},
      {"span 5, short with different ends", {2, 3}, 5, true, true},
      {"centre: short pieces are dropped", {2, 3}, 5, false, false},
      {"centre: long pieces are kept", {10, 16}, 5, false, true},
  };
  for (const Case& c : cases) {
    const PieceList out = filter_pieces(kResUnit, {c.piece}, c.span, c.not_centre);
    if (c.kept) {
      // A kept piece comes back followed by its separator, hence two entries. A dropped piece
      // leaves no separator behind, or it would count as an empty contour.
      ASSERT_EQ(out.size(), 2u) << c.what;
      EXPECT_EQ(out[0].first, c.piece.first) << c.what;
      EXPECT_TRUE(out[1].is_separator()) << c.what;
    } else {
      EXPECT_TRUE(out.empty()) << c.what;
    }
  }
}

TEST_F(LevelReader, ChainingDropsShortPiecesWithEqualEnds) {
  std::vector<Point3> pts = line_points(20);
  pts[13] = pts[8];
  pair(pts, "");
  // 10..15 is short with equal ends: dropped; 2..3 short with different ends and 10..16 long
  // stay; each is nearest to its own start, so each closes by itself.
  const PieceList out = chain_open_pieces(kResUnit, {{2, 3}, {10, 15}, {10, 16}}, 5);
  // Two pieces, each followed by its separator, make four entries, so the second piece is at index
  // 2.
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0].first, 2);
  EXPECT_EQ(out[2].first, 10);
  EXPECT_EQ(out[2].last, 16);
}

// ---- Index lines and sub-levels ---------------------------------------------------------------

TEST_F(LevelReader, SubLevelsAndTheLevelEnd) {
  // The third value is the key: equal keys in a row form one sub-level, so the three pieces give
  // sub-levels of two contours and one. The key 100000 ends the level, and the line after it is
  // left for the next read.
  pair(line_points(10), tab_line({2, 3, 1}) + tab_line({4, 5, 1}) + tab_line({6, 7, 2}) +
                            tab_line({0, 0, 100000}) + tab_line({8, 9, 100001}));
  LevelTables t;
  ReadResult r = read_level_contours(t, {});
  EXPECT_EQ(r.sublevels, 2);
  EXPECT_FALSE(r.end_of_index);
  EXPECT_EQ(t.contour_count(), 3);
  EXPECT_EQ(t.first_contour(2), 3);
  EXPECT_EQ(t.last_contour(2), 3);
  // Every point has z = 10; the returned extremes lie 1 beyond it on either side.
  EXPECT_EQ(r.zmax, 11.0f);
  EXPECT_EQ(r.zmin, 9.0f);
  // The next level: keys relative to 200000; the index ends after it.
  ReadOptions o;
  o.level_key = 200000;
  // Reading resumes after the end line, since the files stay open. The tables start afresh: 2
  // points rather than 8, the first from record 8 with x = 7.
  r = read_level_contours(t, o);
  EXPECT_EQ(r.sublevels, 1);
  EXPECT_TRUE(r.end_of_index);
  ASSERT_EQ(t.point_count(), 2);
  EXPECT_EQ(t.point(1).x, 7.0f);
  // Nothing left: no sub-level, zmin and zmax of no point.
  r = read_level_contours(t, o);
  EXPECT_EQ(r.sublevels, 0);
  EXPECT_TRUE(r.end_of_index);
  // With no point read, the starting extremes -99999 and 99999 remain and still get the same shift
  // of 1.
  EXPECT_EQ(r.zmax, -99998.0f);
  EXPECT_EQ(r.zmin, 99998.0f);
}

// The end flag is false only in the case where a level-end line stops the read. When every piece
// is dropped the sub-level still counts, so its contour range is empty: first 1, last 0.
TEST_F(LevelReader, IndexQuirks) {
  struct Case {
    const char* what;
    std::string tab;
    int sublevels;
    int contours;
    bool end;
  } cases[] = {
      {"a line of two values continues on the next", " 2 3\r\n 1\r\n 4 5 1\r\n", 1, 2, true},
      {"extra values are skipped", " 2 3 1 99 98\r\n 4 5 1\r\n", 1, 2, true},
      {"commas", " 2, 3, 1\r\n 4 ,5 ,2\r\n", 2, 2, true},
      {"blank lines", " 2 3 1\r\n\r\n 4 5 1\r\n", 1, 2, true},
      {"first line ends the level: empty", tab_line({0, 0, 100000}) + tab_line({2, 3, 1}), 0, 0,
       false},
      {"an unreadable line ends the index", " 2 3 1\r\n x y z\r\n 4 5 1\r\n", 1, 1, true},
      {"pieces all dropped: a sub-level with no contour", " 2 2 1\r\n 3 3 1\r\n", 1, 0, true},
      {"empty index", "", 0, 0, true},
  };
  for (const Case& c : cases) {
    pair(line_points(10), c.tab);
    LevelTables t;
    const ReadResult r = read_level_contours(t, {});
    EXPECT_EQ(r.sublevels, c.sublevels) << c.what;
    EXPECT_EQ(t.contour_count(), c.contours) << c.what;
    EXPECT_EQ(r.end_of_index, c.end) << c.what;
  }
}

TEST_F(LevelReader, CentreSubLevelIsFilteredOthersChained) {
  // Sub-level 1: two pieces that chain into one contour (read mode 0). Sub-level 2 is the centre
  // one: its pieces stay apart and short ones are dropped.
  pair({{0, 0, 1}, {10, 0, 1}, {10, 0.1f, 1}, {0, 0.1f, 1}, {0, 5, 1}, {3, 5, 1}, {6, 5, 1}},
       tab_line({2, 3, 1}) + tab_line({4, 5, 1}) + tab_line({6, 8, 2}) + tab_line({6, 7, 2}));
  ReadOptions o;
  o.read_mode = 0;
  o.centre_key = 2;
  // Records 6 to 8 span 2 and stay; 6 to 7 span 1, are short and go, leaving one contour in
  // sub-level 2. The pieces of sub-level 1 are short too, but their ends differ, so they remain
  // for chaining.
  o.short_span = 1;
  LevelTables t;
  const ReadResult r = read_level_contours(t, o);
  EXPECT_EQ(r.sublevels, 2);
  EXPECT_EQ(t.first_contour(1), 1);
  EXPECT_EQ(t.last_contour(1), 1);
  // The chained contour: two pieces, two windows that share no point.
  EXPECT_EQ(t.first_window(1), 1);
  EXPECT_EQ(t.last_window(1), 2);
  EXPECT_EQ(t.first_contour(2), 2);
  EXPECT_EQ(t.last_contour(2), 2);
}

// ---- Capacities -------------------------------------------------------------------------------

class LevelCapacity : public LevelReader {
 protected:
  // The body runs in a child process that must exit by itself, so the tables here are untouched.
  // Its exit status is 0 even for this fatal error, so the text left in the error file is what
  // shows which limit was hit.
  void expect_fatal(const std::function<void()>& body, const std::string& text) {
    EXPECT_EXIT(body(), ::testing::ExitedWithCode(0), "");
    const std::string log = read("kvxerror.prg");
    EXPECT_NE(log.find(" Error number   11 : " + text + "\r\n"), std::string::npos) << log;
  }
};

TEST_F(LevelCapacity, WindowLimit) {
  pair(line_points(3), "");
  // Each two-record piece takes one window, so this list reaches the highest count allowed, 99999.
  PieceList list(99999, Piece{2, 3});
  list.push_back({0, 0});
  EXPECT_EQ(store(list).window_count(), 99999);
  // Replacing the closing separator with another piece asks for window 100000, which is refused.
  list.back() = {2, 3};
  expect_fatal([&] { store(list); }, "procedure lecture variable t_fen");
}

TEST_F(LevelCapacity, ContourLimit) {
  pair(line_points(3), "");
  // A separator closes a contour even with no piece before it, so contours can be counted without
  // creating any window.
  PieceList list(49999, Piece{0, 0});
  EXPECT_EQ(store(list).contour_count(), 49999);
  list.push_back({0, 0});
  expect_fatal([&] { store(list); }, "procedure lecture variable courbe");
}

TEST_F(LevelCapacity, SublevelLimit) {
  pair(line_points(3), "");
  const auto fill = [&](int n) {
    LevelTables t;
    float zmin = 0, zmax = 0;
    // lecture appends to the tables it is given, and an empty list still adds a sub-level, so n
    // calls give n sub-levels.
    for (int i = 0; i < n; ++i) lecture({}, t, 0.0f, false, zmin, zmax);
    return t.sublevel_count();
  };
  EXPECT_EQ(fill(49999), 49999);
  expect_fatal([&] { fill(50000); }, "procedure lecture variable niveau");
}

// ---- Debug window files -----------------------------------------------------------------------

std::string framed(const std::string& data) {
  // The length goes before and after the data as a single byte, which is enough for the short
  // records built here.
  const char n = static_cast<char>(data.size());
  return n + data + n;
}

std::string point_record(float x, float y, float z) { return framed(word(x) + word(y) + word(z)); }

TEST_F(LevelReader, DebugWindowFiles) {
  pair({{1, 2, 3}, {4, 6, 3}}, tab_line({2, 3, 1}));
  ReadOptions o;
  o.debug = true;
  o.window_radius = 1.0f;
  // Curve mode applies the radius alone on both axes: x from 1 - 1 = 0 to 4 + 1 = 5, y from 2 - 1
  // = 1 to 6 + 1 = 7. Normal mode would also add 0.01 and break the whole numbers expected below.
  o.curve_mode = true;
  LevelTables t;
  read_level_contours(t, o);
  // Row 0, 5, 1, 7 (xmin, xmax, ymin, ymax).
  const std::string expected =
      std::string("\x4b") + framed(word(std::int32_t{2}) + word(std::int32_t{0})) +
      point_record(0, 1, 0) + point_record(0, 7, 0) + point_record(5, 7, 0) +
      point_record(5, 1, 0) + point_record(0, 1, 0) + point_record(99999, 99999, 99999) +
      point_record(1, 2, 3) + point_record(4, 6, 3) + point_record(99999, 99999, 99999) + "\x82";
  // The file holds the window's box as five corners, returning to the first to close it, then an
  // end marker, then the window's own points and a second marker.
  EXPECT_EQ(read("c1.tmp"), expected);
  EXPECT_FALSE(scratch_.exists("c2.tmp"));
}

TEST(AddUnique, AppendsOnlyNewValues) {
  std::vector<int> list;
  // The repeated 3 and 1 are skipped, and the values keep the order of their first appearance
  // rather than being sorted.
  for (int v : {3, 1, 3, 2, 1}) add_unique(list, v);
  EXPECT_EQ(list, (std::vector<int>{3, 1, 2}));
}

}  // namespace
}  // namespace kvx::zlevsort
