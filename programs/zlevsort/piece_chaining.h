// The pieces of one sub-level as the index lists them, kept apart (filter) or joined into
// contours by nearest ends (chaining).
//
// A piece is a range first..last of records of the open .res file (unit 11). A contour list is a
// list of pieces in which each contour is closed by the separator (0, 0).
//
// Chaining, over the candidates in index order, each marked free until it is output:
//   1. Candidates: pieces with last - first > span, and shorter pieces whose first and last
//      points differ by more than kSameEnds (|dx| + |dy| + |dz|); a shorter piece whose ends
//      coincide is dropped.
//   2. Each candidate i whose own last point is the nearest free last point to its first point
//      is a closed contour: output i, (0, 0).
//   3. Chains: take the first free candidate i, S its first point, D the squared distance from S
//      to the nearest free last point (i included; kNoNeighbour when none is in range); output
//      i. When that nearest was i itself the contour ends. Otherwise follow, from the last point
//      E, the free candidate whose first point is nearest to E: output it, E := its last point,
//      until no free start lies in range or the squared XY distance from S to E is at most D;
//      then the contour ends.
// Nearness is the squared XY distance d = (y - py)^2 + (x - px)^2 in REAL arithmetic; a candidate
// is found only with d < kNoNeighbour, and of equal distances the first candidate in index order
// wins.
//
// Two methods give the same contours: the literal one scans every free candidate at each search
// (O(k^2) for k pieces); the fast one keeps the free first and last points in uniform grids and
// searches rings of cells around the query until no unvisited cell can hold a point as near as
// the best found, ties broken by candidate order.
#pragma once

#include <vector>

#include "curves/geometry/point.h"

namespace kvx::zlevsort {

struct Piece {
  int first = 0;
  int last = 0;
  bool is_separator() const { return first == 0 && last == 0; }
};
using PieceList = std::vector<Piece>;

// Ends of a piece closer than this (|dx| + |dy| + |dz|, model units) coincide.
inline constexpr float kSameEnds = 0.0001f;
// Start and bound of the nearest-end search: nothing farther than its square root (about 316.2
// model units) is ever found.
inline constexpr float kNoNeighbour = 99999.0f;

// The first and the last point of a piece.
struct PieceEnds {
  Point3 first;
  Point3 last;
};

// The first and the last point of each piece, read from the .res file on `unit`.
std::vector<PieceEnds> read_piece_ends(int unit, const PieceList& pieces);

// True when the ends differ by more than kSameEnds.
bool ends_differ(const PieceEnds& e);

// Keeps each acceptable piece as a contour of its own: a piece with last - first > span; a
// shorter one only outside the centre sub-level (not_centre) and when its ends differ (read from
// `unit`).
PieceList filter_pieces(int unit, const PieceList& pieces, int span, bool not_centre);

enum class ChainMethod { literal, fast };

// Candidate selection and chaining (steps 1 to 3 above) of the pieces on `unit`.
PieceList chain_open_pieces(int unit, const PieceList& pieces, int span,
                            ChainMethod method = ChainMethod::fast);

// Steps 2 and 3 over candidates whose ends are given (all candidates, in order).
PieceList chain_candidates(const PieceList& candidates, const std::vector<PieceEnds>& ends,
                           ChainMethod method);

// The literal search: among the free candidates (free[i]) in order, the nearest first point
// (use_last false) or last point (use_last true) to (x, y). found false when none lies in range.
struct Nearest {
  bool found = false;
  int index = -1;
  float distance = kNoNeighbour;
};
Nearest nearest_piece_start(float x, float y, const std::vector<PieceEnds>& ends,
                            const std::vector<bool>& free, bool use_last);

}  // namespace kvx::zlevsort
