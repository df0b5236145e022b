/*
 * Turns one level of the index into point, window, contour and sub-level tables.
 * read_level_contours gathers consecutive index lines of one key through read_tab_line, has their
 * pieces filtered or chained, and hands the list to lecture, which stores each piece and ends
 * contours at the separators. The tables only grow during a level and refer to each other by
 * 1-based numbers, so points go in before their window, windows before their contour entry and
 * contours before their sub-level entry.
 */
#include "programs/zlevsort/level_reader.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "progsvc/numio/text_records.h"
#include "progsvc/protocol/error_protocol.h"
#include "progsvc/protocol/open_by_pattern.h"
#include "progsvc/texts/text_fields.h"

namespace kvx::zlevsort {
namespace {

constexpr float kMarkerValue = 99999.0f;

bool is_marker(const Point3& p) { return p.x > kMarkerX || p.z >= kMarkerZ; }

struct Bounds {
  float xmin = kWindowStartMin, ymin = kWindowStartMin;
  float xmax = kWindowStartMax, ymax = kWindowStartMax;
  void widen(const Point3& p) {
    xmin = std::min(xmin, p.x);
    xmax = std::max(xmax, p.x);
    ymin = std::min(ymin, p.y);
    ymax = std::max(ymax, p.y);
  }
  // The order here is xmin, ymin, xmax, ymax, unlike the xmin, xmax, ymin, ymax of a WindowRow.
  static Bounds at(const Point3& p) { return {p.x, p.y, p.x, p.y}; }
};

WindowRow window_row(const Bounds& b, float r, bool plain_enlargement) {
  if (plain_enlargement) return {b.xmin - r, b.xmax + r, b.ymin - r, b.ymax + r};
  // With r = 2, x from 5 to 5.005 is thinner than 0.01 and becomes 2.99 to 7.015, while y grows by
  // 0.01 only.
  if (std::fabs(b.xmax - b.xmin) < kThin)
    return {b.xmin - r - kThin, b.xmax + r + kThin, b.ymin - kThin, b.ymax + kThin};
  return {b.xmin - kThin, b.xmax + kThin, b.ymin - r - kThin, b.ymax + r + kThin};
}

// Closes the window first..(last stored point) with the row of its bounds.
void close_window(LevelTables& t, int first, const Bounds& b, float r, bool plain) {
  // The + 2 stops one short of the limit, so at most kWindowLimit - 1 windows are stored.
  if (t.window_count() + 2 > kWindowLimit) fatal_error(kOverflowError, kWindowOverflowText);
  t.rows.push_back(window_row(b, r, plain));
  t.window_first.push_back(first);
  t.window_last.push_back(t.point_count());
}

void store_piece(const Piece& piece, LevelTables& t, float r, bool curve_mode, float& zmin,
                 float& zmax) {
  Bounds b;
  int k = 1;
  // 64 bits, so that stepping past a last record of 2147483647 cannot overflow.
  std::int64_t rec = piece.first;
  int first = t.point_count() + 1;
  // The read comes before the end test, so even a piece with first beyond last reads one record.
  for (;;) {
    Point3 p;
    numio::read_direct(kResUnit, rec, {p.x, p.y, p.z});
    ++rec;
    if (is_marker(p)) {
      // A leading marker or two in a row leave first beyond the last point, and no empty window is
      // made.
      if (first <= t.point_count()) close_window(t, first, b, r, true);
      first = t.point_count() + 1;
      if (rec > piece.last) return;
      b = Bounds{};
      k = 1;
      continue;
    }
    b.widen(p);
    zmin = std::min(zmin, p.z);
    zmax = std::max(zmax, p.z);
    t.points.push_back(p);
    ++k;
    if (rec <= piece.last && k <= kWindowPoints) continue;
    close_window(t, first, b, r, curve_mode);
    // Tested before the next window is started, otherwise a piece ending on a full window would
    // leave an extra one holding only the shared point.
    if (rec > piece.last) return;
    first = t.point_count();
    b = Bounds::at(t.point(first));
    // The shared point is not counted, so a continued window can hold kWindowPoints + 1 points.
    k = 1;
  }
}

struct IndexLine {
  std::int32_t first = 0;
  std::int32_t last = 0;
  std::int32_t key = 0;
};

bool read_index_line(IndexLine& line) {
  return numio::read_list(kTabUnit, {line.first, line.last, line.key}, numio::Check::status) ==
         numio::kIoOk;
}

std::int64_t sublevel_key(std::int32_t raw, std::int32_t level_key) {
  // Widened before adding, since raw + kKeyStep could exceed 32 bits.
  return std::int64_t{raw} + kKeyStep - level_key;
}

enum class TabOutcome { other_key = 1, level_end = 2, end_of_index = 3 };

// Appends the following lines of the current key to the pieces. On another key the line read is
// left in `line` and its key becomes the current key.
TabOutcome read_tab_line(PieceList& pieces, std::int64_t& key, std::int32_t level_key,
                         std::int64_t& current, IndexLine& line) {
  // Saved before current can move on: the caller needs the key of the pieces gathered, not that of
  // the line that ended them.
  key = current;
  for (;;) {
    if (!read_index_line(line)) return TabOutcome::end_of_index;
    if (line.key == level_key) return TabOutcome::level_end;
    const std::int64_t k = sublevel_key(line.key, level_key);
    if (k != current) {
      current = k;
      return TabOutcome::other_key;
    }
    pieces.push_back({line.first, line.last});
  }
}

void write_point(const Point3& p) { numio::write_record(kDebugWindowUnit, {p.x, p.y, p.z}); }

void write_window_files(const LevelTables& t) {
  const Point3 marker{kMarkerValue, kMarkerValue, kMarkerValue};
  for (int c = 1; c <= t.contour_count(); ++c) {
    std::string number = int_to_text(c);
    number.erase(number.find_last_not_of(' ') + 1);
    int status = 0;
    open_unformatted(kDebugWindowUnit, "$TMP/c" + number + ".tmp", 2, status);
    numio::write_record(kDebugWindowUnit, {std::int32_t{2}, std::int32_t{0}});
    for (int w = t.first_window(c); w <= t.last_window(c); ++w) {
      const WindowRow& r = t.row(w);
      for (const Point3& p : {Point3{r.xmin, r.ymin, 0.0f}, Point3{r.xmin, r.ymax, 0.0f},
                              Point3{r.xmax, r.ymax, 0.0f}, Point3{r.xmax, r.ymin, 0.0f},
                              Point3{r.xmin, r.ymin, 0.0f}})
        write_point(p);
      write_point(marker);
      for (int p = t.first_point(w); p <= t.last_point(w); ++p) write_point(t.point(p));
      write_point(marker);
    }
    numio::close(kDebugWindowUnit);
  }
}

}  // namespace

void lecture(const PieceList& contours, LevelTables& tables, float radius, bool curve_mode,
             float& zmin, float& zmax) {
  for (const Piece& piece : contours) {
    if (piece.is_separator()) {
      if (static_cast<int>(tables.courbe.size()) + 1 > kContourLimit)
        fatal_error(kOverflowError, kContourOverflowText);
      // The number the next window will get: after windows 1 to 3 the entry is 4. Without its
      // separator a contour would run into the following one.
      tables.courbe.push_back(tables.window_count() + 1);
    } else {
      store_piece(piece, tables, radius, curve_mode, zmin, zmax);
    }
  }
  if (static_cast<int>(tables.niveau.size()) + 1 > kSublevelLimit)
    fatal_error(kOverflowError, kSublevelOverflowText);
  tables.niveau.push_back(static_cast<int>(tables.courbe.size()));
}

ReadResult read_level_contours(LevelTables& tables, const ReadOptions& o) {
  tables = LevelTables{};
  ReadResult result;
  float zmin = 99999.0f, zmax = -99999.0f;
  IndexLine line;
  if (read_index_line(line)) {
    result.end_of_index = false;
    if (line.key != o.level_key) {
      std::int64_t current = sublevel_key(line.key, o.level_key);
      for (;;) {
        // On later rounds line still holds the line that ended the previous sub-level, which is
        // the first piece of this one.
        PieceList pieces{{line.first, line.last}};
        std::int64_t key = 0;
        const TabOutcome outcome = read_tab_line(pieces, key, o.level_key, current, line);
        const bool centre = key == o.centre_key;
        const PieceList contours =
            (o.read_mode == 1 || centre)
                ? filter_pieces(kResUnit, pieces, o.short_span, !centre)
                : chain_open_pieces(kResUnit, pieces, o.short_span, o.chaining);
        lecture(contours, tables, o.window_radius, o.curve_mode, zmin, zmax);
        // Reached only after lecture, so the last sub-level is stored even when the index ends
        // without a closing level line.
        if (outcome == TabOutcome::other_key) continue;
        if (outcome == TabOutcome::end_of_index) result.end_of_index = true;
        break;
      }
    }
  }
  // When no point was stored this gives zmax -99998 and zmin 99998, an inverted range.
  result.zmax = zmax + 1.0f;
  result.zmin = zmin - 1.0f;
  result.sublevels = tables.sublevel_count();
  if (o.debug) write_window_files(tables);
  return result;
}

void add_unique(std::vector<int>& list, int value) {
  // The linear search keeps the order of first insertion; its cost grows with the list.
  if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

}  // namespace kvx::zlevsort
