/*
 * Edits, tests and converts text held in blank-padded fields, where the size of the string is the
 * length of the field. The in-place editors keep that size: delete_chars refills the end with
 * blanks, and store_field pads or cuts. The larger helpers build on the small ones; is_number, for
 * example, brings its text into a common form with store_field, left_justify and upper_case before
 * scanning it. A caller must therefore size an output field before passing it in.
 */
#include "progsvc/texts/text_fields.h"

#include <algorithm>

#include "progsvc/numio/text_records.h"
#include "services/names/name_resolver.h"
#include "services/names/tool_file_names.h"

namespace kvx {
namespace {

constexpr std::size_t kNumberField = 80;       // field is_number works in
constexpr std::size_t kRemoveBlanksMax = 200;  // characters remove_blanks keeps at most

// Copies text into the field, padded with blanks or cut to the field's length.
void store_field(std::string& field, std::string_view text) {
  // The size is taken first because assign changes it, and it is the only record of the field's
  // length.
  std::size_t n = field.size();
  field.assign(text.substr(0, std::min(n, text.size())));
  field.resize(n, ' ');
}

std::string without_blanks(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c != ' ') out += c;
  }
  return out;
}

std::string without_leading_blanks(std::string_view s) {
  std::size_t first = s.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string() : std::string(s.substr(first));
}

}  // namespace

int trimmed_length(std::string_view text) {
  std::size_t last = text.find_last_not_of(' ');
  return last == std::string_view::npos ? 0 : static_cast<int>(last + 1);
}

// Compares with the plain letter range instead of calling toupper, so the locale has no influence
// and accented bytes pass unchanged.
char upper_char(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

void upper_case(std::string& text) {
  int n = trimmed_length(text);
  for (int i = 0; i < n; ++i) text[i] = upper_char(text[i]);
}

void delete_chars(std::string& text, int position, int count) {
  const int len = static_cast<int>(text.size());
  if (count <= 0 || position < 1 || position > len) return;
  // Limits the count to what is left from position on: in "abcdef", position 5 with count 9
  // removes 6 - 5 + 1 = 2 characters.
  const int removed = std::min(count, len - position + 1);
  text.erase(static_cast<std::size_t>(position - 1), static_cast<std::size_t>(removed));
  text.append(static_cast<std::size_t>(removed), ' ');
}

void left_justify(std::string& text) {
  std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos || first == 0) return;
  delete_chars(text, 1, static_cast<int>(first));
}

int remove_blanks(std::string& text) {
  std::string kept = without_blanks(text);
  // The limit applies before storing, so in a field longer than 200 the characters past it are
  // replaced by blanks.
  if (kept.size() > kRemoveBlanksMax) kept.resize(kRemoveBlanksMax);
  store_field(text, kept);
  return static_cast<int>(std::min(kept.size(), text.size()));
}

int is_digit(char c) { return (c >= '0' && c <= '9') ? 1 : 0; }

int is_number(std::string_view text, int real_allowed) {
  std::string field(kNumberField, ' ');
  // The cut to 80 comes before the leading blanks are removed, so those blanks use up part of the
  // 80 characters.
  store_field(field, text);
  left_justify(field);
  upper_case(field);
  const int n = trimmed_length(field);
  if (n < 1) return 0;
  if (n == 1 && (field[0] == '.' || field[0] == '-' || field[0] == '+')) return 0;
  bool point_allowed = real_allowed != 0;
  bool exponent_allowed = real_allowed != 0;
  bool digit_seen = false;  // a digit before any exponent letter
  bool in_exponent = false;
  for (int i = 0; i < n; ++i) {
    const char c = field[i];
    if (c == '+' || c == '-') {
      // A sign may stand first or right after the exponent letter. Testing the capitals is enough
      // because the field is already upper-cased.
      if (i != 0 && field[i - 1] != 'D' && field[i - 1] != 'E') return 0;
    } else if (c == '.') {
      // An exponent letter clears exponent_allowed, which also bars a later point: "1E.5" is
      // refused.
      if (!point_allowed || !exponent_allowed) return 0;
      point_allowed = false;
    } else if (c == 'D' || c == 'E') {
      if (!exponent_allowed) return 0;
      exponent_allowed = false;
      in_exponent = true;
    } else if (is_digit(c)) {
      if (!in_exponent) digit_seen = true;
    } else {
      return 0;
    }
  }
  // Exponent digits do not count here, so "1.E" passes and "E5" fails.
  return digit_seen ? 1 : 0;
}

