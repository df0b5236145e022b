/*
 * Keeps record ranges as separate contours or joins them by nearest ends. For joining, the ends of
 * qualifying pieces are collected in a list parallel to the candidates, and one chaining loop runs
 * over both with either a linear scan or a grid as its search. The loop queries one finder over
 * last points and one over first points. The scan reads the shared free flags while the grid
 * deletes from its own cells, so flags and finders must change together.
 */
#include "programs/zlevsort/piece_chaining.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "progsvc/numio/numeric_io.h"

namespace kvx::zlevsort {
namespace {

constexpr Piece kSeparator{0, 0};

// Both searches measure with this one float function, so equal distances compare equal in either
// and ties fall the same way.
float squared_xy(float x, float y, const Point3& p) {
  const float dy = y - p.y;
  const float dx = x - p.x;
  return dy * dy + dx * dx;
}

// Widened before subtracting, so that the difference cannot overflow int.
std::int64_t span_of(const Piece& p) {
  return static_cast<std::int64_t>(p.last) - static_cast<std::int64_t>(p.first);
}

const Point3& end_of(const PieceEnds& e, bool use_last) { return use_last ? e.last : e.first; }

// The free candidates' first or last points in a uniform grid over their bounding box, about one
// point a cell. Points with a coordinate that is not finite are left out: their distance to any
// query is infinite or NaN, never below kNoNeighbour.
class EndGrid {
 public:
  EndGrid(const std::vector<PieceEnds>& ends, bool use_last) : ends_(ends), use_last_(use_last) {
    double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
    std::size_t k = 0;
    for (const PieceEnds& e : ends) {
      const Point3& p = end_of(e, use_last);
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
      x0 = std::min(x0, double{p.x});
      x1 = std::max(x1, double{p.x});
      y0 = std::min(y0, double{p.y});
      y1 = std::max(y1, double{p.y});
      ++k;
    }
    if (k == 0) return;
    x0_ = x0;
    y0_ = y0;
    // Example: 100 points over a 100 by 100 box give h_ = 10 and 11 by 11 cells; 100 points on a
    // line of length 100 give h_ = 1 and 101 cells. The 1e-3 floor keeps h_ above zero when all
    // points coincide.
    const double w = x1 - x0, h = y1 - y0;
    // h_ >= max(w, h) / k keeps the cell count at most about 3k.
    h_ = std::max(
        {std::sqrt(w * h / static_cast<double>(k)), std::max(w, h) / static_cast<double>(k), 1e-3});
    nx_ = static_cast<int>(w / h_) + 1;
    ny_ = static_cast<int>(h / h_) + 1;
    cells_.resize(static_cast<std::size_t>(nx_) * static_cast<std::size_t>(ny_));
    for (std::size_t i = 0; i < ends.size(); ++i) {
      const Point3& p = end_of(ends[i], use_last);
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
      cells_[cell_of(p.x, p.y)].push_back(static_cast<int>(i));
    }
  }

  // Precondition: i is still in its cell, because erasing at the end iterator of a failed find is
  // undefined. Points the constructor left out are skipped by the same test.
  void remove(int i) {
    const Point3& p = end_of(ends_[static_cast<std::size_t>(i)], use_last_);
    if (cells_.empty() || !std::isfinite(p.x) || !std::isfinite(p.y)) return;
    std::vector<int>& cell = cells_[cell_of(p.x, p.y)];
    cell.erase(std::find(cell.begin(), cell.end(), i));
  }

  // Rings of cells around the query's cell: after the rings up to r, every point not yet seen
  // lies at least r cells widths away; the search ends when the best squared distance is below
  // that bound (shrunk by 0.1 % against rounding of the REAL distances), or when the bound reaches
  // kNoNeighbour, or when the rings cover the grid.
  Nearest nearest(float x, float y) const {
    Nearest best;
    if (cells_.empty() || !std::isfinite(x) || !std::isfinite(y)) return best;
    const double cx = std::floor((double{x} - x0_) / h_);
    const double cy = std::floor((double{y} - y0_) / h_);
    // Rings to cross before the grid is reached: cx = -3 gives 3, cx = nx_ + 1 gives 2, a query
    // inside gives 0. A point in ring r0 may be only r0 - 1 cell widths away, hence the test
    // below, which also bounds cx and cy before the casts to long.
    const double out_x = std::max({0.0, -cx, cx - (nx_ - 1)});
    const double out_y = std::max({0.0, -cy, cy - (ny_ - 1)});
    const double r0 = std::max(out_x, out_y);
    if (beyond_reach(r0 - 1.0)) return best;
    const long qx = static_cast<long>(cx), qy = static_cast<long>(cy);
    for (long r = static_cast<long>(r0);; ++r) {
      visit_ring(qx, qy, r, x, y, best);
      // With h_ = 10 and r = 2 the bound is 399.6: a best of 300 ends the search, one of 399.8
      // goes on to ring 3. At r = 0 the bound is 0, so a hit in the query's own cell does not end
      // it.
      const double bound = 0.999 * (double(r) * h_) * (double(r) * h_);
      if (best.found && double{best.distance} < bound) break;
      if (beyond_reach(double(r))) break;
      if (qx - r <= 0 && qx + r >= nx_ - 1 && qy - r <= 0 && qy + r >= ny_ - 1) break;
    }
    return best;
  }

