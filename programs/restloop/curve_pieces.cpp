/*
 * Reads a curve file back in pieces of limited length and gathers them in one flat point array,
 * with a bounding window and a first and last index, counted from 1, for each piece. gros_out
 * drives the work: sectionce cuts the next piece, which is stored as read or smoothed and thinned,
 * and its points then activate tiles. The PieceReader carries the end-of-file state and the point
 * shared by two neighbouring pieces from one sectionce call to the next. The residue points follow
 * as a last index range without a window, and debug mode also draws the windows.
 */
#include "programs/restloop/curve_pieces.h"

#include <cmath>

#include "curves/files/curve_files.h"
#include "programs/restloop/bezier_curves.h"
#include "programs/restloop/point_reduction.h"
#include "progsvc/numio/numeric_io.h"
#include "progsvc/numio/text_records.h"
#include "progsvc/protocol/error_protocol.h"
#include "progsvc/protocol/open_by_pattern.h"

namespace kvx::restloop {
namespace {

constexpr float kReduceTolerance = 0.015f;
constexpr int kReduceSpan = 40;

// Opens a curve input by its (expanded) name; a missing one is the run-time error naming it. The
// header record is read and set aside (the end of the file there is the run-time error).
void open_curve_input(int unit, const std::string& name) {
  if (open_curve_file(unit, name, 1) != KF_OK) {
    open_old_or_stop(unit, name, numio::Form::unformatted);
  }
  float header_real = 0.0f;
  std::int32_t header_int = 0;
  // Without this read the callers' loops would take the header for their first point.
  numio::read_record(unit, {header_real, header_int});
}

// One place always stays free: with a capacity of 100 and 90 points stored, 9 more are accepted
// and 10 end in the fatal error. The index one past the last point therefore still fits.
void append_checked(CurvePieces& pieces, std::span<const Point3> pts) {
  const std::size_t n = pieces.points.size() + 1;
  if (n + pts.size() > kCurvePointCapacity) {
    fatal_error(kMemoryErrorNumber, " procedure gros_out variable xyz");
  }
  pieces.points.insert(pieces.points.end(), pts.begin(), pts.end());
}

}  // namespace

// The start counts from 1 and the last index is inclusive: 5 points from 11 on give 11 to 15. The
// caller must work out the start before it appends the points.
void min_max(CurvePieces& pieces, int count, std::int32_t start, const WindowRecord& window) {
  if (pieces.windows.size() + 1 > kWindowCapacity) {
    fatal_error(kMemoryErrorNumber, "procedure min_max variable t_fen");
  }
  pieces.windows.push_back({window.xmin, window.xmax, window.ymin, window.ymax});
  pieces.first.push_back(start);
  pieces.last.push_back(start + count - 1);
}

// Fills the piece up to a separator, the end of the file or sec_max points. count is the number of
// the next point, one more than the piece holds. With sec_max = 3 the third point raises it to 4,
// which ends the piece and carries that point over, so the next piece starts with it and the curve
// stays joined.
void sectionce(PieceReader& reader, std::vector<Point3>& piece, WindowRecord& window,
               std::int32_t sec_max) {
  piece.clear();
  std::int32_t count = 1;
  float xmin = 99999.0f, xmax = -99999.0f, ymin = 99999.0f, ymax = -99999.0f;
  // This far value keeps the first point read from passing for a duplicate.
  Point3 last{-99999.0f, -99999.0f, -99999.0f};
  if (reader.has_carry) {
    piece.push_back(reader.carry);
    xmin = xmax = reader.carry.x;
    ymin = ymax = reader.carry.y;
    count = 2;
    last = reader.carry;
  }
  for (;;) {
    Point3 p;
    if (numio::read_record(reader.unit, {p.x, p.y, p.z}, numio::Check::status) != numio::kIoOk) {
      reader.end = true;
      break;
    }
    if (p.x > 99998.0f) {
      // Nothing has been collected yet, so leading and repeated separators are skipped and give no
      // empty piece.
      if (count == 1) continue;
      reader.has_carry = false;
      break;
    }
    // last moves only when a point is kept, so tiny steps add up: after x = 1, 1.0006 is dropped
    // but 1.0012 is kept. A carried point counts as last too, so its repeat is dropped.
    if (std::fabs(last.z - p.z) + std::fabs(last.y - p.y) + std::fabs(last.x - p.x) < 0.001f) {
      numio::console_list({"sectionce:point double ", count, sec_max});
      continue;
    }
    if (count > static_cast<std::int32_t>(kPieceCapacity)) {
      fatal_error(kMemoryErrorNumber, " procedure sectionce variable sec");
    }
    piece.push_back(p);
    xmin = std::min(xmin, p.x);
    xmax = std::max(xmax, p.x);
    ymin = std::min(ymin, p.y);
    ymax = std::max(ymax, p.y);
    ++count;
    if (count > sec_max) {
      reader.carry = p;
      reader.has_carry = true;
      break;
    }
    last = p;
  }
  window = window_of_bounds(xmin, xmax, ymin, ymax, 0.0f);
}

void gros_out(const RunParameters& params, std::int32_t pass, TileState& tiles, CurvePieces& pieces,
              bool smoothing) {
  pieces = CurvePieces{};
  PieceReader reader;
  reader.unit = free_unit();
  // The file number lags the pass by two: pass 12 reads number 10.
  const std::string name = build_numbered_name(params.tmp_dir, "c", pass - 2, " ");
  open_curve_input(reader.unit, name);
  std::vector<Point3> piece;
  for (;;) {
    WindowRecord window;
    sectionce(reader, piece, window, params.sec_max);
    // A piece is empty only when the file ended before another point came.
    if (piece.empty()) break;
    const std::int32_t start = static_cast<std::int32_t>(pieces.points.size()) + 1;
    if (!smoothing) {
      min_max(pieces, static_cast<int>(piece.size()), start, window);
      append_checked(pieces, piece);
    } else {
      std::vector<Point3> smooth = flatten_bezier(piece, kSmoothingFlatness, kSmoothingApexLimit);
      const int n =
          reduce_points(smooth, static_cast<int>(smooth.size()), kReduceTolerance, kReduceSpan);
      smooth.resize(static_cast<std::size_t>(n));
      // The window still comes from the points as read, while the count is that of the thinned
      // curve. The tiles below are also activated from the points as read.
      min_max(pieces, n, start, window);
      append_checked(pieces, smooth);
    }
    activate_tiles(tiles, piece);
    // Tested only after the piece is stored, because the last piece may end with the file and have
    // no separator.
    if (reader.end) break;
  }
  numio::close(reader.unit);
  // Opens the residue's range without a window, so first and last end up one entry longer than
  // windows.
  pieces.first.push_back(static_cast<std::int32_t>(pieces.points.size()) + 1);
  open_curve_input(reader.unit, params.residue);
  for (;;) {
    Point3 p;
    if (numio::read_record(reader.unit, {p.x, p.y, p.z}, numio::Check::status) != numio::kIoOk) {
      break;
    }
    if (pieces.points.size() + 2 > kCurvePointCapacity) {
      fatal_error(kMemoryErrorNumber, " procedure gros_out variable xyz");
    }
    pieces.points.push_back(p);
  }
  numio::close(reader.unit);
  // One past the last residue point, unlike the inclusive ends of the pieces; an empty residue
  // gives a last equal to its first.
  pieces.last.push_back(static_cast<std::int32_t>(pieces.points.size()) + 1);
  if (params.debug) {
    numio::console_list({" nombre de points: ", params.sec_max});
    numio::console_list({"nombre de fenetres:", pieces.window_count()});
    numio::console_list({"nombre de points:", pieces.point_count()});
    write_window_drawing(pieces);
  }
}

// Both a and b count from 1 and are inclusive; with b below a only the header record is written.
void write_point_dump(std::string_view pattern, std::span<const Point3> points, int a, int b) {
  const int unit = free_unit();
  int status = 0;
  open_unformatted(unit, pattern, 2, status);
  numio::write_record(unit, {2.0f, std::int32_t{0}});
  for (int k = a; k <= b; ++k) {
    const Point3& p = points[static_cast<std::size_t>(k - 1)];
    numio::write_record(unit, {p.x, p.y, p.z});
  }
  numio::close(unit);
}

void write_window_drawing(const CurvePieces& pieces) {
  const int unit = free_unit();
  int status = 0;
  open_unformatted(unit, "$TMP/dessin.res", 2, status);
  numio::write_record(unit, {2.0f, std::int32_t{0}});
  numio::write_record(unit, {99999.0f, 99999.0f, 99999.0f, 999.0f});
  for (const WindowRow& w : pieces.windows) {
    // Five corners, the first repeated to close the outline, then a separator that keeps it apart
    // from the next window.
    numio::write_record(unit, {w.xmin, w.ymin, 0.0f});
    numio::write_record(unit, {w.xmin, w.ymax, 0.0f});
    numio::write_record(unit, {w.xmax, w.ymax, 0.0f});
    numio::write_record(unit, {w.xmax, w.ymin, 0.0f});
    numio::write_record(unit, {w.xmin, w.ymin, 0.0f});
    numio::write_record(unit, {99999.0f, 99999.0f, 99999.0f});
  }
  numio::close(unit);
}

}  // namespace kvx::restloop
