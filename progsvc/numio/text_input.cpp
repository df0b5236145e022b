// Input editing: numeric fields, the formatted input descriptors and the list-directed
// scanner.
#include <charconv>
#include <cstring>
#include <limits>

#include "progsvc/numio/text_records_internal.h"

namespace kvx::numio::detail {
namespace {

// A plain range comparison does not depend on the locale, and a negative char is simply no digit.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Fortran number text (blanks already removed): [sign] digits [. digits] [exponent], the
// exponent a letter E, D or Q with an optional sign, or a sign alone, then digits. Without a
// point the last `implied` digits are decimals. Rewritten as "[-]d.dE[-]n" for from_chars.
bool normalize_real(std::string_view s, int implied, std::string& out) {
  // On a false return the output may hold a partial number, so callers must look at the result
  // first.
  out.clear();
  std::size_t i = 0;
  // A leading plus is dropped because from_chars does not accept one.
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    if (s[i] == '-') out += '-';
    ++i;
  }
  std::string mantissa;
  bool point = false;
  std::size_t digits = 0;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (is_digit(c)) {
      mantissa += c;
      ++digits;
    } else if (c == '.' && !point) {
      mantissa += c;
      point = true;
    } else {
      break;
    }
  }
  // At least one digit is required on either side of the point, so ".", "-" and "E5" fail while
  // "5." and ".5" pass.
  if (digits == 0) return false;
  // A point in the text overrides the implied decimals. With implied 2, "12345" becomes "123.45";
  // with implied 3, "5" is first padded to "005" and becomes ".005".
  if (!point && implied > 0) {
    auto k = static_cast<std::size_t>(implied);
    if (mantissa.size() < k) mantissa.insert(0, k - mantissa.size(), '0');
    mantissa.insert(mantissa.size() - k, 1, '.');
  }
  out += mantissa;
  if (i == s.size()) return true;
  char c = s[i];
  // The letter is skipped but a sign is left for the step below, so "1.5D3", "1.5E+3" and "1.5+3"
  // all become "1.5e3".
  if (c == 'E' || c == 'e' || c == 'D' || c == 'd' || c == 'Q' || c == 'q')
    ++i;
  else if (c != '+' && c != '-')
    return false;
  std::string exponent;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    if (s[i] == '-') exponent += '-';
    ++i;
  }
  std::size_t exp_digits = 0;
  for (; i < s.size() && is_digit(s[i]); ++i, ++exp_digits) exponent += s[i];
  // An exponent without digits, as in "1E", and anything left after the number make the whole text
  // invalid.
  if (exp_digits == 0 || i != s.size()) return false;
  out += 'e';
  out += exponent;
  return true;
}

// The target is written only after the whole text has converted, so a bad or out-of-range number,
// such as 1e400, leaves the old value in place.
template <typename Real>
bool parse_real(std::string_view s, int implied, Real& value) {
  std::string t;
  if (!normalize_real(s, implied, t)) return false;
  Real v{};
  auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return false;
  value = v;
  return true;
}

// The template body lives in this source file, so these instantiations are what callers in other
// files link to.
template bool parse_real<float>(std::string_view, int, float&);
template bool parse_real<double>(std::string_view, int, double&);

// Leaves value untouched on failure. The bounds must be far enough inside 64 bits that one more
// digit cannot overflow v.
bool parse_int(std::string_view s, std::int64_t lo, std::int64_t hi, std::int64_t& value) {
  std::size_t i = 0;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  // An empty text or a lone sign is not a number.
  if (i == s.size()) return false;
  std::int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (!is_digit(s[i])) return false;
    v = v * 10 + (s[i] - '0');
    // The magnitude may reach hi + 1 because the lower bound of a signed type is one further from
    // zero: "-32768" passes here with 32768 and is negated below, while "32768" fails the final
    // check. Stopping early also keeps long digit strings from overflowing.
    if (v > hi + 1) return false;
  }
  if (neg) v = -v;
  if (v < lo || v > hi) return false;
  value = v;
  return true;
}

