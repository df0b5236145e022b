// The scanf-like number scans, independent of the locale: the one reader behind the "%f" and
// "%d" fields of the frame, view and axis-system files and of the scan programs' inputs and
// console replies.
//
// Each scan starts at `p` (bounded by `end`), skips C white space, then takes the longest prefix
// that forms a number and moves `p` past it. It returns false, with `p` and the output left as
// they are, when no number starts there.
#pragma once

#include <span>
#include <string_view>

namespace kvx {

// As scanf's "%f": an optional sign, digits with an optional decimal point (no digit is needed
// before it, one is needed somewhere), an optional exponent ("1e" reads 1 and stops at the
// "e"), or "inf", "infinity" and "nan" in any case. Hexadecimal forms are not read ("0x1p3"
// reads 0 and stops at the "x"), nor is a parenthesised NaN payload. A value beyond the float
// range becomes an infinity, one below it zero or a denormal, also when the text lies beyond the
// range of a double ("1e400" is an infinity, "1e-400" is zero).
bool scan_float(const char*& p, const char* end, float& out);

// As scanf's "%d": an optional sign and decimal digits; fails on a value out of the 32-bit
// range.
bool scan_int(const char*& p, const char* end, int& out);

// What sscanf(line, "%f%f...") converts: the number of floats read from the start of the line
// into `out`, one scan_float after the other, stopping at the first text that is not a number.
int scan_floats(std::string_view line, std::span<float> out);

}  // namespace kvx