 private:
  std::size_t cell_of(float x, float y) const {
    const long ix = std::clamp(static_cast<long>((double{x} - x0_) / h_), 0L, long{nx_ - 1});
    const long iy = std::clamp(static_cast<long>((double{y} - y0_) / h_), 0L, long{ny_ - 1});
    return static_cast<std::size_t>(iy) * static_cast<std::size_t>(nx_) +
           static_cast<std::size_t>(ix);
  }

  // True when no point r cell widths away can come within kNoNeighbour.
  bool beyond_reach(double r) const {
    // Squaring would lose the sign: with h_ = 400, r = -1 would give 159840 and reject a query
    // inside the grid.
    if (r <= 0.0) return false;
    return 0.999 * (r * h_) * (r * h_) >= double{kNoNeighbour};
  }

  void visit_cell(long ix, long iy, float x, float y, Nearest& best) const {
    if (ix < 0 || iy < 0 || ix >= nx_ || iy >= ny_) return;
    const std::vector<int>& cell =
        cells_[static_cast<std::size_t>(iy) * static_cast<std::size_t>(nx_) +
               static_cast<std::size_t>(ix)];
    for (int i : cell) {
      const float d = squared_xy(x, y, end_of(ends_[static_cast<std::size_t>(i)], use_last_));
      if (!(d < kNoNeighbour)) continue;
      // Cells are met in ring order, not candidate order, so a tie needs the explicit index
      // comparison.
      if (!best.found || d < best.distance || (d == best.distance && i < best.index))
        best = {true, i, d};
    }
  }

  void visit_ring(long qx, long qy, long r, float x, float y, Nearest& best) const {
    if (r == 0) {
      visit_cell(qx, qy, x, y, best);
      return;
    }
    // The rows include the corners and the columns leave them out, so no cell is visited twice: r
    // = 1 gives 3 + 3 + 1 + 1 = 8 cells.
    const long xa = std::max(qx - r, 0L), xb = std::min(qx + r, long{nx_ - 1});
    for (long ix = xa; ix <= xb; ++ix) {
      visit_cell(ix, qy - r, x, y, best);
      visit_cell(ix, qy + r, x, y, best);
    }
    const long ya = std::max(qy - r + 1, 0L), yb = std::min(qy + r - 1, long{ny_ - 1});
    for (long iy = ya; iy <= yb; ++iy) {
      visit_cell(qx - r, iy, x, y, best);
      visit_cell(qx + r, iy, x, y, best);
    }
  }

  const std::vector<PieceEnds>& ends_;
  bool use_last_;
  double x0_ = 0.0, y0_ = 0.0, h_ = 1.0;
  int nx_ = 0, ny_ = 0;
  std::vector<std::vector<int>> cells_;
};

class LiteralFinder {
 public:
  LiteralFinder(const std::vector<PieceEnds>& ends, const std::vector<bool>& free, bool use_last)
      : ends_(ends), free_(free), use_last_(use_last) {}
  Nearest nearest(float x, float y) const {
    return nearest_piece_start(x, y, ends_, free_, use_last_);
  }
  // Nothing to do: free_ refers to the flags that chain_with has already cleared.
  void remove(int) {}

