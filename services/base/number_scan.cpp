#include "services/base/number_scan.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>
#include <system_error>

namespace kvx {
namespace {

bool is_c_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

const char* skip_blanks(const char* p, const char* end) {
  while (p < end && is_c_space(*p)) ++p;
  return p;
}

// Case-insensitive match of the lower-case ASCII word `w` at p.
bool match_word(const char* p, const char* end, std::string_view w) {
  if (end - p < static_cast<std::ptrdiff_t>(w.size())) return false;
  for (std::size_t i = 0; i < w.size(); ++i) {
    const char c = (p[i] >= 'A' && p[i] <= 'Z') ? static_cast<char>(p[i] - 'A' + 'a') : p[i];
    if (c != w[i]) return false;
  }
  return true;
}

// True when the number text [b, e) (digits, an optional '.' and digits, an optional exponent),
// which is not zero, has a magnitude of at least 1: the decimal exponent of its leading digit,
// counted from the digits and the exponent, is not negative. Serves the texts beyond the range
// of a double, whose value cannot be held to compare.
bool at_least_one(const char* b, const char* e) {
  long long lead = 0;  // decimal exponent of the leading non-zero digit, before the exponent
  const char* p = b;
  while (p < e && *p == '0') ++p;
  const char* digits = p;
  while (p < e && is_digit(*p)) ++p;
  if (p > digits) {
    lead = p - digits - 1;
  } else if (p < e && *p == '.') {
    ++p;
    while (p < e && *p == '0') ++p, --lead;
    --lead;
  }
  while (p < e && *p != 'e' && *p != 'E') ++p;
  long long exponent = 0;
  if (p < e) {
    ++p;
    const bool minus = p < e && *p == '-';
    if (p < e && (*p == '-' || *p == '+')) ++p;
    // Clamped: any exponent this large decides the outcome alone.
    for (; p < e && is_digit(*p); ++p) exponent = std::min(exponent * 10 + (*p - '0'), 1LL << 40);
    if (minus) exponent = -exponent;
  }
  return lead + exponent >= 0;
}

// The end of the decimal number text at `body` (digits, an optional '.' and digits, an optional
// exponent with at least one digit); nullptr when it holds no digit.
const char* decimal_end(const char* body, const char* end) {
  const char* q = body;
  bool digits = false;
  while (q < end && is_digit(*q)) ++q, digits = true;
  if (q < end && *q == '.') {
    ++q;
    while (q < end && is_digit(*q)) ++q, digits = true;
  }
  if (!digits) return nullptr;
  if (q < end && (*q == 'e' || *q == 'E')) {
    const char* e = q + 1;
    if (e < end && (*e == '+' || *e == '-')) ++e;
    if (e < end && is_digit(*e)) {
      while (e < end && is_digit(*e)) ++e;
      q = e;
    }
  }
  return q;
}

}  // namespace

bool scan_float(const char*& p, const char* end, float& out) {
  const char* q = skip_blanks(p, end);
  bool negative = false;
  if (q < end && (*q == '+' || *q == '-')) negative = *q++ == '-';
  const char* body = q;
  float value = 0.0f;
  if (match_word(q, end, "nan")) {
    q += 3;
    value = std::numeric_limits<float>::quiet_NaN();
  } else if (match_word(q, end, "inf")) {
    q += match_word(q, end, "infinity") ? 8 : 3;
    value = std::numeric_limits<float>::infinity();
  } else {
    q = decimal_end(body, end);
    if (q == nullptr) return false;
    const auto r = std::from_chars(body, q, value, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
      // Beyond the float range: as strtof, the value becomes an infinity or a zero.
      double wide = 0.0;
      const auto rw = std::from_chars(body, q, wide, std::chars_format::general);
      if (rw.ec == std::errc() && std::fabs(wide) <= FLT_MAX) {
        value = static_cast<float>(wide);
      } else {
        const bool tiny = rw.ec == std::errc() ? std::fabs(wide) < 1.0 : !at_least_one(body, q);
        value = tiny ? 0.0f : std::numeric_limits<float>::infinity();
      }
    } else if (r.ec != std::errc()) {
      return false;
    }
  }
  out = negative ? -value : value;
  p = q;
  return true;
}

bool scan_int(const char*& p, const char* end, int& out) {
  const char* q = skip_blanks(p, end);
  if (q < end && *q == '+') ++q;
  const char* body = q;
  if (q < end && *q == '-') ++q;
  if (q >= end || !is_digit(*q)) return false;
  while (q < end && is_digit(*q)) ++q;
  int value = 0;
  if (std::from_chars(body, q, value).ec != std::errc()) return false;
  out = value;
  p = q;
  return true;
}

int scan_floats(std::string_view line, std::span<float> out) {
  const char* p = line.data();
  const char* const end = p + line.size();
  int count = 0;
  for (float& v : out) {
    if (!scan_float(p, end, v)) break;
    ++count;
  }
  return count;
}

}  // namespace kvx
