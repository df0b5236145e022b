// The per-line set-up, compaction, active lists and envelope kernels.
#include "kernels/envelope/envelope_sweep.h"

#include <cmath>
#include <limits>
#include <utility>

#include "kernels/envelope/overflow_stops.h"
#include "progsvc/numio/text_records.h"

namespace kvx::envelope {

namespace {

// The range is sampled this much beyond both ends.
constexpr float kRangeWidening = 0.02f;
// Sampling goes on while s is within this of the range end as passed in.
constexpr float kUpperBoundMargin = 1.0f;
// Window ends lie this far beyond the span the window was built for.
constexpr float kWindowEndMargin = 0.02f;
// Compaction keeps records ending within this behind s and starting within width + this ahead.
constexpr float kCompactBehind = 2.0f;
constexpr float kCompactAhead = 2.0f;
// The lists keep records ending within this behind s and starting within width + this ahead.
constexpr float kListBehind = 1.1f;
constexpr float kListAhead = 0.1f;
// A segment reaches a sample this far beyond its ends...
constexpr float kSegmentReach = 0.001f;
// ...taking the end height of an end within this of the sample.
constexpr float kSegmentEndSnap = 0.005f;
// A segment shorter than this is vertical: it gives the larger of its end heights.
constexpr float kVerticalSegment = 0.001f;
// Added under the root of the ball kernel: a circle touches the samples at its rim by 0.002.
constexpr float kBallRimLift = 0.000004f;

float torus_reach(float R2) { return R2 > 0.0f ? R2 : 0.0f; }

}  // namespace

LineStart start_line_sweep(LineSweep& sweep, float t, float& range_start, float& range_end,
                           const WriterConstants& writer, bool debug) {
  if (debug) {
    numio::console_list({" ki nkk", static_cast<std::int32_t>(sweep.segments.size()),
                         static_cast<std::int32_t>(sweep.circles.size()), t});
  }
  LineStart st;
  st.base_step = writer.base_step;
  st.chord_tolerance2 = writer.chord_tolerance2;
  st.fine_width = writer.fine_width;
  st.coarse_width = writer.coarse_width;
  st.upper_bound = range_end + kUpperBoundMargin;
  st.s = range_start;
  range_end = range_end + kRangeWidening;
  range_start = range_start - kRangeWidening;
  orient_segments(sweep.segments);
  sweep.segment_total = static_cast<std::int64_t>(sweep.segments.size());
  sweep.circle_total = static_cast<std::int64_t>(sweep.circles.size());
  sweep.segment_active = 0;
  sweep.circle_active = 0;
  sweep.segment_list.clear();
  sweep.circle_list.clear();
  sweep.coarse_end = kWindowUnset;
  sweep.fine_end = kWindowUnset;
  ++sweep.segment_list_builds;
  ++sweep.circle_list_builds;
  return st;
}

void orient_segments(std::vector<Segment>& segments) {
  for (Segment& g : segments) {
    if (g.b < g.a) {
      std::swap(g.a, g.b);
      std::swap(g.za, g.zb);
    }
  }
}

void compact_segments(LineSweep& sweep, float s, float width) {
  ++sweep.segment_list_builds;  // the list's indices now point at other records
  sweep.coarse_end = s + width + kWindowEndMargin;
  const float low = s - kCompactBehind;
  const float high = s + width + kCompactAhead;
  std::vector<Segment>& r = sweep.segments;
  std::int64_t total = sweep.segment_total;
  std::int64_t active = 0;
  std::int64_t i = 0;
  while (i < total) {
    if (r[i].b < low) {
      r[i] = r[total - 1];
      --total;
      continue;
    }
    if (r[i].a <= high) {
      std::swap(r[i], r[active]);
      ++active;
    }
    ++i;
  }
  sweep.segment_total = total;
  sweep.segment_active = active;
}

void compact_circles(LineSweep& sweep, float R2, float s, float width, std::int64_t near_limit) {
  const float reach = torus_reach(R2);
  ++sweep.circle_list_builds;  // the list's indices now point at other records
  sweep.coarse_end = s + width + kWindowEndMargin;
  const float low = s - kCompactBehind - reach;
  const float high = s + width + kCompactAhead + reach;
  std::vector<CircleSection>& r = sweep.circles;
  std::int64_t total = sweep.circle_total;
  std::int64_t active = 0;
  std::int64_t i = 0;
  while (i < total) {
    if (r[i].p + r[i].radius < low) {
      r[i] = r[total - 1];
      --total;
      continue;
    }
    if (r[i].p - r[i].radius <= high) {
      if (active + 1 > near_limit) stop_near_circle_overflow(active + 1);
      std::swap(r[i], r[active]);
      ++active;
    }
    ++i;
  }
  sweep.circle_total = total;
  sweep.circle_active = active;
}

void lpoint(LineSweep& sweep, float s, float width, std::int64_t list_limit) {
  ++sweep.segment_list_builds;
  sweep.fine_end = s + width + kWindowEndMargin;
  const float low = s - kListBehind;
  const float high = s + width + kListAhead;
  std::vector<Segment>& r = sweep.segments;
  std::vector<std::int64_t>& list = sweep.segment_list;
  list.clear();
  std::int64_t& active = sweep.segment_active;
  for (std::int64_t i = 0; i < active; ++i) {
    while (r[i].b < low) {
      r[i] = r[active - 1];
      r[active - 1].b = kWindowUnset;
      --active;
      if (i >= active) return;
    }
    if (r[i].a <= high) {
      list.push_back(i);
      if (static_cast<std::int64_t>(list.size()) > list_limit) {
        stop_segment_list_overflow(static_cast<std::int64_t>(list.size()));
      }
    }
  }
}

void cer(LineSweep& sweep, float R2, float s, float width, std::int64_t list_limit) {
  const float reach = torus_reach(R2);
  ++sweep.circle_list_builds;
  sweep.fine_end = s + width + kWindowEndMargin;
  const float low = s - kListBehind - reach;
  const float high = s + width + kListAhead + reach;
  std::vector<CircleSection>& r = sweep.circles;
  std::vector<std::int64_t>& list = sweep.circle_list;
  list.clear();
  std::int64_t& active = sweep.circle_active;
  std::int64_t i = 0;
  while (i < active) {
    if (r[i].p + r[i].radius < low) {
      r[i] = r[active - 1];
      --active;
      continue;
    }
    if (r[i].p - r[i].radius <= high) {
      list.push_back(i);
      if (static_cast<std::int64_t>(list.size()) > list_limit) {
        stop_circle_list_overflow(static_cast<std::int64_t>(list.size()));
      }
    }
    ++i;
  }
}

void cer_unbranched(LineSweep& sweep, float R2, float s, float width, std::int64_t list_limit) {
  const float reach = torus_reach(R2);
  ++sweep.circle_list_builds;
  sweep.fine_end = s + width + kWindowEndMargin;
  const float low = s - kListBehind - reach;
  const float high = s + width + kListAhead + reach;
  std::vector<CircleSection>& r = sweep.circles;
  std::int64_t& active = sweep.circle_active;
  std::vector<std::int64_t>& scratch = sweep.list_scratch;
  if (static_cast<std::int64_t>(scratch.size()) < active) scratch.resize(active);
  std::int64_t n = 0;
  std::int64_t i = 0;
  while (i < active) {
    if (r[i].p + r[i].radius < low) {
      r[i] = r[active - 1];
      --active;
      continue;
    }
    const bool in = r[i].p - r[i].radius <= high;
    scratch[n] = i;
    n += static_cast<std::int64_t>(in);
    if (n > list_limit && in) {  // the record just listed overflows the list
      sweep.circle_list.assign(scratch.begin(), scratch.begin() + n);
      stop_circle_list_overflow(n);
    }
    ++i;
  }
  sweep.circle_list.assign(scratch.begin(), scratch.begin() + n);
}

void keep_windows(LineSweep& sweep, const EnvelopeTool& tool, const Capacities& caps,
                  const WriterConstants& writer, float s) {
  const bool literal = sweep.method == EvalMethod::literal;
  const bool coarse = sweep.coarse_end < s;
  if (!coarse && !(sweep.fine_end < s)) return;
  if (coarse) {
    compact_segments(sweep, s, writer.coarse_width);
    compact_circles(sweep, tool.R2, s, writer.coarse_width, caps.near_circles);
  }
  lpoint(sweep, s, writer.fine_width, caps.segment_list);
  if (literal) {
    cer(sweep, tool.R2, s, writer.fine_width, caps.circle_list);
  } else {
    cer_unbranched(sweep, tool.R2, s, writer.fine_width, caps.circle_list);
  }
}

namespace {

// The height of one segment at s, or false when it does not reach s.
bool segment_height(const Segment& g, float s, float& z) {
  if (!(g.a <= s + kSegmentReach && g.b >= s - kSegmentReach)) return false;
  if (g.a <= s && s <= g.b) {
    if (g.b - g.a < kVerticalSegment) {
      z = g.za > g.zb ? g.za : g.zb;
    } else {
      z = g.za + (s - g.a) / (g.b - g.a) * (g.zb - g.za);
    }
    return true;
  }
  if (std::fabs(g.a - s) < kSegmentEndSnap) {
    z = g.za;
    return true;
  }
  if (std::fabs(g.b - s) < kSegmentEndSnap) {
    z = g.zb;
    return true;
  }
  return false;
}

// One circle section met by the lower (upper) sphere envelope at s.
inline void lower_sphere(const CircleSection& c, const EnvelopeTool& tool, bool torus, float s,
                         float& height) {
  if (!torus) {
    if (c.zc - c.radius >= height) return;
    const float dx = std::fabs(c.p - s);
    if (dx > c.radius) return;
    const float z = c.zc - std::sqrt(c.radius * c.radius - dx * dx + kBallRimLift);
    if (z < height) height = z;
  } else {
    if (c.zc - tool.rs > height) return;
    const float dx = std::fabs(c.p - s);
    if (dx > tool.K) return;
    const float q = dx * dx + c.d2;
    if (q >= tool.K2) return;
    float z;
    if (q <= tool.R2 * tool.R2) {
      z = c.zc - tool.rs;
    } else {
      const float e = std::sqrt(q) - tool.R2;
      z = c.zc - std::sqrt(tool.rs2 - e * e);
    }
    if (z < height) height = z;
  }
}

inline void upper_sphere(const CircleSection& c, const EnvelopeTool& tool, bool torus, float s,
                         float& height) {
  if (!torus) {
    if (c.zc + c.radius <= height) return;
    const float dx = std::fabs(c.p - s);
    if (dx > c.radius) return;
    const float z = c.zc + std::sqrt(c.radius * c.radius - dx * dx + kBallRimLift);
    if (z > height) height = z;
  } else {
    if (c.zc + tool.rs < height) return;
    const float dx = std::fabs(c.p - s);
    if (dx > tool.K) return;
    const float q = dx * dx + c.d2;
    if (q >= tool.K2) return;
    float z;
    if (q <= tool.R2 * tool.R2) {
      z = c.zc + tool.rs;
    } else {
      const float e = std::sqrt(q) - tool.R2;
      z = c.zc + std::sqrt(tool.rs2 - e * e);
    }
    if (z > height) height = z;
  }
}

// Brings the copies of the lists up to date.
void copy_listed_segments(LineSweep& sweep) {
  if (sweep.listed_segment_builds == sweep.segment_list_builds) return;
  sweep.listed_segments.clear();
  for (std::int64_t i : sweep.segment_list) sweep.listed_segments.push_back(sweep.segments[i]);
  sweep.listed_segment_builds = sweep.segment_list_builds;
}

void copy_listed_circles(LineSweep& sweep) {
  if (sweep.listed_circle_builds == sweep.circle_list_builds) return;
  sweep.listed_circles.clear();
  for (std::int64_t i : sweep.circle_list) sweep.listed_circles.push_back(sweep.circles[i]);
  sweep.listed_circle_builds = sweep.circle_list_builds;
}

// The positions, ascending, of the copied segments that pass the reach test of segment_height at
// s (the same comparisons, so a record left out is one the kernel passes over).
const std::vector<std::uint32_t>& reaching_segments(LineSweep& sweep, float s) {
  const std::vector<Segment>& g = sweep.listed_segments;
  std::vector<std::uint32_t>& out = sweep.reaching;
  out.resize(g.size());
  const float high = s + kSegmentReach;
  const float low = s - kSegmentReach;
  std::size_t n = 0;
  for (std::size_t k = 0; k < g.size(); ++k) {
    out[n] = static_cast<std::uint32_t>(k);
    n += static_cast<std::size_t>((g[k].a <= high) & (g[k].b >= low));
  }
  out.resize(n);
  return out;
}

// The positions, ascending, of the copied circles within reach of s: the kernels pass over a
// circle whose distance from s exceeds its radius (ball) or K (torus).
const std::vector<std::uint32_t>& reaching_circles(LineSweep& sweep, const EnvelopeTool& tool,
                                                   float s) {
  const std::vector<CircleSection>& c = sweep.listed_circles;
  std::vector<std::uint32_t>& out = sweep.reaching;
  out.resize(c.size());
  std::size_t n = 0;
  if (tool.R2 > 0.0f) {
    const float K = tool.K;
    for (std::size_t k = 0; k < c.size(); ++k) {
      out[n] = static_cast<std::uint32_t>(k);
      n += static_cast<std::size_t>(!(std::fabs(c[k].p - s) > K));
    }
  } else {
    for (std::size_t k = 0; k < c.size(); ++k) {
      out[n] = static_cast<std::uint32_t>(k);
      n += static_cast<std::size_t>(!(std::fabs(c[k].p - s) > c[k].radius));
    }
  }
  out.resize(n);
  return out;
}

}  // namespace

float eval_lower_segments(const LineSweep& sweep, float s) {
  float height = kNoLowerHeight;
  for (std::int64_t i : sweep.segment_list) {
    float z;
    if (segment_height(sweep.segments[i], s, z) && z < height) height = z;
  }
  return height;
}

float eval_upper_segments(const LineSweep& sweep, float s) {
  float height = kNoUpperHeight;
  for (std::int64_t i : sweep.segment_list) {
    float z;
    if (segment_height(sweep.segments[i], s, z) && z > height) height = z;
  }
  return height;
}

float eval_lower_spheres(const LineSweep& sweep, const EnvelopeTool& tool, float s, float height) {
  const bool torus = tool.R2 > 0.0f;
  for (std::int64_t i : sweep.circle_list) lower_sphere(sweep.circles[i], tool, torus, s, height);
  return height;
}

float eval_upper_spheres(const LineSweep& sweep, const EnvelopeTool& tool, float s, float height) {
  const bool torus = tool.R2 > 0.0f;
  for (std::int64_t i : sweep.circle_list) upper_sphere(sweep.circles[i], tool, torus, s, height);
  return height;
}

float eval_lower_segments_indexed(LineSweep& sweep, float s) {
  copy_listed_segments(sweep);
  float height = kNoLowerHeight;
  for (std::uint32_t k : reaching_segments(sweep, s)) {
    float z;
    if (segment_height(sweep.listed_segments[k], s, z) && z < height) height = z;
  }
  return height;
}

float eval_upper_segments_indexed(LineSweep& sweep, float s) {
  copy_listed_segments(sweep);
  float height = kNoUpperHeight;
  for (std::uint32_t k : reaching_segments(sweep, s)) {
    float z;
    if (segment_height(sweep.listed_segments[k], s, z) && z > height) height = z;
  }
  return height;
}

namespace {

// The kernel's root: NaN for a negative (or NaN) argument, as std::sqrt gives it, without the
// library call that reports the domain error.
inline float root_or_nan(float x) {
  return x >= 0.0f ? std::sqrt(x) : std::numeric_limits<float>::quiet_NaN();
}

}  // namespace

// Over the circles within reach, the kernels' decisions are taken as selections instead of
// branches (which the data make unpredictable): every comparison and every height is the
// kernel's own, in the same order, so the result is the same bits. A torus height is computed
// also where the kernel passes over the circle (q >= K^2), and then not taken.
float eval_lower_spheres_indexed(LineSweep& sweep, const EnvelopeTool& tool, float s,
                                 float height) {
  copy_listed_circles(sweep);
  const std::vector<CircleSection>& listed = sweep.listed_circles;
  const std::vector<std::uint32_t>& reaching = reaching_circles(sweep, tool, s);
  if (!(tool.R2 > 0.0f)) {
    for (std::uint32_t k : reaching) {
      const CircleSection& c = listed[k];
      const float dx = std::fabs(c.p - s);
      const float z = c.zc - std::sqrt(c.radius * c.radius - dx * dx + kBallRimLift);
      const bool take = !(c.zc - c.radius >= height) & (z < height);
      height = take ? z : height;
    }
    return height;
  }
  const float R2sq = tool.R2 * tool.R2;
  for (std::uint32_t k : reaching) {
    const CircleSection& c = listed[k];
    const float dx = std::fabs(c.p - s);
    const float q = dx * dx + c.d2;
    const float e = std::sqrt(q) - tool.R2;
    const float z = q <= R2sq ? c.zc - tool.rs : c.zc - root_or_nan(tool.rs2 - e * e);
    const bool take = !(c.zc - tool.rs > height) & !(q >= tool.K2) & (z < height);
    height = take ? z : height;
  }
  return height;
}

float eval_upper_spheres_indexed(LineSweep& sweep, const EnvelopeTool& tool, float s,
                                 float height) {
  copy_listed_circles(sweep);
  const std::vector<CircleSection>& listed = sweep.listed_circles;
  const std::vector<std::uint32_t>& reaching = reaching_circles(sweep, tool, s);
  if (!(tool.R2 > 0.0f)) {
    for (std::uint32_t k : reaching) {
      const CircleSection& c = listed[k];
      const float dx = std::fabs(c.p - s);
      const float z = c.zc + std::sqrt(c.radius * c.radius - dx * dx + kBallRimLift);
      const bool take = !(c.zc + c.radius <= height) & (z > height);
      height = take ? z : height;
    }
    return height;
  }
  const float R2sq = tool.R2 * tool.R2;
  for (std::uint32_t k : reaching) {
    const CircleSection& c = listed[k];
    const float dx = std::fabs(c.p - s);
    const float q = dx * dx + c.d2;
    const float e = std::sqrt(q) - tool.R2;
    const float z = q <= R2sq ? c.zc + tool.rs : c.zc + root_or_nan(tool.rs2 - e * e);
    const bool take = !(c.zc + tool.rs < height) & !(q >= tool.K2) & (z > height);
    height = take ? z : height;
  }
  return height;
}

float envelope_height(LineSweep& sweep, const EnvelopeTool& tool, const Capacities& caps,
                      const WriterConstants& writer, float s, bool upper) {
  keep_windows(sweep, tool, caps, writer, s);
  if (sweep.method == EvalMethod::literal) {
    if (upper) return eval_upper_spheres(sweep, tool, s, eval_upper_segments(sweep, s));
    return eval_lower_spheres(sweep, tool, s, eval_lower_segments(sweep, s));
  }
  if (upper) {
    return eval_upper_spheres_indexed(sweep, tool, s, eval_upper_segments_indexed(sweep, s));
  }
  return eval_lower_spheres_indexed(sweep, tool, s, eval_lower_segments_indexed(sweep, s));
}

}  // namespace kvx::envelope
