// The profile file brut.usi: an unformatted sequential file (progsvc/numio/numeric_io.h) of
// little-endian 32-bit REALs and INTEGERs.
//
//   record               data                                      framed bytes
//   header, once         REAL effective tool radius, INTEGER sens  08, 8 data bytes, 08
//   line start           REAL line coordinate t                    04, 4 data bytes, 04
//   profile point        REAL position along the line, REAL height 08, 8 data bytes, 08
//   line end             REAL 99999.0, REAL 99999.0, INTEGER 99999 0C, 12 data bytes, 0C
//
// The file starts with 0x4B and ends with 0x82; lines follow in increasing t.
#pragma once

#include <cstdint>
#include <string_view>

#include "kernels/envelope/profile_writers.h"

namespace kvx::envelope {

inline constexpr float kLineEndReal = 99999.0f;
inline constexpr std::int32_t kLineEndInteger = 99999;

// Creates the file with status NEW on the unit (the caller deletes an old one first) and writes
// the header.
void create_profile_file(int unit, std::string_view name, float radius, std::int32_t sens);
void write_profile_header(int unit, float radius, std::int32_t sens);
// The records of one line; nothing for a line that is not written.
void write_profile_records(int unit, const ProfileLine& line);

}  // namespace kvx::envelope
