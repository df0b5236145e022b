// The overflow stops: the console items, then fatal error 100.
#include "kernels/envelope/overflow_stops.h"

#include "progsvc/numio/text_records.h"
#include "progsvc/protocol/error_protocol.h"

namespace kvx::envelope {

namespace {

constexpr const char* kSupport = "to many points call your support";

std::int32_t item(std::int64_t v) { return static_cast<std::int32_t>(v); }

[[noreturn]] void count_stop(const char* name, std::int64_t count, const char* text) {
  numio::console_list({name, item(count), kSupport});
  fatal_error(100, text);
}

}  // namespace

void stop_segment_overflow(std::int64_t count, std::int64_t limit, float t) {
  numio::console_list({"lrdim", item(count), item(limit), kSupport, t});
  fatal_error(100, "lr");
}

void stop_near_circle_overflow(std::int64_t count) { count_stop("nk", count, "nk ncerm"); }
void stop_segment_list_overflow(std::int64_t count) { count_stop("nu", count, "lpoint"); }
void stop_circle_list_overflow(std::int64_t count) { count_stop("nk", count, "cer"); }
void stop_profile_point_overflow(std::int64_t count) { count_stop("ngt", count, "sortie"); }

}  // namespace kvx::envelope
