// The per-program settings of the envelope kernels: the capacities of the stores and lists, and
// the constants of the profile writers. stockenv and skinenv run the same kernels; everything
// that differs between them is one of these two structs, each with a stock and a skin profile.
//
// Every record lives in memory. The capacities kept here are those that change a result or stop
// the run; the old memory thresholds beyond which spheres and circle sections went to scratch
// files change neither and are gone.
#pragma once

#include <cstdint>

namespace kvx::envelope {

struct Capacities {
  // A line holds fewer section segments than this; reaching it stops the run ("lr").
  std::int64_t segments_per_line;
  // Near circle sections after a compaction; one more stops the run ("nk ncerm").
  std::int64_t near_circles;
  // Entries of the segment list; one more stops the run ("lpoint").
  std::int64_t segment_list;
  // Entries of the circle list; one more stops the run ("cer").
  std::int64_t circle_list;
  // Profile points of one line; one more stops the run ("sortie").
  std::int64_t profile_points;
  // The adaptive writer thins its points once a line holds more than this.
  std::int64_t thinning_threshold;
  // A long move becomes a stored patch only while its header index (from 1) is below this...
  std::int64_t patch_headers;
  // ...and the patch grid holds fewer points than this; otherwise it is a deferred move.
  std::int64_t patch_grid_accept;
  // skinenv, lines at constant x only: more circle sections than this stop the run ("lr");
  // 0 when the program has no such limit.
  std::int64_t line_circles;

  static Capacities stock() {
    return {400000, 800000, 200000, 800000, 20000, 19900, 100000, 295800, 0};
  }
  // No patch is ever stored in skinenv: every move of a scan is a short move.
  static Capacities skin() { return {150000, 300000, 50000, 80000, 20000, 19900, 100, 0, 300000}; }
};

// The constants of the per-line set-up and of the adaptive writer.
struct WriterConstants {
  // Adaptive sampling: the step of a new interval, and the squared chord tolerance of a midpoint.
  float base_step;
  float chord_tolerance2;
  // Window widths along the line: the list rebuild (fine) and the compaction (coarse).
  float fine_width;
  float coarse_width;
  // The ratio of the two half-interval height changes becomes 0 when the larger exceeds this.
  float ratio_big_limit;
  // skinenv: the forward step follows the length of the last accepted interval (at most the
  // base step); stockenv always steps by the base step.
  bool forward_step_follows;
  // skinenv: a sample beyond the widened range end gets the height 99999 (trimmed later).
  bool mark_beyond_end;
  // Thinning of the points while sampling: the first pass (tolerance, length limit), and for
  // stockenv a second one when more than `second_thin_above` points remain.
  float sample_thin_tolerance;
  float sample_thin_length;
  bool second_sample_thin;
  std::int64_t second_thin_above;
  float second_thin_tolerance;
  float second_thin_length;
  // Thinning of the line output: stockenv thins twice, (0.01, 2.0) and then (margin / 2, L);
  // skinenv once with (output_thin_tolerance, output_thin_length).
  bool two_output_thinnings;
  float output_thin_tolerance;
  float output_thin_length;
  // Polyline thinning: a run breaks beyond this many points; stockenv also breaks on a turn.
  int thin_run_limit;
  bool thin_turn_test;

  static WriterConstants stock() {
    return {1.0f, 0.0016f, 3.0f, 50.0f,   1.0f, false, false, 0.01f, 2.0f,
            true, 18900,   0.1f, 2000.0f, true, 0.01f, 2.0f,  10,    true};
  }
  static WriterConstants skin() {
    return {0.2f,  0.000025f, 3.0f, 50.0f, 0.5f,  true,  true,    0.01f, 2.0f,
            false, 0,         0.0f, 0.0f,  false, 0.02f, 1000.0f, 100,   false};
  }
};

}  // namespace kvx::envelope
