// Output editing: Iw, Fw.d, Aw and the list-directed fields and records.
#include <bit>
#include <charconv>
#include <cmath>

#include "progsvc/numio/text_records.h"
#include "services/base/decimal_text.h"

namespace kvx::numio {
namespace {

constexpr std::size_t kListColumns = 79;  // columns of a list-directed record after its blank

std::string stars(int w) { return std::string(w > 0 ? static_cast<std::size_t>(w) : 0, '*'); }

std::string right_justify(const std::string& s, int w) {
  if (w <= 0) return std::string();
  if (s.size() > static_cast<std::size_t>(w)) return stars(w);
  return std::string(static_cast<std::size_t>(w) - s.size(), ' ') + s;
}

// The exact decimal expansion of a finite a >= 0, as "digits.digits". A double is M * 2^q with
// M odd; it has exactly -q decimals when q < 0, none otherwise.
std::string exact_text(double a) {
  if (a == 0) return "0.";
  int e = 0;
  double m = std::frexp(a, &e);
  auto mantissa = static_cast<std::uint64_t>(std::ldexp(m, 53));
  int q = e - 53 + std::countr_zero(mantissa);
  return fixed_text(a, q < 0 ? -q : 0);
}

struct Significant {
  std::string digits;  // exactly n digits, the first nonzero
  int exponent;        // power of ten of the first digit
};

// a > 0 rounded to n significant digits, ties half away from zero: on the exact expansion,
// the kept digits go up exactly when the next digit is 5 or more.
Significant round_significant(double a, std::size_t n) {
  std::string t = exact_text(a);
  std::size_t point = t.find('.');
  std::string all = t.substr(0, point) + t.substr(point + 1);
  std::size_t first = all.find_first_not_of('0');
  Significant s{all.substr(first, n), static_cast<int>(point) - 1 - static_cast<int>(first)};
  s.digits.resize(n, '0');
  if (first + n < all.size() && all[first + n] >= '5') {
    std::size_t i = n;
    while (i > 0 && s.digits[i - 1] == '9') s.digits[--i] = '0';
    if (i == 0) {
      s.digits[0] = '1';
      ++s.exponent;
    } else {
      ++s.digits[i - 1];
    }
  }
  return s;
}

// The list-directed field of a real: n significant digits, n - 1 decimals, an exponent of
// exp_digits digits outside 1 <= |x| < 1e7.
std::string list_real(double x, std::size_t n, int exp_digits, int width) {
  if (!std::isfinite(x)) return stars(width);
  const std::size_t decimals = n - 1;
  std::string body;
  if (x == 0) {
    body = "0." + std::string(decimals, '0') + "E+" + std::string(exp_digits, '0');
    return right_justify(body, width);
  }
  const double a = std::fabs(x);
  Significant s = round_significant(a, n);
  if (a >= 1 && a < 1e7) {
    auto whole = static_cast<std::size_t>(s.exponent) + 1;
    std::string digits = s.digits;
    if (digits.size() < whole) digits.resize(whole, '0');
    std::string frac = digits.substr(whole);
    frac.resize(decimals, '0');
    body = digits.substr(0, whole) + "." + frac;
  } else {
    std::string e = std::to_string(std::abs(s.exponent));
    if (e.size() < static_cast<std::size_t>(exp_digits)) e.insert(0, exp_digits - e.size(), '0');
    body =
        s.digits.substr(0, 1) + "." + s.digits.substr(1) + "E" + (s.exponent < 0 ? "-" : "+") + e;
  }
  if (x < 0) body.insert(0, 1, '-');
  return right_justify(body, width);
}

// The list-directed field of one element of a numeric item.
std::string list_field(const OutItem& item, std::size_t k) {
  const void* p = item.data();
  switch (item.kind()) {
    case ItemKind::i16:
      return edit_i(static_cast<const std::int16_t*>(p)[k], 11);
    case ItemKind::i32:
      return edit_i(static_cast<const std::int32_t*>(p)[k], 11);
    case ItemKind::r32:
      return list_real(static_cast<const float*>(p)[k], 7, 2, 15);
    case ItemKind::r64:
      return list_real(static_cast<const double*>(p)[k], 16, 3, 24);
    case ItemKind::text:
      break;
  }
  return std::string();
}

class ListBuilder {
 public:
  void numeric(const std::string& field) {
    std::size_t sep = previous_numeric_ ? 1 : 0;
    if (used_ > 0 && used_ + sep + field.size() > kListColumns) {
      next_record();
      sep = 0;
    }
    current_.append(sep, ' ');
    current_ += field;
    used_ += sep + field.size();
    previous_numeric_ = true;
  }
  void text(std::string_view t) {
    while (t.size() > kListColumns - used_) {
      std::size_t room = kListColumns - used_;
      current_.append(t.substr(0, room));
      t.remove_prefix(room);
      next_record();
    }
    current_.append(t);
    used_ += t.size();
    previous_numeric_ = false;
  }
  std::vector<std::string> finish() {
    records_.push_back(current_);
    return std::move(records_);
  }

 private:
  void next_record() {
    records_.push_back(current_);
    current_ = " ";
    used_ = 0;
    previous_numeric_ = false;
  }
  std::vector<std::string> records_;
  std::string current_ = " ";
  std::size_t used_ = 0;
  bool previous_numeric_ = false;
};

}  // namespace

std::string edit_i(std::int32_t value, int w) {
  char buf[16];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  return right_justify(std::string(buf, r.ptr), w);
}

std::string edit_f(double value, int w, int d) {
  if (!std::isfinite(value)) return stars(w);
  if (d < 0) d = 0;
  if (value == 0) value = 0.0;  // no sign for a negative zero
  std::string t = fixed_text(value, d);
  // Drop the "0" of a zero integer part, unless it is the field's only digit.
  std::size_t zero = (t[0] == '-') ? 1 : 0;
  if (d > 0 && t.compare(zero, 2, "0.") == 0) t.erase(zero, 1);
  return right_justify(t, w);
}

std::string edit_a(std::string_view text, int w) {
  if (w <= 0) return std::string();
  auto width = static_cast<std::size_t>(w);
  if (text.size() >= width) return std::string(text.substr(0, width));
  return std::string(width - text.size(), ' ') + std::string(text);
}

std::vector<std::string> list_records(OutItems items) {
  ListBuilder b;
  for (const OutItem& item : items) {
    if (item.kind() == ItemKind::text) {
      b.text(item.text());
    } else {
      for (std::size_t k = 0; k < item.count(); ++k) b.numeric(list_field(item, k));
    }
  }
  return b.finish();
}

}  // namespace kvx::numio
