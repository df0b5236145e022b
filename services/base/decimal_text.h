// Fixed-point decimal text of a number, independent of the locale: the one writer behind the
// "%f"-style fields of the work-zone side and of the scan programs.
//
// Both forms round as printf's "%.*f" does in the "C" locale, except for ties: a value whose
// exact binary expansion lies exactly half-way between two texts with the requested decimals is
// rounded half away from zero (0.0625 with 3 decimals is "0.063", -2.5 with 0 decimals is
// "-3."). Every other value is rounded to the nearest text, as printf does. Decimals are
// clamped to 0 .. kMaxFixedDecimals.
#pragma once

#include <string>

namespace kvx {

inline constexpr int kMaxFixedDecimals = 1100;

// What printf's "%#.*f" writes: the decimal point is always written, also with 0 decimals.
// Infinities and NaNs give printf's texts ("inf", "-inf", "nan", "-nan").
std::string fixed_text(double x, int decimals);

// What C's "%<width>.<decimals>f" writes: no decimal point with 0 decimals, right-aligned in
// `width` columns (wider when it needs more). A value that is not finite is written as "inf",
// "-inf" or "nan" (no sign on a NaN).
std::string fixed_field(double x, int width, int decimals);

}  // namespace kvx