// Converts one token to the kind of the item. The index k selects an element of a numeric item and
// plays no part for text.
int store_value(const InItem& item, std::size_t k, const ListToken& tok) {
  void* p = item.data();
  if (item.kind() == ItemKind::text) {
    if (item.is_string()) {
      *static_cast<std::string*>(p) = tok.text;
    } else {
      char* field = static_cast<char*>(p);
      // A fixed character field is blank-padded and gets no terminating zero: "ab" in four
      // characters becomes "ab  ", and longer text is cut.
      std::memset(field, ' ', item.count());
      std::memcpy(field, tok.text.data(), std::min(tok.text.size(), item.count()));
    }
    return kIoOk;
  }
  // Quoted text is not converted, so '12' in quotes is an error for a numeric item.
  if (tok.quoted) return kErrBadValue;
  // Checked before conversion, so that the end-of-file byte inside a numeric token reports end of
  // file and not a bad value.
  if (tok.text.find(kEofByteValue) != std::string::npos) return kIoEof;
  std::int64_t v = 0;
  switch (item.kind()) {
    case ItemKind::i16:
      if (!parse_int(tok.text, INT16_MIN, INT16_MAX, v)) return kErrBadValue;
      static_cast<std::int16_t*>(p)[k] = static_cast<std::int16_t>(v);
      return kIoOk;
    case ItemKind::i32:
      if (!parse_int(tok.text, INT32_MIN, INT32_MAX, v)) return kErrBadValue;
      static_cast<std::int32_t*>(p)[k] = static_cast<std::int32_t>(v);
      return kIoOk;
    case ItemKind::r32:
      return parse_real(tok.text, 0, static_cast<float*>(p)[k]) ? kIoOk : kErrBadValue;
    case ItemKind::r64:
      return parse_real(tok.text, 0, static_cast<double*>(p)[k]) ? kIoOk : kErrBadValue;
    case ItemKind::text:
      break;
  }
  return kErrBadValue;
}

// ---- List scanner ---------------------------------------------------------------------------

ListScanner::ListScanner(LineSource& source) : source_(source) {}

bool ListScanner::separator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '/'; }

void ListScanner::skip_blanks() {
  while (at_ < line_.size() && (line_[at_] == ' ' || line_[at_] == '\t')) ++at_;
}

// A value's text: quoted (to the closing quote, a doubled quote standing for one) or up to the
// next separator.
void ListScanner::read_value(ListToken& tok) {
  // Needs at_ to be inside the line; next() makes sure of that before the call.
  char c = line_[at_];
  if (c == '\'' || c == '"') {
    tok.quoted = true;
    ++at_;
    // Quoted text does not continue on the next line: without a closing quote it ends where the
    // line ends. Separators inside the quotes are ordinary characters, and 'it''s' gives it's.
    while (at_ < line_.size()) {
      if (line_[at_] == c) {
        if (at_ + 1 < line_.size() && line_[at_ + 1] == c) {
          tok.text += c;
          at_ += 2;
          continue;
        }
        ++at_;
        break;
      }
      tok.text += line_[at_++];
    }
    return;
  }
  while (at_ < line_.size() && !separator(line_[at_])) tok.text += line_[at_++];
}

// Delivers one value, null or slash per call, reading further lines as needed. Position, pending
// repeats and the comma state carry over between calls.
int ListScanner::next(ListToken& tok) {
  // Pending copies come before any new input: after "3*5" the first call returns 5 and leaves two
  // copies for the next two calls.
  if (repeat_ > 0) {
    --repeat_;
    tok = repeated_;
    return kIoOk;
  }
  tok = ListToken{};
  for (;;) {
    if (!have_line_) {
      int rc = source_.next_line(line_);
      if (rc != kIoOk) return rc;
      have_line_ = true;
      at_ = 0;
    }
    skip_blanks();
    if (at_ == line_.size()) {
      // A used-up or blank line is dropped and the search goes on, so a line end separates values
      // as a blank does.
      have_line_ = false;
      continue;
    }
    char c = line_[at_];
    if (c == kEofByteValue) return kIoEof;
    if (c == ',') {
      ++at_;
      // The comma that closes the previous value may stand at the start of a later line, and is
      // then passed over once. Any further comma means a null value: "1,,2" gives 1, null, 2.
      if (comma_allowed_) {
        comma_allowed_ = false;
        continue;
      }
      tok.kind = ListToken::null_value;
      return kIoOk;
    }
    if (c == '/') {
      // The position stays on the slash, so another call would return it again.
      tok.kind = ListToken::slash;
      return kIoOk;
    }
    break;
  }
  // r*v and r*: a repeat count is digits followed by "*".
  std::size_t d = at_;
  while (d < line_.size() && line_[d] >= '0' && line_[d] <= '9') ++d;
  long repeat = 1;
  // The digits were only looked at so far; without a star at_ has not moved and they are read as
  // the value itself. A count of zero, as in "0*5", is an error.
  if (d > at_ && d < line_.size() && line_[d] == '*') {
    std::int64_t r = 0;
    if (!parse_int(std::string_view(line_).substr(at_, d - at_), 1, 1000000000, r)) {
      return kErrBadValue;
    }
    repeat = static_cast<long>(r);
    at_ = d + 1;
    // "3*" before a separator or the line end stands for three nulls, and no text is read for
    // them.
    if (at_ == line_.size() || separator(line_[at_])) tok.kind = ListToken::null_value;
  }
  if (tok.kind == ListToken::value) read_value(tok);
  // The value's separator: blanks and at most one comma.
  skip_blanks();
  // Remembers whether this value's comma is still to come. Taking it here as well would make the
  // next comma count as a null value.
  comma_allowed_ = true;
  if (at_ < line_.size() && line_[at_] == ',') {
    ++at_;
    comma_allowed_ = false;
  }
  if (repeat > 1) {
    repeat_ = repeat - 1;
    repeated_ = tok;
  }
  return kIoOk;
}

