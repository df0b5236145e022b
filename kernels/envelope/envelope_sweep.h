// Envelope evaluation along a section line, with active lists.
//
// A line carries the section segments and circle sections of its cuts (section_cuts.h). The
// writers sample it at positions s that mostly move forward: an adaptive writer steps at most one
// base step ahead of its last accepted point and then samples midpoints back towards it. For
// each s the sweep keeps short lists of the records that can reach s and evaluates from them the
// lower envelope (least height) or the upper envelope (greatest height).
//
// Windows. The stores are compacted every coarse width (50) along the line: records wholly
// behind s - 2 (circles: s - 2 - R2) are dropped for the rest of the line, records starting
// before s + width + 2 (+ R2) move to the front as the active records. The lists are rebuilt
// every fine width (3): active records ending behind s - 1.1 (- R2) leave the active front,
// active records starting before s + width + 0.1 (+ R2) are listed. Since every later sample lies
// at most about one unit behind the largest s seen, a record that leaves cannot reach a later
// sample, and the listed records give the same envelope as all records of the line.
//
// The reordering is kept exactly as the calculators always did it, so that counts and the
// limits they trip stay the same: the segment list marks the vacated copy of a record it drops
// (b := -999999, dropped at the next compaction); the circle list does not, so the moved record
// exists twice until the next compaction lists both (counts grow, the envelope does not change).
//
// Evaluation. The literal method runs every kernel over every listed record at each sample. The
// indexed method (the default) copies the listed records, in list order, at the first sample
// after each list rebuild, and at each sample first picks out, without branching, the copied
// records whose along extent reaches the sample (the kernels' own reach tests: a segment within
// 0.001 of its ends, a circle within its radius, a torus within K), then runs the kernels over
// those only, in list order. A record that does not reach the sample leaves the height as it is
// in the literal method, and the order in which the kernels meet the others is the same, so the
// heights are the same bits: the order matters, since a record is passed over when its top
// (bottom) cannot beat the height so far, although the rim lift can take it a little beyond.
// The indexed method also rebuilds the circle list without a branch on the listing test
// (cer_unbranched): the same list, slots and stop.
//
// Usage by a writer, per line:
//   sweep.segments / sweep.circles filled by the cuts (and the limit clipping);
//   LineStart st = start_line_sweep(sweep, t, start, end, writer, debug);
//   for each sample s: float h = envelope_height(sweep, tool, caps, writer, s, upper);
//   a |h| beyond 90000 means no record reaches s.
#pragma once

#include <cstdint>
#include <vector>

#include "kernels/envelope/envelope_profiles.h"
#include "kernels/envelope/section_cuts.h"
#include "kernels/envelope/tool_constants.h"

