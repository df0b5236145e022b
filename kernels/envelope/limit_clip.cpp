// Limit contour clipping of a section line.
#include "kernels/envelope/limit_clip.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <utility>

#include "progsvc/numio/numeric_io.h"

namespace kvx::envelope {

namespace {

constexpr float kNudge = 0.001f;
constexpr float kFlat = 0.0001f;
constexpr float kLowBound = -80000.0f;
constexpr float kHighBound = 80000.0f;
constexpr float kDropped = 99999.0f;
constexpr float kKeptBelow = 90000.0f;
constexpr float kFirstTolerance = 0.002f;
constexpr float kRetryTolerance = 0.1f;
constexpr float kRetryBelow = 0.01f;
constexpr float kOutsideLow = -90000.0f;
constexpr float kOutsideHigh = 90000.0f;

bool pen_lift(const LimitVertex& v) { return v.x > kLimitPenLiftX; }

// Entry i is dropped when some later entry lies within the tolerance of it.
void mark_duplicates(std::vector<float>& list, float tolerance) {
  for (std::size_t i = 0; i + 1 < list.size(); ++i) {
    if (!(list[i] <= kKeptBelow)) continue;
    for (std::size_t j = i + 1; j < list.size(); ++j) {
      if (std::fabs(list[j] - list[i]) <= tolerance) {
        list[i] = kDropped;
        break;
      }
    }
  }
}

// For each i, entry i is exchanged with every later entry that is smaller; kept as it stands so
// that equal values of either sign and unordered values end where they always did.
void exchange_sort(std::vector<float>& list) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    for (std::size_t j = i + 1; j < list.size(); ++j) {
      if (list[j] < list[i]) std::swap(list[i], list[j]);
    }
  }
}

std::size_t count_kept(const std::vector<float>& list) {
  std::size_t n = 0;
  for (float v : list) {
    if (v < kKeptBelow) ++n;
  }
  return n;
}

}  // namespace

LimitContour read_limit_unit(int unit) {
  LimitContour contour;
  if (numio::read_record(unit, {}, numio::Check::content) != numio::kIoOk) return contour;
  for (;;) {
    LimitVertex v;
    if (numio::read_record(unit, {v.x, v.y}, numio::Check::content) != numio::kIoOk) break;
    contour.vertices.push_back(v);
  }
  return contour;
}

void intersect_limit_segment(float& u0, float w0, float e0, float& u1, float w1, float e1, float t,
                             float& w, float& e, int& ok) {
  ok = 0;
  if (std::fabs(u0 - t) < kNudge) u0 = t + kNudge;
  if (std::fabs(u1 - t) < kNudge) u1 = t + kNudge;
  if ((u0 < t && u1 < t) || (u0 > t && u1 > t)) return;
  if (std::fabs(u1 - u0) < kFlat) return;
  const float f = (t - u0) / (u1 - u0);
  w = w0 + f * (w1 - w0);
  e = e0 + f * (e1 - e0);
  ok = 1;
}

bool limit_crossings(const LimitContour& contour, float t, int sens, std::vector<float>& list) {
  list.clear();
  const std::vector<LimitVertex>& v = contour.vertices;
  if (v.empty()) return false;
  list = {kLowBound, kHighBound};
  bool seen = false;
  // The across coordinate of the previous vertex, with its nudge carried into the next segment.
  const auto across = [sens](const LimitVertex& p) { return sens == 0 ? p.x : p.y; };
  const auto along = [sens](const LimitVertex& p) { return sens == 0 ? p.y : p.x; };
  float u_prev = across(v[0]);
  float scratch = 0.0f;
  for (std::size_t i = 1; i < v.size(); ++i) {
    float u = across(v[i]);
    if (!pen_lift(v[i]) && !pen_lift(v[i - 1])) {
      seen = true;
      float w = 0.0f;
      int ok = 0;
      intersect_limit_segment(u_prev, along(v[i - 1]), scratch, u, along(v[i]), scratch, t, w,
                              scratch, ok);
      if (ok == 1) list.push_back(w);
    }
    u_prev = u;
  }
  if (!seen) list.clear();
  return seen;
}

void pair_crossings(std::vector<float>& list, float z, std::vector<Segment>& out) {
  float tolerance = kFirstTolerance;
  std::size_t n = 0;
  for (;;) {
    mark_duplicates(list, tolerance);
    exchange_sort(list);
    n = count_kept(list);
    if (n % 2 == 0) break;
    if (tolerance < kRetryBelow) {
      tolerance = kRetryTolerance;
      continue;
    }
    list = {kOutsideLow, kOutsideHigh};
    n = 2;
    break;
  }
  for (std::size_t k = 0; k + 1 < n; k += 2) out.push_back({list[k], z, list[k + 1], z});
}

void clip_to_limit(const LimitContour& contour, float t, int sens, float z,
                   std::vector<Segment>& out) {
  std::vector<float> list;
  if (limit_crossings(contour, t, sens, list)) pair_crossings(list, z, out);
}

