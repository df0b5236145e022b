// Fixed-point decimal text of a number, independent of the locale.
//
// fixed_text(x, d) is what printf's "%#.*f" writes in the "C" locale, except for ties: a value
// whose exact binary expansion lies exactly half-way between two d-decimal texts is rounded
// half away from zero (0.0625 with 3 decimals is "0.063", -2.5 with 0 decimals is "-3.").
// Every other value is rounded to the nearest text, as printf does. The decimal point is always
// written, also with 0 decimals. Infinities and NaNs give printf's texts ("inf", "-nan", ...).
#pragma once

#include <string>

namespace kvx {

// Decimals are clamped to 0 .. kMaxFixedDecimals.
inline constexpr int kMaxFixedDecimals = 1100;

std::string fixed_text(double x, int decimals);

}  // namespace kvx
