#include "services/names/tool_file_names.h"

#include <charconv>
#include <cstdint>
#include <limits>

#include "services/names/name_expansion.h"

namespace kvx {
namespace {

constexpr std::string_view kToolStem = "outil";

// Blanks that a "%d" conversion skips before its number.
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

enum class Number { none, read, too_large };

// One "%d" conversion at the start of `s`: leading white space, an optional sign, digits. Moves
// `s` past what was read.
Number read_int(std::string_view& s, std::int64_t& value) {
  std::size_t i = 0;
  while (i < s.size() && is_space(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  std::uint64_t magnitude = 0;
  const char* first = s.data() + i;
  auto [end, ec] = std::from_chars(first, s.data() + s.size(), magnitude);
  if (end == first) return Number::none;
  constexpr std::uint64_t kMaxMagnitude = std::uint64_t{1} << 31;  // |INT32_MIN|
  if (ec != std::errc() || magnitude > kMaxMagnitude || (!negative && magnitude == kMaxMagnitude))
    return Number::too_large;
  value = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
  s.remove_prefix(static_cast<std::size_t>(end - s.data()));
  return Number::read;
}

// Where the text after the last "outil" of the last path component starts, or npos.
std::size_t after_last_stem(std::string_view name) {
  for (std::size_t i = name.size(); i-- > 0;) {
    if (name[i] == '/' || name[i] == '\\') break;
    if (name.substr(i, kToolStem.size()) == kToolStem) return i + kToolStem.size();
  }
  return std::string_view::npos;
}

}  // namespace

std::string make_version_text(int v) {
  const int q = v / 10000;
  const int r = v % 10000;
  if (v == 0) return {};
  if (q != 0) return std::to_string(r) + "." + std::to_string(q);
  return std::to_string(r);
}

std::string make_tool_name(int v, std::string_view suffix) {
  std::string name(kToolStem);
  name += make_version_text(v);
  name += suffix;
  return name;
}

std::string make_tool_pattern(int v, std::string_view suffix) {
  std::string pattern = v == 0 ? "$TMP" : "$KVXZONE";
  pattern += '/';
  pattern += make_tool_name(v, suffix);
  return pattern;
}

std::string make_tool_path(int v, std::string_view suffix) {
  std::string path = make_tool_pattern(v, suffix);
  const Status status = normalise_name(path, kToolPathField);
  if (status != KF_OK && status != KF_UNDEFINED) path = normalise_separators(path);
  return path;
}

int parse_tool_version(std::string_view name) {
  if (name.empty()) return 0;
  const std::size_t start = after_last_stem(name);
  std::string_view rest = start == std::string_view::npos ? name : name.substr(start);
  std::int64_t first = 0;
  std::int64_t second = 0;
  // A number too large for 32 bits is not a version number: the name gives 0.
  Number got = read_int(rest, first);
  if (got == Number::too_large) return 0;
  if (got == Number::read && !rest.empty() && rest.front() == '.') {
    rest.remove_prefix(1);
    if (read_int(rest, second) == Number::too_large) return 0;
  }
  const std::int64_t v = second * 10000 + first;
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
    return 0;
  return static_cast<int>(v);
}

}  // namespace kvx
