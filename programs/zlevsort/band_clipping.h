// Clipping the contours of the first read into the level bands, written as the result file pair
// $TMP/kvxt.res / $TMP/kvxt.tab that the level loop then reads level by level.
//
// kvxt.res (unit 11, unformatted direct, 16-byte records, created new):
//   record     bytes 0-3        4-7     8-11    12-15
//   1          Z offset REAL    0       0       0
//   2, 3, ...  x REAL           y REAL  z REAL  0
// kvxt.tab (unit 12, text, list-directed lines of three INTEGERs, each line a blank then each
// integer in 11 columns separated by one blank, CR LF):
//   piece line      first record, last record, K + s
//   band-end line   2, 2, K
// K is 100000 times the number of bands that have received a piece so far (counting the band
// the line ends); s is the position of the piece's sub-level in the first read. A band that
// receives no piece writes nothing and leaves K as it was.
//
// Order: bands from the top; within a band the sub-levels, their contours, their windows and
// their segments in table order. A piece runs in the direction of its contour and holds the
// start of each of its segments and the end of the last one. A piece is closed by a segment that
// leaves the band or lies outside it, at the end of each contour, and where two windows of a
// contour share no point (an end marker split the host's piece there); the windows of one piece,
// which share their end points, do not close it.
//
// Two methods give the same pieces in the same order:
//   literal  every segment against every band: (bands x segments) clip tests;
//   fast     one pass over the segments; each segment is clipped only against the bands its Z
//            range can meet, found by binary search over the band bounds (when tops and bottoms
//            are both non-increasing; otherwise against every band), each band keeping its own
//            open piece and its own output: O(P log L + output).
// The open piece of a band lives in memory; $TMP/inter.tmp is created by the driver and not used.
#pragma once

#include <vector>

#include "curves/geometry/point.h"
#include "programs/zlevsort/level_list.h"
#include "programs/zlevsort/level_tables.h"

namespace kvx::zlevsort {

inline constexpr int kClipResUnit = 11;
inline constexpr int kClipTabUnit = 12;
// A segment end within this distance of a band bound is raised by it (model units): no point
// of a piece lies exactly on a bound.
inline constexpr float kBoundRaise = 0.001f;

// The open piece of a band: the points appended by clip_segment_to_band, two per segment (the
// records of the scratch file, in order).
using OpenPiece = std::vector<Point3>;

// Appends the part of segment AB inside the band [z2, z1] to the open piece. A and B are copies:
// their z is raised near a bound. status: 1 when the open piece goes on after this segment, 0
// when it ends with it or the segment lies above or below the band.
void clip_segment_to_band(Point3 a, Point3 b, float z1, float z2, OpenPiece& piece, int& status);

// The pieces of one band: their points one after the other, and for each piece its sub-level
// and its point count.
struct BandPieces {
  struct Piece {
    int sublevel;
    int count;
  };
  std::vector<Point3> points;
  std::vector<Piece> pieces;
};

// Moves the open piece into the band's output (the start of each segment, then the end of the
// last one) and empties it.
void write_piece_entry(OpenPiece& piece, int sublevel, BandPieces& out);

enum class ClipMethod { literal, fast };

// The pieces of every band, band by band (band j at [j - 1]), from sub-levels 1 to `sublevels`
// of the tables.
std::vector<BandPieces> clip_bands(const LevelTables& tables, int sublevels,
                                   const BandBounds& bands, ClipMethod method);

// Creates kvxt.res / kvxt.tab on units 11 and 12, writes the Z offset and the bands' pieces, and
// closes both.
void write_clipped_pair(const std::vector<BandPieces>& bands, float z_offset);

// The whole clipping: reads the overlaps, prints "Z1  Z2: " with the bounds of every band,
// clips the contours and writes the pair.
void clip_to_level_bands(const std::vector<float>& levels, const LevelTables& tables, int sublevels,
                         float z_offset, ClipMethod method = ClipMethod::fast);

}  // namespace kvx::zlevsort
