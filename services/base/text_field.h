// Text-field helpers shared by the configuration, environment, name and frame modules.
//
// A text field is a fixed-length buffer holding a text followed by blanks, the form in which the
// computation code passes text. Its trailing bytes 0 to 32 are not part of the text; bytes of
// 128 and above are text.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kvx::field {

// A "blank" of the configuration syntax: any byte from 1 to 32.
inline bool is_blank(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return u >= 1 && u <= 32;
}

// The text of a field: everything up to its last byte above 32.
inline std::string_view text_of(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && static_cast<unsigned char>(s[n - 1]) <= 32) --n;
  return s.substr(0, n);
}

// Skips leading bytes 1 to 32.
inline std::string_view skip_blanks(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && is_blank(s[i])) ++i;
  return s.substr(i);
}

// Leading and trailing blanks removed.
inline std::string_view trim(std::string_view s) { return text_of(skip_blanks(s)); }

// Writes `text` into the field and pads it with blanks; the caller has checked that it fits.
inline void fill(std::span<char> out, std::string_view text) {
  std::size_t n = text.size() < out.size() ? text.size() : out.size();
  for (std::size_t i = 0; i < n; ++i) out[i] = text[i];
  for (std::size_t i = n; i < out.size(); ++i) out[i] = ' ';
}

// How messages and traces show a text: whole up to 80 characters, else its first 80 characters
// followed by "...".
inline std::string shown(std::string_view text) {
  if (text.size() <= 80) return std::string(text);
  return std::string(text.substr(0, 80)) + "...";
}

// Path separators accepted on input.
inline bool is_separator(char c) { return c == '/' || c == '\\'; }

// Drops one trailing '/' or '\'.
inline std::string_view drop_trailing_separator(std::string_view s) {
  if (!s.empty() && is_separator(s.back())) s.remove_suffix(1);
  return s;
}

// Entries of a directory list: runs of blanks, commas and semicolons separate them.
inline std::vector<std::string> list_entries(std::string_view list) {
  std::vector<std::string> out;
  auto is_sep = [](char c) { return c == ',' || c == ';' || is_blank(c); };
  std::size_t i = 0;
  while (i < list.size()) {
    while (i < list.size() && is_sep(list[i])) ++i;
    std::size_t start = i;
    while (i < list.size() && !is_sep(list[i])) ++i;
    if (i > start) out.emplace_back(list.substr(start, i - start));
  }
  return out;
}

}  // namespace kvx::field
