// Tool file names and tool version numbers.
//
// A tool is identified by a 32-bit version number v; 0 is the current tool, whose files live in
// the temporary directory. Its text form, with q = v div 10000 and r = v mod 10000 (both
// truncated toward zero):
//   v = 0          empty
//   q = 0          r in decimal               (12 -> "12")
//   otherwise      r, '.', q                  (12345 -> "2345.1", 10000 -> "0.1")
// The text is defined for 0 <= v < 100,000,000 (at most 9 characters); other values get the same
// formula with truncated division and never overflow anything.
//
// Tool file name: "outil" + version text + suffix (outil12.inf, outil2345.1.inf, outil.par).
// Tool file path: "$TMP" for v = 0, else "$KVXZONE", then '/' and the tool file name, expanded
// and normalised within 1024 characters. This is the one formula of tool file names; the
// numeric side's tool_file_name resolves the same pattern into a text field.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kvx {

// Field in which a tool file path is expanded.
inline constexpr std::size_t kToolPathField = 1024;

// The version text of v.
std::string make_version_text(int v);
// "outil" + make_version_text(v) + suffix.
std::string make_tool_name(int v, std::string_view suffix = {});
// The tool file path before expansion: "$TMP/" for v = 0, else "$KVXZONE/", then
// make_tool_name(v, suffix).
std::string make_tool_pattern(int v, std::string_view suffix = {});
// The expanded and normalised tool file path. When the expansion fails for want of room or a
// syntax fault, the pattern is returned normalised but unexpanded; an undefined variable gives
// its replacement text, as every expanded name does.
std::string make_tool_path(int v, std::string_view suffix = {});

// The version number read back from a tool file name or path. The last component is searched
// backwards for the last "outil"; what follows it (or the whole name when there is none) is read
// as "<first>.<second>." and the result is second * 10000 + first, each number 0 when missing.
// outil12.inf gives 12, outil2345.1.inf 12345, outil.par 0. Numbers are range-checked: a number
// that does not fit 32 bits, or a result outside the 32-bit range, gives 0.
int parse_tool_version(std::string_view name);

}  // namespace kvx
