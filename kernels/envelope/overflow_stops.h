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
#pragma once

#include <cstdint>

namespace kvx::envelope {

[[noreturn]] void stop_segment_overflow(std::int64_t count, std::int64_t limit, float t);
[[noreturn]] void stop_near_circle_overflow(std::int64_t count);
[[noreturn]] void stop_segment_list_overflow(std::int64_t count);
[[noreturn]] void stop_circle_list_overflow(std::int64_t count);
[[noreturn]] void stop_profile_point_overflow(std::int64_t count);

}  // namespace kvx::envelope
