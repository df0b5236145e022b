#include "services/base/decimal_text.h"

#include <charconv>
#include <cmath>

namespace kvx {
namespace {

// Integer digits of the largest double, a sign and a decimal point.
constexpr int kFixedTextMargin = 312;

// Adds one unit in the last digit of a decimal text ("-12.34" -> "-12.35", "9.9" -> "10.0",
// "9." -> "10.", "99" -> "100").
void increment_last_digit(std::string& s) {
  std::size_t i = s.size();
  while (i > 0) {
    --i;
    char& c = s[i];
    if (c == '.') continue;
    if (c == '-') break;
    if (c != '9') {
      ++c;
      return;
    }
    c = '0';
  }
  // Every digit carried: one more leading digit.
  const std::size_t first = (!s.empty() && s[0] == '-') ? 1 : 0;
  s.insert(first, 1, '1');
}

std::string exact_fixed(double x, int decimals) {
  std::string s(static_cast<std::size_t>(kFixedTextMargin + decimals), '\0');
  const auto r =
      std::to_chars(s.data(), s.data() + s.size(), x, std::chars_format::fixed, decimals);
  s.resize(static_cast<std::size_t>(r.ptr - s.data()));
  return s;
}

// The rounded text of a finite x with `decimals` decimals (0 .. kMaxFixedDecimals); no decimal
// point when `decimals` is 0.
std::string rounded_fixed(double x, int decimals) {
  // A tie is x = odd / 2^(decimals + 1): x * 2^(decimals + 1) is an odd integer, and x then has
  // exactly decimals + 1 decimals, the last a 5.
  const double scaled = std::ldexp(x, decimals + 1);
  const bool tie =
      std::isfinite(scaled) && scaled == std::trunc(scaled) && std::fmod(scaled, 2.0) != 0.0;
  if (!tie) return exact_fixed(x, decimals);
  std::string s = exact_fixed(x, decimals + 1);
  s.pop_back();  // the final 5
  if (s.back() == '.') s.pop_back();
  increment_last_digit(s);
  return s;
}

int clamped_decimals(int decimals) {
  if (decimals < 0) return 0;
  if (decimals > kMaxFixedDecimals) return kMaxFixedDecimals;
  return decimals;
}

}  // namespace

std::string fixed_text(double x, int decimals) {
  decimals = clamped_decimals(decimals);
  if (!std::isfinite(x)) {
    std::string s = std::signbit(x) ? "-" : "";
    return s + (std::isnan(x) ? "nan" : "inf");
  }
  std::string s = rounded_fixed(x, decimals);
  if (decimals == 0) s += '.';
  return s;
}

std::string fixed_field(double x, int width, int decimals) {
  decimals = clamped_decimals(decimals);
  std::string s;
  if (std::isnan(x)) {
    s = "nan";
  } else if (std::isinf(x)) {
    s = x < 0 ? "-inf" : "inf";
  } else {
    s = rounded_fixed(x, decimals);
  }
  if (static_cast<int>(s.size()) < width)
    s.insert(0, static_cast<std::size_t>(width) - s.size(), ' ');
  return s;
}

}  // namespace kvx
