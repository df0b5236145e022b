#include "progsvc/texts/text_line_cache.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "progsvc/numio/numeric_io.h"
#include "progsvc/numio/text_records.h"
#include "progsvc/protocol/fatal_messages.h"
#include "progsvc/protocol/open_by_pattern.h"
#include "progsvc/texts/text_fields.h"
#include "services/base/status.h"
#include "services/names/name_resolver.h"

namespace kvx {
namespace {

constexpr std::string_view kRoutine = "chtext (chtexg)";
// Width of the line number in the "No text" answer.
constexpr std::size_t kLineNumberWidth = 30;

// The file owns the lines from first to first + count - 1; a file without lines owns none, and the
// next file then gets the same first.
struct CachedFile {
  std::string name;  // trimmed
  int first = 0;     // place of its line 1 in the shared array
  int count = 0;
};

struct ChtexgState {
  std::vector<CachedFile> files;
  // Line 0 (the "No text" answer), then lines 1 to kTextCacheLines.
  std::vector<std::string> lines =
      std::vector<std::string>(kTextCacheLines + 1, std::string(kTextCacheLineLength, ' '));
  // Lines in use so far. The next file starts at taken + 1, because index 0 is kept for the
  // answer.
  int taken = 0;
  std::optional<std::string> texte_name;
  std::optional<std::string> textg_name;
};

ChtexgState& state() {
  // Never destroyed: the exit handlers, which run after static destruction when main
  // returns, may still use it.
  static ChtexgState& s = *new ChtexgState();
  return s;
}

std::string trimmed(std::string_view text) {
  return std::string(text.substr(0, static_cast<std::size_t>(trimmed_length(text))));
}

void to_field(std::string& field, std::string_view text, std::size_t size) {
  field.assign(text.substr(0, std::min(text.size(), size)));
  field.resize(size, ' ');
}

// The text of a fatal message whose one "%" stands at `at`, after a file name that may hold "%"
// signs of its own: the message cut as fatal messages cut theirs, then the value put in.
std::string with_value_at(std::string message, std::size_t at, std::int32_t value) {
  message.resize(std::min(message.size(), kFatalMessageMax));
  // Only the sign at the given place is replaced, and nothing is put in when the cut has already
  // removed it.
  if (at < message.size()) message.replace(at, 1, std::to_string(value));
  return message;
}

[[noreturn]] void too_many_files(const std::string& name) {
  // The name is part of head, so the length of head is the place of the real "%" whatever the name
  // holds.
  const std::string head = "Cannot load \"" + name + "\" - maximum of ";
  fatal_message_text(kRoutine, with_value_at(head + "% files only.", head.size(), kTextCacheFiles));
}

[[noreturn]] void too_many_lines(const std::string& name) {
  const std::string head = "Internal array \"texte\" too small (";
  fatal_message_text(kRoutine, with_value_at(head + "%) to load file \"" + name + "\".",
                                             head.size(), kTextCacheLines));
}

// Caches a new file: its lines go into the next free lines. True when it was found and read.
bool cache_file(ChtexgState& s, const std::string& name) {
  // Checked before reading. Missing files hold a place as well and count towards the limit.
  if (static_cast<int>(s.files.size()) >= kTextCacheFiles) too_many_files(name);
  CachedFile file{name, s.taken + 1, 0};
  int count = 0;
  int status = 0;
  // When all lines are taken, the part handed over is empty and the maximum is 0. An empty file
  // can then still be cached, while one with a single line gives status -1.
  read_text_file(name,
                 std::span<std::string>(s.lines).subspan(static_cast<std::size_t>(file.first)),
                 kTextCacheLines - s.taken, count, status);
  if (status == -1) too_many_lines(name);
  const bool found = status == 0;
  file.count = found ? count : 0;
  s.taken += file.count;
  // The file is recorded even when it was not found, so later calls do not try to open it again.
  s.files.push_back(file);
  return found;
}

std::string resolved(std::string_view pattern) {
  std::array<char, kTextCacheNameLength> field;
  int status = 0;
  resolve_name_f(pattern, field, status);
  return std::string(field.data(), field.size());
}

}  // namespace

void chtext(std::string_view name, int n, std::string& text, int& length) {
  ChtexgState& s = state();
  // The name is compared as given, not resolved, so two spellings of one file are cached as two
  // files.
  const std::string key = trimmed(name.substr(0, std::min(name.size(), kTextCacheNameLength)));
  auto it = std::find_if(s.files.begin(), s.files.end(),
                         [&](const CachedFile& f) { return f.name == key; });
  bool missing = false;
  if (it == s.files.end()) {
    missing = !cache_file(s, key);
    // cache_file has added one entry at the end, which may have moved the vector's storage and
    // left the old iterator invalid.
    it = s.files.end() - 1;
  }
  const std::string* line = nullptr;
  if (n <= 0 || n > it->count) {
    std::string answer = "No text in file \"" + key + "\" at line ";
    std::string number = int_to_text(n);
    number.resize(kLineNumberWidth, ' ');
    answer += number;
    if (missing) answer += "(file not found)";
    to_field(s.lines[0], answer, kTextCacheLineLength);
    line = &s.lines[0];
  } else {
    line = &s.lines[static_cast<std::size_t>(it->first + n - 1)];
  }
  to_field(text, *line, text.size());
  // Measured on the cached line, not on the caller's field, so length can be larger than
  // text.size().
  length = trimmed_length(*line);
}

void chtext_texte(int n, std::string& text, int& length) {
  ChtexgState& s = state();
  if (!s.texte_name) s.texte_name = resolved("?TXT/texte.$KVXLANG");
  chtext(*s.texte_name, n, text, length);
}

void chtext_textg(int n, std::string& text, int& length) {
  ChtexgState& s = state();
  if (!s.textg_name) s.textg_name = resolved("?TXT/textg.$KVXLANG");
  chtext(*s.textg_name, n, text, length);
}

void read_text_file(std::string_view name, std::span<std::string> lines, int maximum, int& count,
                    int& status) {
  count = 0;
  // Stands until the name is resolved: the early return below reports a missing file with this
  // value and a count of 0.
  status = 1;
  std::array<char, kExpandedNameLength> expanded;
  int resolver = 0;
  resolve_name_f(name, expanded, resolver);
  if (resolver == KF_NOFILE) return;
  const int unit = free_unit();
  int code = 0;
  opensq(unit, std::string_view(expanded.data(), expanded.size()), 1, code);
  if (code != 0) {
    status = code;
    return;
  }
  status = 0;
  // A negative maximum is raised to 0 before the conversion, which would otherwise turn it into a
  // huge unsigned number.
  const int room = static_cast<int>(
      std::min<std::size_t>(lines.size(), static_cast<std::size_t>(std::max(maximum, 0))));
  std::string line;
  while (numio::read_line(unit, line, numio::Check::status) == numio::kIoOk) {
    // Counted before the room is checked, so a file that is too long leaves count at room + 1 and
    // its extra line is not stored.
    ++count;
    if (count > room) {
      status = -1;
      break;
    }
    // The line passes through 128 columns first, so a line of 150 characters loses its last 22
    // even in a wider element.
    line.resize(kTextFileLineField, ' ');
    std::string& element = lines[static_cast<std::size_t>(count - 1)];
    to_field(element, line, element.size());
  }
  // Also reached after the break above, so a file that is too long does not keep its unit.
  numio::close(unit, numio::Disposition::keep, numio::Check::status);
}

void read_cfg_file(std::string_view name, std::span<std::string> lines, int maximum, int& count,
                   int& status) {
  read_text_file("?CFG/" + trimmed(name), lines, maximum, count, status);
}

void reset_text_cache_for_tests() { state() = ChtexgState{}; }

}  // namespace kvx