// The scanner lives for one call, so whatever is left of the last line is discarded and the next
// read starts on a new line.
int read_list_items(LineSource& source, InItems items) {
  ListScanner scanner(source);
  bool any = false;
  for (const InItem& item : items) {
    // A text item takes one token whatever its length, since count() is then its number of
    // characters; a numeric item takes one per element.
    std::size_t n = item.is_string() || item.kind() == ItemKind::text ? 1 : item.count();
    for (std::size_t k = 0; k < n; ++k) {
      any = true;
      ListToken tok;
      int rc = scanner.next(tok);
      if (rc != kIoOk) return rc;
      // A slash ends the read successfully, and the remaining items keep their old values. A null
      // value likewise leaves its own element unchanged.
      if (tok.kind == ListToken::slash) return kIoOk;
      if (tok.kind == ListToken::null_value) continue;
      rc = store_value(item, k, tok);
      if (rc != kIoOk) return rc;
    }
  }
  // A read with nothing to fill, whether from no items or empty arrays, still consumes one line.
  if (!any) {
    std::string skipped;
    return source.next_line(skipped);
  }
  return kIoOk;
}

}  // namespace kvx::numio::detail

namespace kvx::numio {

using detail::parse_int;
using detail::parse_real;

// Stores just the address, so the target must stay alive until parse() has run. The calls chain,
// and their order is the column order.
InFormat& InFormat::i(int w, std::int32_t& target) {
  fields_.push_back({Kind::i, w, 0, &target});
  return *this;
}
InFormat& InFormat::f(int w, int d, float& target) {
  fields_.push_back({Kind::r32, w, d, &target});
  return *this;
}
InFormat& InFormat::f(int w, int d, double& target) {
  fields_.push_back({Kind::r64, w, d, &target});
  return *this;
}
InFormat& InFormat::a(int w, std::string& target) {
  fields_.push_back({Kind::a, w, 0, &target});
  return *this;
}

// Fills the targets from left to right and stops at the first error, so targets of earlier fields
// are already changed when a later one fails.
int InFormat::parse(std::string_view line) const {
  std::size_t col = 0;
  for (const Field& f : fields_) {
    std::size_t w = f.w > 0 ? static_cast<std::size_t>(f.w) : 0;
    // Columns past the end of a short line read as an empty field, which gives blanks for text and
    // zero for numbers.
    std::string_view field = col < line.size() ? line.substr(col, w) : std::string_view();
    if (f.kind == Kind::a) {
      std::string& s = *static_cast<std::string*>(f.target);
      s.assign(field);
      // The target ends up exactly w characters long, and a comma in a text field is ordinary
      // data.
      s.resize(w, ' ');
      col += w;
      continue;
    }
    // A comma ends a numeric field early and the next field starts right after it: with two fields
    // of width 5, "12,34" gives 12 and then 34.
    std::size_t comma = field.find(',');
    if (comma != std::string_view::npos) {
      field = field.substr(0, comma);
      col += comma + 1;
    } else {
      col += w;
    }
    std::string text;
    for (char c : field) {
      if (c == detail::kEofByteValue) return kIoEof;
      // Blanks are removed anywhere in the field, so "1 2" reads as 12.
      if (c != ' ' && c != '\t') text += c;
    }
    std::int64_t v = 0;
    switch (f.kind) {
      case Kind::i:
        if (text.empty())
          v = 0;
        else if (!parse_int(text, INT32_MIN, INT32_MAX, v))
          return kErrBadValue;
        *static_cast<std::int32_t*>(f.target) = static_cast<std::int32_t>(v);
        break;
      case Kind::r32:
        // A blank field is zero. Otherwise f.d supplies the decimals when the text has no point,
        // so "150" with d = 2 reads as 1.5.
        if (text.empty())
          *static_cast<float*>(f.target) = 0.0f;
        else if (!parse_real(text, f.d, *static_cast<float*>(f.target)))
          return kErrBadValue;
        break;
      case Kind::r64:
        if (text.empty())
          *static_cast<double*>(f.target) = 0.0;
        else if (!parse_real(text, f.d, *static_cast<double*>(f.target)))
          return kErrBadValue;
        break;
      case Kind::a:
        break;
    }
  }
  return kIoOk;
}

}  // namespace kvx::numio
