// Reading one level of a result file pair (the host's kvxcon pair or the clipped kvxt pair, open
// on units 11 and 12) into the level tables.
//
// Index lines (unit 12): first record, last record, raw key, read list-directed (values may span
// lines; extra values on a line are skipped). The sub-level key of a line is raw key + 100000 -
// level key; a line whose raw key equals the level key ends the level (its records are not
// read). Consecutive lines of one key form a sub-level; its pieces are kept apart (read mode 1,
// and the centre sub-level) or chained into contours (piece_chaining.h).
//
// Storing a piece (records of unit 11, 16-byte records x, y, z): its points go to the point table
// in windows. A piece's first window takes up to kWindowPoints points; a full window is closed
// and the next one starts with its last point (shared) and takes as many new points again. A
// record with x > kMarkerX or z >= kMarkerZ is an end marker inside the piece: it is not stored;
// it closes the current window when that window holds a point, and the records after it start a
// fresh window (bounds reset, no shared point), so that the two parts are separate pieces for
// the writers. A marker as the piece's last record simply ends the piece.
//
// Window rows from the bounds b and the window radius R:
//   curve mode, and a window closed by a marker   b enlarged by R on both axes
//   normal mode, |xmax - xmin| < kThin            xmin - R - kThin, xmax + R + kThin,
//                                                 ymin - kThin, ymax + kThin
//   normal mode otherwise                         xmin - kThin, xmax + kThin,
//                                                 ymin - R - kThin, ymax + R + kThin
//
// Overflows are fatal error 11 with the texts of level_tables.h: the 100000th window, the 50000th
// contour and the 50000th sub-level of a level. A record beyond the end of the .res file is the
// run-time error of the read; an index line that cannot be read is taken as the end of the index.
//
// Debug window files (debug flag): for each contour c, the curve file $TMP/c<c>.tmp (unit 17):
// a header record of the INTEGERs 2 and 0; then for each window of c its row as the closed
// outline (xmin, ymin), (xmin, ymax), (xmax, ymax), (xmax, ymin), (xmin, ymin) at z = 0, an end
// marker (99999, 99999, 99999), the window's points, another end marker.
#pragma once

#include <cstdint>

#include "programs/zlevsort/level_tables.h"
#include "programs/zlevsort/piece_chaining.h"

namespace kvx::zlevsort {

inline constexpr int kResUnit = 11;
inline constexpr int kTabUnit = 12;
inline constexpr int kDebugWindowUnit = 17;
// End marker tests of a stored record.
inline constexpr float kMarkerX = 99998.0f;
inline constexpr float kMarkerZ = 99998.0f;
// Half width added to the window rows of normal mode; also the width below which a window is
// taken as a vertical line (model units).
inline constexpr float kThin = 0.01f;

struct ReadOptions {
  int read_mode = 1;  // 1 keeps pieces apart, any other value chains them
  std::int32_t level_key = kKeyStep;
  std::int32_t centre_key = -kKeyStep;
  int short_span = 0;  // pieces with last - first at most this are short
  float window_radius = 0.0f;
  bool curve_mode = false;
  bool debug = false;
  ChainMethod chaining = ChainMethod::fast;
};

struct ReadResult {
  int sublevels = 0;  // S
  bool end_of_index = true;
  float zmin = 99998.0f;   // lowest z - 1 of the points stored
  float zmax = -99998.0f;  // highest z + 1
};

// Reads the next level of the index on unit 12 into the tables (started afresh).
ReadResult read_level_contours(LevelTables& tables, const ReadOptions& options);

// Stores the contours of a contour list (pieces of unit 11, each contour closed by (0, 0)) as the
// next sub-level, widening zmin/zmax (the raw extremes, before the +-1 of a read).
void lecture(const PieceList& contours, LevelTables& tables, float radius, bool curve_mode,
             float& zmin, float& zmax);

// Appends value unless the list holds it already.
void add_unique(std::vector<int>& list, int value);

}  // namespace kvx::zlevsort