namespace kvx::envelope {

// No record reaches the sample: the lower and upper envelope start here.
inline constexpr float kNoLowerHeight = 99999.0f;
inline constexpr float kNoUpperHeight = -99999.0f;
// Window ends before the first sample of a line; also the b of a segment dropped by the list.
inline constexpr float kWindowUnset = -999999.0f;

enum class EvalMethod { literal, indexed };

// The records of one line and the sweep's windows over them. Records 0 .. total-1 of each store
// are still kept, 0 .. active-1 are near the sample; the lists hold indices into the stores.
struct LineSweep {
  EvalMethod method = EvalMethod::indexed;
  std::vector<Segment> segments;
  std::vector<CircleSection> circles;
  std::int64_t segment_total = 0;
  std::int64_t circle_total = 0;
  std::int64_t segment_active = 0;
  std::int64_t circle_active = 0;
  std::vector<std::int64_t> segment_list;
  std::vector<std::int64_t> circle_list;
  float coarse_end = kWindowUnset;
  float fine_end = kWindowUnset;
  // Counts of the changes that make a list point at other records (line start, compaction, list
  // rebuild); the indexed evaluation recopies a list whose count differs from that of its copy.
  std::uint64_t segment_list_builds = 0;
  std::uint64_t circle_list_builds = 0;
  // Indexed evaluation: the listed records in list order, and the positions among them that reach
  // the sample.
  std::vector<Segment> listed_segments;
  std::vector<CircleSection> listed_circles;
  std::uint64_t listed_segment_builds = ~std::uint64_t{0};
  std::uint64_t listed_circle_builds = ~std::uint64_t{0};
  std::vector<std::uint32_t> reaching;
  std::vector<std::int64_t> list_scratch;  // cer_unbranched: the list as it is written
};

// The per-line state a writer starts from.
struct LineStart {
  float s = 0.0f;            // the first sample: the range start as passed in
  float upper_bound = 0.0f;  // sampling continues while s <= this (range end as passed in + 1)
  float base_step = 0.0f;
  float chord_tolerance2 = 0.0f;
  float fine_width = 0.0f;
  float coarse_width = 0.0f;
  int point_count = 0;
  int sampler_state = 0;
  int saved_flag = 0;
};

// Per-line set-up: with `debug`, the console record " ki nkk", the segment count, the circle
// count and t; s := start; the range widened in place by 0.02 at both ends; every segment
// oriented; totals := the store sizes; both window ends unset.
LineStart start_line_sweep(LineSweep& sweep, float t, float& range_start, float& range_end,
                           const WriterConstants& writer, bool debug);

// Exchanges (a, za) with (b, zb) where b < a.
void orient_segments(std::vector<Segment>& segments);

// Compaction (coarse window): window end := s + width + 0.02.
void compact_segments(LineSweep& sweep, float s, float width);
// As compact_segments with margins widened by R2 (torus); more than `near_limit` active circles
// stop the run (stop_near_circle_overflow).
void compact_circles(LineSweep& sweep, float R2, float s, float width, std::int64_t near_limit);
// List rebuilds (fine window): window end := s + width + 0.02. A list longer than its limit stops
// the run (stop_segment_list_overflow, stop_circle_list_overflow).
void lpoint(LineSweep& sweep, float s, float width, std::int64_t list_limit);
void cer(LineSweep& sweep, float R2, float s, float width, std::int64_t list_limit);
// cer with the test that lists a record taken as a value instead of a branch (the store's order
// leaves it unpredictable): the same records moved, listed and counted, the same stop.
void cer_unbranched(LineSweep& sweep, float R2, float s, float width, std::int64_t list_limit);

// Window upkeep before an evaluation at s: a compaction of both stores and both list rebuilds
// when s is beyond the coarse window, else the list rebuilds when s is beyond the fine window.
// The indexed method rebuilds the circle list with cer_unbranched.
void keep_windows(LineSweep& sweep, const EnvelopeTool& tool, const Capacities& caps,
                  const WriterConstants& writer, float s);

// Segment envelope over the listed segments: a segment reaches s when a <= s + 0.001 and
// b >= s - 0.001; inside [a, b] its interpolated height (the larger end height when b - a <
// 0.001), outside within 0.001 the end height within 0.005 of s.
float eval_lower_segments(const LineSweep& sweep, float s);
float eval_upper_segments(const LineSweep& sweep, float s);
// Sphere envelope over the listed circle sections, starting from `height`. Ball: zc -/+
// sqrt(radius^2 - dx^2 + 0.000004) within dx <= radius. Torus: zc -/+ rs under the flat part
// (dx^2 + d2 <= R2^2), zc -/+ sqrt(rs^2 - (sqrt(q) - R2)^2) up to q < K^2.
float eval_lower_spheres(const LineSweep& sweep, const EnvelopeTool& tool, float s, float height);
float eval_upper_spheres(const LineSweep& sweep, const EnvelopeTool& tool, float s, float height);

// The same envelopes over the listed records that reach s, in list order (indexed method); the
// copies of the lists are brought up to date first.
float eval_lower_segments_indexed(LineSweep& sweep, float s);
float eval_upper_segments_indexed(LineSweep& sweep, float s);
float eval_lower_spheres_indexed(LineSweep& sweep, const EnvelopeTool& tool, float s, float height);
float eval_upper_spheres_indexed(LineSweep& sweep, const EnvelopeTool& tool, float s, float height);

// keep_windows, then the segment and the sphere envelope of the mode, by the sweep's method.
float envelope_height(LineSweep& sweep, const EnvelopeTool& tool, const Capacities& caps,
                      const WriterConstants& writer, float s, bool upper);

}  // namespace kvx::envelope