char digit_count_char(std::int32_t value) {
  // The nine-column field limits the count to one digit: -123 gives "-123" and so '4', while a
  // value too wide fills the field and gives '9'.
  std::string t = without_leading_blanks(numio::edit_i(value, 9));
  return static_cast<char>('0' + trimmed_length(t));
}

// Exact decimal digits: the values above 16,777,216 keep every digit.
std::string int_to_text(std::int32_t value) {
  std::string t = std::to_string(value);
  t.resize(10, ' ');
  return t;
}

std::string real_to_text(float value, int decimals) {
  std::string t = without_leading_blanks(numio::edit_f(value, 30, decimals));
  t.resize(30, ' ');
  return t;
}

std::int32_t hex_to_int(std::string_view text) {
  const int n = trimmed_length(text);
  std::uint32_t value = 0;
  // Weight of the current digit, starting at the last character: "1f" gives 15 * 1 + 1 * 16 = 31.
  // The sum and the weight are unsigned so that overflow wraps instead of being undefined.
  std::uint32_t power = 1;
  for (int i = n - 1; i >= 0; --i) {
    const char c = upper_char(text[static_cast<std::size_t>(i)]);
    const int digit = (c >= 'A' && c <= 'F') ? c - 'A' + 10 : c - '0';
    value += static_cast<std::uint32_t>(digit) * power;
    power *= 16;
  }
  return static_cast<std::int32_t>(value);
}

int split_words(std::string_view line, int wanted, std::span<std::string> words) {
  // Keeps the writes inside words; a wanted of zero or less gives a limit that runs neither loop.
  const int limit = std::min(wanted, static_cast<int>(words.size()));
  const auto end = static_cast<std::size_t>(trimmed_length(line));
  int found = 0;
  std::size_t at = 0;
  while (found < limit) {
    while (at < end && line[at] == ' ') ++at;
    if (at >= end) break;
    std::size_t stop = line.find(' ', at);
    // With no blank after the last word, find returns npos and the word ends at the trimmed
    // length.
    if (stop == std::string_view::npos || stop > end) stop = end;
    store_field(words[static_cast<std::size_t>(found)], line.substr(at, stop - at));
    ++found;
    at = stop + 1;
  }
  for (int k = found; k < limit; ++k) store_field(words[static_cast<std::size_t>(k)], "");
  return found;
}

void tool_file_name(std::int32_t n, std::string& name, std::string_view extension) {
  const std::string pattern = make_tool_pattern(n, extension);
  int status = 0;
  // The resolver writes straight into the string's own characters, so the size of name on entry is
  // all the room it has.
  resolve_name_f(pattern, std::span<char>(name.data(), name.size()), status);
  left_justify(name);
}

void tool_number_text(std::int32_t n, std::string_view separator, std::string& text) {
  std::string t;
  if (n <= 10000) {
    t = numio::edit_i(n, 5);
  } else {
    // For 10007 and "/v" the parts are 7, "/v" and 1, which give "7/v1" once the blanks are gone.
    // For 12345 the 2345 does not fit three columns and prints as "***".
    t = numio::edit_i(n % 10000, 3) + numio::edit_a(separator, 2) + numio::edit_i(n / 10000, 2);
  }
  store_field(text, without_blanks(t));
}

}  // namespace kvx