 private:
  const std::vector<PieceEnds>& ends_;
  const std::vector<bool>& free_;
  bool use_last_;
};

template <typename Finder>
PieceList chain_with(const PieceList& candidates, const std::vector<PieceEnds>& ends,
                     std::vector<bool>& free, Finder& by_last, Finder& by_first) {
  PieceList out;
  const int n = static_cast<int>(candidates.size());
  // Flag and both finders change in one step; a piece left in a finder could be output twice.
  const auto take = [&](int i) {
    free[static_cast<std::size_t>(i)] = false;
    by_last.remove(i);
    by_first.remove(i);
    out.push_back(candidates[static_cast<std::size_t>(i)]);
  };
  // No test of free is needed, as a pass can take only its own i. Pieces taken here are gone for
  // later searches, so index order matters.
  for (int i = 0; i < n; ++i) {
    const Point3& s = ends[static_cast<std::size_t>(i)].first;
    const Nearest nb = by_last.nearest(s.x, s.y);
    if (nb.found && nb.index == i) {
      take(i);
      out.push_back(kSeparator);
    }
  }
  for (int cursor = 0;;) {
    while (cursor < n && !free[static_cast<std::size_t>(cursor)]) ++cursor;
    if (cursor == n) break;
    const int i = cursor;
    const Point3 s = ends[static_cast<std::size_t>(i)].first;
    const Nearest nb = by_last.nearest(s.x, s.y);
    // Measured before take(i), so i's own last point counts. Example: pieces (0,0)-(5,0),
    // (5,0)-(5,5), (5,5)-(0,0.5) have last points at 25, 50 and 0.25 from s, so limit is 0.25; the
    // chain passes 50 after the second piece and closes at 0.25 after the third, which needs <=
    // rather than <.
    const float limit = nb.found ? nb.distance : kNoNeighbour;
    take(i);
    // Possible although the first pass did not take i: pieces output since then may have held the
    // nearer ends.
    if (nb.found && nb.index == i) {
      out.push_back(kSeparator);
      continue;
    }
    Point3 e = ends[static_cast<std::size_t>(i)].last;
    for (;;) {
      const Nearest nf = by_first.nearest(e.x, e.y);
      if (!nf.found) {
        out.push_back(kSeparator);
        break;
      }
      take(nf.index);
      e = ends[static_cast<std::size_t>(nf.index)].last;
      if (squared_xy(s.x, s.y, e) <= limit) {
        out.push_back(kSeparator);
        break;
      }
    }
  }
  return out;
}

}  // namespace

std::vector<PieceEnds> read_piece_ends(int unit, const PieceList& pieces) {
  std::vector<PieceEnds> ends;
  ends.reserve(pieces.size());
  for (const Piece& p : pieces) {
    PieceEnds e;
    numio::read_direct(unit, p.first, {e.first.x, e.first.y, e.first.z});
    numio::read_direct(unit, p.last, {e.last.x, e.last.y, e.last.z});
    ends.push_back(e);
  }
  return ends;
}

bool ends_differ(const PieceEnds& e) {
  const float d = std::fabs(e.first.x - e.last.x) + std::fabs(e.first.y - e.last.y) +
                  std::fabs(e.first.z - e.last.z);
  return d > kSameEnds;
}

PieceList filter_pieces(int unit, const PieceList& pieces, int span, bool not_centre) {
  PieceList out;
  for (const Piece& p : pieces) {
    // With span 3, records 10..13 fail and 10..14 pass. The ends are read only for pieces that
    // fail here, and only with not_centre set.
    bool keep = span_of(p) > span;
    if (!keep && not_centre) keep = ends_differ(read_piece_ends(unit, {p}).front());
    if (keep) {
      out.push_back(p);
      out.push_back(kSeparator);
    }
  }
  return out;
}

PieceList chain_open_pieces(int unit, const PieceList& pieces, int span, ChainMethod method) {
  PieceList candidates;
  std::vector<PieceEnds> ends;
  const std::vector<PieceEnds> all = read_piece_ends(unit, pieces);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    // Both lists grow together, since chaining looks up ends by candidate index.
    if (span_of(pieces[i]) > span || ends_differ(all[i])) {
      candidates.push_back(pieces[i]);
      ends.push_back(all[i]);
    }
  }
  return chain_candidates(candidates, ends, method);
}

PieceList chain_candidates(const PieceList& candidates, const std::vector<PieceEnds>& ends,
                           ChainMethod method) {
  std::vector<bool> free(candidates.size(), true);
  if (method == ChainMethod::literal) {
    LiteralFinder by_last(ends, free, true), by_first(ends, free, false);
    return chain_with(candidates, ends, free, by_last, by_first);
  }
  EndGrid by_last(ends, true), by_first(ends, false);
  return chain_with(candidates, ends, free, by_last, by_first);
}

Nearest nearest_piece_start(float x, float y, const std::vector<PieceEnds>& ends,
                            const std::vector<bool>& free, bool use_last) {
  Nearest best;
  for (std::size_t i = 0; i < ends.size(); ++i) {
    if (!free[i]) continue;
    const float d = squared_xy(x, y, end_of(ends[i], use_last));
    // One strict comparison sets the range (best.distance starts at kNoNeighbour), keeps the first
    // of equal candidates and rejects NaN. EndGrid::visit_cell must follow the same rules.
    if (d < best.distance) best = {true, static_cast<int>(i), d};
  }
  return best;
}

}  // namespace kvx::zlevsort
