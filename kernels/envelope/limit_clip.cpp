// Limit contour clipping of a section line.
#include "kernels/envelope/limit_clip.h"

#include <cmath>
#include <cstddef>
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

void clip_to_limit(const LimitContour& contour, float t, int sens, float z,
                   std::vector<Segment>& out) {
  const std::vector<LimitVertex>& v = contour.vertices;
  if (v.empty()) return;
  std::vector<float> list{kLowBound, kHighBound};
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
  if (!seen) return;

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

}  // namespace kvx::envelope
