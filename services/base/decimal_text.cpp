#include "services/base/decimal_text.h"

#include <cmath>
#include <cstdio>

namespace kvx {
namespace {

std::string print(const char* format, int decimals, double x) {
  int n = std::snprintf(nullptr, 0, format, decimals, x);
  std::string s(static_cast<std::size_t>(n), '\0');
  std::snprintf(s.data(), s.size() + 1, format, decimals, x);
  return s;
}

// Adds one unit in the last digit of a decimal text ("-12.34" -> "-12.35", "9.9" -> "10.0",
// "9." -> "10.").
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

}  // namespace

std::string fixed_text(double x, int decimals) {
  if (decimals < 0) decimals = 0;
  if (decimals > kMaxFixedDecimals) decimals = kMaxFixedDecimals;
  if (!std::isfinite(x)) return print("%#.*f", decimals, x);
  // A tie needs an exact expansion that ends at decimal d+1, i.e. x * 2^(d+1) must be an
  // integer; then "%.*f" with d+1 decimals is exact and its last digit tells.
  const double scaled = std::ldexp(x, decimals + 1);
  if (std::isfinite(scaled) && scaled == std::floor(scaled)) {
    std::string s = print("%#.*f", decimals + 1, x);
    const char last = s.back();
    s.pop_back();
    if (last == '5') {
      increment_last_digit(s);
      return s;
    }
  }
  return print("%#.*f", decimals, x);
}

}  // namespace kvx
