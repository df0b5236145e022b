// The overflow stops: the console items, then fatal error 100.
#include "kernels/envelope/overflow_stops.h"

#include "progsvc/numio/text_records.h"
#include "progsvc/protocol/error_protocol.h"

namespace kvx::envelope {

namespace {

// Ends the run on an overflow, or turns the overflow into an exception when the thread has asked
// for that. Each stop packs its numbers into an OverflowStop and hands it to raise_stop, which
// throws while a deferral is open and otherwise replays at once. Since both ways end in
// replay_overflow_stop, a stop caught on a worker and replayed later writes what a direct one
// writes.
constexpr const char* kSupport = "to many points call your support";

std::int32_t item(std::int64_t v) { return static_cast<std::int32_t>(v); }

// Kept per thread, so a worker's deferral leaves other threads alone; a depth rather than a flag,
// so an inner guard's end keeps the outer one in force.
thread_local int deferral_depth = 0;

[[noreturn]] void count_stop(const char* name, std::int64_t count, const char* text) {
  numio::console_list({name, item(count), kSupport});
  fatal_error(100, text);
}

[[noreturn]] void raise_stop(const OverflowStop& stop) {
  if (deferral_depth > 0) throw OverflowStopped{stop};
  replay_overflow_stop(stop);
}

}  // namespace

DeferOverflowStops::DeferOverflowStops() { ++deferral_depth; }
DeferOverflowStops::~DeferOverflowStops() { --deferral_depth; }

void replay_overflow_stop(const OverflowStop& stop) {
  using Kind = OverflowStop::Kind;
  switch (stop.kind) {
    case Kind::segments:
      numio::console_list({"lrdim", item(stop.count), item(stop.limit), kSupport, stop.t});
      fatal_error(100, "lr");
    case Kind::near_circles:
      count_stop("nk", stop.count, "nk ncerm");
    case Kind::segment_list:
      count_stop("nu", stop.count, "lpoint");
    case Kind::circle_list:
      count_stop("nk", stop.count, "cer");
    // Leaves the switch for the call below it, which also takes a value outside the enum, so no
    // path returns from this [[noreturn]] function.
    case Kind::profile_points:
      break;
  }
  count_stop("ngt", stop.count, "sortie");
}

void stop_segment_overflow(std::int64_t count, std::int64_t limit, float t) {
  raise_stop({OverflowStop::Kind::segments, count, limit, t});
}
void stop_near_circle_overflow(std::int64_t count) {
  raise_stop({OverflowStop::Kind::near_circles, count, 0, 0.0f});
}
void stop_segment_list_overflow(std::int64_t count) {
  raise_stop({OverflowStop::Kind::segment_list, count, 0, 0.0f});
}
void stop_circle_list_overflow(std::int64_t count) {
  raise_stop({OverflowStop::Kind::circle_list, count, 0, 0.0f});
}
void stop_profile_point_overflow(std::int64_t count) {
  raise_stop({OverflowStop::Kind::profile_points, count, 0, 0.0f});
}

}  // namespace kvx::envelope
