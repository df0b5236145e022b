// The length unit, the model scale and the zone gap of the work zone.
//
// Unit code: 2 (inches) when $KVXUNITS expands to exactly "inch" (lower case, trailing blanks
// ignored), else 1 (millimetres). Model scale: the key EC of zone.inf, 1.0 when it cannot be read
// or is not greater than 0. Both are computed at the first request of the process and kept: a
// later change of zone.inf or of the environment is not seen.
//
// Zone gap: the numbered key 31 of zone.inf, a 60-character text whose first field is the
// value, written with the format (f10.3,a20) from the gap and "   gap" (ten columns of value,
// fourteen blanks, "   gap") and read back list-directed; 0 when the key is absent. It is read
// again at every get_gap. Every access to zone.inf takes and releases the zone lock.
#pragma once

#include <cstddef>

namespace kvx {

inline constexpr int kUnitMillimetre = 1;
inline constexpr int kUnitInch = 2;
// Inches per millimetre.
inline constexpr float kInchFactor = 0.03937008f;
// The numbered key of the zone gap and the field of its text.
inline constexpr int kZoneGapKey = 31;
inline constexpr std::size_t kZoneGapField = 60;

void get_units(int& code, float& scale);
void get_unit_code(int& code);
void get_unit_scale(float& scale);
// inch_factor of the unit code divided by the model scale.
void unit_factor(float& factor);
// kInchFactor for code 2, else 1.
float inch_factor(int code);
// 2 for code 2, else 1.
int unit_kind(int code);

// The zone gap (0 without key 31). A text that does not start with a number ends the program
// with the run-time error line.
void get_gap(float& gap);
// Stores the zone gap: rewrites the record of key 31 in place, or appends one.
void set_gap(float gap);

// Forgets the cached unit code and model scale, for tests.
void reset_units_for_tests();

}  // namespace kvx
