// The stops of the envelope run when a store or list would overflow. Each writes its console
// items once, as one list-directed record, and then stops with fatal error 100 and its text
// (the error protocol's report, erreur.tmp left behind, exit code 0). No copy goes anywhere
// else, and nothing waits for console input.
//
//   stop                          console items                                     text
//   stop_segment_overflow         "lrdim", count, limit,                            "lr"
//                                 "to many points call your support", t
//   stop_near_circle_overflow     "nk", count, "to many points call your support"   "nk ncerm"
//   stop_segment_list_overflow    "nu", count, "to many points call your support"   "lpoint"
//   stop_circle_list_overflow     "nk", count, "to many points call your support"   "cer"
//   stop_profile_point_overflow   "ngt", count, "to many points call your support"  "sortie"
//
// A line computed off the main thread must not end the process: while a DeferOverflowStops
// lives on a thread, a stop there throws OverflowStopped instead, carrying what the stop would
// have written; the thread that writes the lines in order replays it with replay_overflow_stop,
// giving the same console items, report and exit as the stop itself.
#pragma once

#include <cstdint>

namespace kvx::envelope {

struct OverflowStop {
  enum class Kind { segments, near_circles, segment_list, circle_list, profile_points };
  Kind kind = Kind::segments;
  std::int64_t count = 0;
  std::int64_t limit = 0;  // segments only
  float t = 0.0f;          // segments only
};

// Thrown by a stop while stops are deferred on the calling thread.
struct OverflowStopped {
  OverflowStop stop;
};

// Defers the stops of the calling thread while it lives (nesting allowed).
class DeferOverflowStops {
 public:
  DeferOverflowStops();
  ~DeferOverflowStops();
  DeferOverflowStops(const DeferOverflowStops&) = delete;
  DeferOverflowStops& operator=(const DeferOverflowStops&) = delete;
};

// The stop itself: its console items, then fatal error 100 with its text.
[[noreturn]] void replay_overflow_stop(const OverflowStop& stop);

[[noreturn]] void stop_segment_overflow(std::int64_t count, std::int64_t limit, float t);
[[noreturn]] void stop_near_circle_overflow(std::int64_t count);
[[noreturn]] void stop_segment_list_overflow(std::int64_t count);
[[noreturn]] void stop_circle_list_overflow(std::int64_t count);
[[noreturn]] void stop_profile_point_overflow(std::int64_t count);

}  // namespace kvx::envelope