LimitIndex index_limit(const LimitContour& contour, int sens, float first, float last, float p) {
  LimitIndex index;
  const std::vector<LimitVertex>& v = contour.vertices;
  const auto across = [sens](const LimitVertex& q) -> double { return sens == 0 ? q.x : q.y; };
  // Segment k joins vertices k and k + 1; its across range, or none.
  std::vector<std::pair<double, double>> ranges;
  std::size_t finite = 0;
  double spans = 0.0;
  const double lo = std::min<double>(first, last);
  const double hi = std::max<double>(first, last);
  const bool lines_finite = std::isfinite(lo) && std::isfinite(hi);
  for (std::size_t k = 0; k + 1 < v.size(); ++k) {
    if (pen_lift(v[k]) || pen_lift(v[k + 1])) {
      ranges.emplace_back(1.0, 0.0);  // no segment
      continue;
    }
    index.has_segment = true;
    const double a = across(v[k]), b = across(v[k + 1]);
    if (!std::isfinite(a) || !std::isfinite(b)) {
      index.everywhere.push_back(static_cast<std::uint32_t>(k));
      ranges.emplace_back(1.0, 0.0);
      continue;
    }
    // A line within the nudge of a vertex takes it just beyond itself; widen by more than the
    // nudge and than the rounding of |u - t| at this magnitude.
    const double slack = 2.0 * kNudge + (std::fabs(a) + std::fabs(b) + 1.0) / (1 << 20);
    const double u0 = std::min(a, b) - slack, u1 = std::max(a, b) + slack;
    ranges.emplace_back(u0, u1);
    ++finite;
    if (lines_finite) spans += std::max(0.0, std::min(u1, hi) - std::max(u0, lo));
  }
  // Cells of the line step; coarser when the segments would fill more than a few cells each on
  // average beyond one entry per cell, or the cells would be too many.
  constexpr double kEntriesPerSegment = 8.0;
  constexpr double kMostCells = 1 << 20;
  double width = std::isfinite(p) && p > 0.0f ? static_cast<double>(p) : 1.0;
  std::size_t cells = 1;
  if (lines_finite) {
    width = std::max(width, (hi - lo) / kMostCells);
    // About spans / width + 2 entries per segment: at most a few per segment and one per cell.
    const double step_cells = std::floor((hi - lo) / width) + 1.0;
    width =
        std::max(width, spans / (kEntriesPerSegment * static_cast<double>(finite) + step_cells));
    if (width > 0.0) cells = static_cast<std::size_t>(std::floor((hi - lo) / width)) + 1;
  }
  CellIndex& c = index.cells;
  c.base = lines_finite ? lo : 0.0;
  c.width = width > 0.0 ? width : 1.0;
  c.offsets.assign(cells + 1, 0);  // cell_of needs the cell count while filling
  const CellIndex probe = c;
  fill_index(c, cells, ranges.size(), [&](std::size_t k, std::size_t& a, std::size_t& b) {
    if (!(ranges[k].first <= ranges[k].second)) return false;
    a = probe.cell_of(ranges[k].first);
    b = probe.cell_of(ranges[k].second);
    return true;
  });
  return index;
}

bool limit_crossings(const LimitContour& contour, const LimitIndex& index, float t, int sens,
                     LimitScratch& scratch) {
  std::vector<float>& list = scratch.crossings;
  list.clear();
  if (!index.has_segment) return false;
  if (!std::isfinite(t)) return limit_crossings(contour, t, sens, list);
  list = {kLowBound, kHighBound};
  // The line's cell and the segments met everywhere, merged into file order.
  const CellIndex& c = index.cells;
  const std::size_t cell = c.cell_of(t);
  const auto first = c.items.begin() + c.offsets[cell];
  const auto last = c.items.begin() + c.offsets[cell + 1];
  std::vector<std::uint32_t>& segments = scratch.segments;
  segments.clear();
  std::merge(first, last, index.everywhere.begin(), index.everywhere.end(),
             std::back_inserter(segments));
  const std::vector<LimitVertex>& v = contour.vertices;
  const auto across = [sens](const LimitVertex& p) { return sens == 0 ? p.x : p.y; };
  const auto along = [sens](const LimitVertex& p) { return sens == 0 ? p.y : p.x; };
  // Each vertex is nudged by the same rule whichever segment meets it first, so a segment's
  // crossing depends on its own two vertices only.
  float e = 0.0f;
  for (std::uint32_t k : segments) {
    float u0 = across(v[k]);
    float u1 = across(v[k + 1]);
    float w = 0.0f;
    int ok = 0;
    intersect_limit_segment(u0, along(v[k]), 0.0f, u1, along(v[k + 1]), 0.0f, t, w, e, ok);
    if (ok == 1) list.push_back(w);
  }
  return true;
}

void clip_to_limit(const LimitContour& contour, const LimitIndex& index, float t, int sens, float z,
                   LimitScratch& scratch, std::vector<Segment>& out) {
  if (limit_crossings(contour, index, t, sens, scratch)) pair_crossings(scratch.crossings, z, out);
}

}  // namespace kvx::envelope
