#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "services/base/decimal_text.h"
#include "services/frames/matrix_text_internal.h"

namespace kvx::matrix_text {
namespace {

// Decimals written by "%f".
constexpr int kFixedDecimals = 6;

bool is_c_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A value that from_chars refused as out of range: its magnitude decides between an infinity
// and zero (or a denormal), as strtof gives them.
float out_of_range_value(const char* first, const char* last, bool hex) {
  double d = 0.0;
  const auto r = hex ? std::from_chars(first, last, d, std::chars_format::hex)
                     : std::from_chars(first, last, d);
  if (r.ec == std::errc()) {
    if (std::fabs(d) > std::numeric_limits<float>::max())
      return std::numeric_limits<float>::infinity();
    return static_cast<float>(d);
  }
  // Beyond the double range too: the sign of the exponent tells huge from tiny.
  for (const char* p = first; p < last; ++p) {
    if (*p == 'e' || *p == 'E' || (hex && (*p == 'p' || *p == 'P'))) {
      if (p + 1 < last && p[1] == '-') return 0.0f;
      break;
    }
  }
  return std::numeric_limits<float>::infinity();
}

// Scans one "%f" number at pos; false when there is none.
bool scan_float(std::string_view s, std::size_t& pos, float& value) {
  std::size_t i = pos;
  while (i < s.size() && is_c_space(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  if (i >= s.size() || s[i] == '+' || s[i] == '-') return false;
  const char* const end = s.data() + s.size();
  const char* first = s.data() + i;
  bool hex = false;
  if (s[i] == '0' && i + 2 < s.size() && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    float probe = 0.0f;
    const auto r = std::from_chars(first + 2, end, probe, std::chars_format::hex);
    if (r.ec != std::errc::invalid_argument) {
      hex = true;
      first += 2;
    }
  }
  float v = 0.0f;
  auto r =
      hex ? std::from_chars(first, end, v, std::chars_format::hex) : std::from_chars(first, end, v);
  if (r.ec == std::errc::invalid_argument) return false;
  if (r.ec == std::errc::result_out_of_range) v = out_of_range_value(first, r.ptr, hex);
  value = negative ? -v : v;
  pos = static_cast<std::size_t>(r.ptr - s.data());
  return true;
}

}  // namespace

bool LineReader::next(std::string& line) {
  if (!std::getline(in_, line)) return false;
  if (!line.empty() && line.back() == '\r') {
    std::size_t n = line.size();
    while (n > 0 && line[n - 1] == '\r') --n;
    line.resize(n);
  }
  return true;
}

int scan_floats(std::string_view line, std::span<float> out) {
  std::size_t pos = 0;
  int count = 0;
  for (float& v : out) {
    if (!scan_float(line, pos, v)) break;
    ++count;
  }
  return count;
}

bool read_matrix_lines(LineReader& reader, std::span<float, 16> m, int columns) {
  std::string line;
  for (int i = 0; i < columns; ++i) {
    float v[4];
    if (!reader.next(line)) return false;
    if (scan_floats(line, std::span<float>(v, static_cast<std::size_t>(columns))) != columns)
      return false;
    for (int k = 0; k < columns; ++k) m[static_cast<std::size_t>(i + 4 * k)] = v[k];
  }
  return true;
}

std::string format_floats(std::span<const float> values) {
  std::string out;
  for (float v : values) {
    out += "  ";
    out += fixed_text(v, kFixedDecimals);
  }
  return out;
}

std::string format_matrix_lines(std::span<const float, 16> m) {
  std::string out;
  for (int i = 0; i < 4; ++i) {
    const float row[4] = {m[i], m[i + 4], m[i + 8], m[i + 12]};
    out += format_floats(row);
    out += "\r\n";
  }
  return out;
}

}  // namespace kvx::matrix_text
