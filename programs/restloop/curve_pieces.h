// Reading the previous curves into pieces (module rpcourbe): the curves of the previous pass,
// $TMP/c<k-2>, cut into pieces of at most sec_max points with a window row and an index range
// each, followed by the residue points of $TMP/residu.tmp as a last group without a window. Each
// piece activates the tiles it comes near.
//
// Both inputs are curve files (header record of a REAL and an INTEGER, then 12-byte point
// records; x above 99998 is an end marker). A missing file is the run-time error of an OLD open
// naming it; a file without its header record the end-of-file run-time error. A read error or
// the end of the file while reading points ends the reading quietly.
//
// Pieces: consecutive pieces of one curve share their end point; pieces never span two curves;
// leading and repeated markers are skipped; a point within 0.001 (L1) of the last is dropped with
// the console line "sectionce:point double " count sec_max.
//
// Capacities (fatal error 100): 10,000 points in a piece (" procedure sectionce variable sec"),
// 10,000 pieces ("procedure min_max variable t_fen"), 330,000 curve points
// (" procedure gros_out variable xyz"). The smoothed buffer grows as needed.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "curves/geometry/point.h"
#include "curves/geometry/xy_windows.h"
#include "programs/restloop/run_parameters.h"
#include "programs/restloop/tile_grid.h"

namespace kvx::restloop {

inline constexpr std::size_t kCurvePointCapacity = 330000;
inline constexpr std::size_t kPieceCapacity = 10000;
inline constexpr std::size_t kWindowCapacity = 10000;

// The curve point array with its pieces. Piece w (1..window_count) occupies points
// first[w-1] .. last[w-1] (1-based); entry window_count of first/last is the residue group, whose
// points run from its first index up to, not including, its last.
struct CurvePieces {
  std::vector<Point3> points;  // point_count() points
  std::vector<WindowRow> windows;
  std::vector<std::int32_t> first, last;
  int window_count() const { return static_cast<int>(windows.size()); }
  int point_count() const { return static_cast<int>(points.size()); }
  std::int32_t residue_first() const { return first.back(); }
  std::int32_t residue_end() const { return last.back(); }
};

// Reads $TMP/c<pass - 2> and the residue file into pieces, activating tiles along each
// unsmoothed piece. With smoothing each piece is flattened as a quadratic Bezier curve and
// reduced before it is stored; its window stays that of the unsmoothed piece.
void gros_out(const RunParameters& params, std::int32_t pass, TileState& tiles, CurvePieces& pieces,
              bool smoothing);

// The reading state of one curve file.
struct PieceReader {
  int unit = 0;
  bool end = false;
  bool has_carry = false;
  Point3 carry;
};
// The next piece into `piece` (emptied first) and its window record.
void sectionce(PieceReader& reader, std::vector<Point3>& piece, WindowRecord& window,
               std::int32_t sec_max);
// Registers a piece of `count` points starting at `start`.
void min_max(CurvePieces& pieces, int count, std::int32_t start, const WindowRecord& window);

// Debug files: points a..b of an array as a curve file (header (2.0, 0)), and the windows as
// rectangles in $TMP/dessin.res.
void write_point_dump(std::string_view pattern, std::span<const Point3> points, int a, int b);
void write_window_drawing(const CurvePieces& pieces);

}  // namespace kvx::restloop
