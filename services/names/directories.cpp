#include "services/names/directories.h"

#include <cstring>

#include "services/base/posix_layer.h"

namespace kvx {
namespace {

unsigned char fold_case(unsigned char c, bool exact) {
  return (!exact && c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

bool has_wildcards(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

bool is_separator(char c) { return c == '/' || c == '\\'; }

// Creates one directory; creation refused for lack of access is a failure like any other
// (the directory is not there afterwards).
int make_dir_native(const std::string& path) {
  return posix::make_directory(path) == posix::MkdirResult::created ? 0 : -1;
}

bool is_directory_native(const std::string& path) {
  auto a = posix::file_attributes(path);
  return a && a->is_directory;
}

// One level of mkdir_all: another process may create the same level between our test and our
// creation (programs starting together in new zones share $KVXTMP), so a level that is a
// directory after a refused creation counts as made.
int make_level(const std::string& path) {
  if (make_dir_native(path) == 0) return 0;
  return is_directory_native(path) ? 0 : -1;
}

}  // namespace

bool wildmatch(const char* pattern, const char* name, bool exact) {
  if (pattern == nullptr || name == nullptr) return true;
  // Greedy scan that returns to the last '*' on a mismatch and lets it take one more
  // character: the same answer as trying every length for every '*', in O(pattern x name).
  const char* p = pattern;
  const char* n = name;
  const char* star = nullptr;
  const char* star_name = nullptr;
  while (*n != '\0') {
    if (*p == '*') {
      star = ++p;
      star_name = n;
    } else if (*p != '\0' && (*p == '?' || fold_case(static_cast<unsigned char>(*p), exact) ==
                                               fold_case(static_cast<unsigned char>(*n), exact))) {
      ++p;
      ++n;
    } else if (star != nullptr) {
      p = star;
      n = ++star_name;
    } else {
      return false;
    }
  }
  while (*p == '*') ++p;
  return *p == '\0';
}

DirListingPtr dirlist_open(std::string_view pattern) {
  auto listing = std::make_unique<DirListing>();
  std::size_t start = 0;
  while (start < pattern.size() && static_cast<unsigned char>(pattern[start]) >= 1 &&
         static_cast<unsigned char>(pattern[start]) <= 32)
    ++start;
  pattern.remove_prefix(start);
  if (pattern.empty()) return listing;

  const std::size_t slash = pattern.rfind('/');
  const std::string dir =
      slash == std::string_view::npos ? std::string(".") : std::string(pattern.substr(0, slash));
  const std::string name_pattern(slash == std::string_view::npos ? pattern
                                                                 : pattern.substr(slash + 1));
  const std::string prefix = dir == "." ? std::string() : dir + "/";

  if (!has_wildcards(name_pattern)) {
    // A plain name: exact case, as the open that follows will see it.
    if (!name_pattern.empty() && posix::file_attributes(std::string(pattern)))
      listing->names.push_back(prefix + name_pattern);
    return listing;
  }
  auto entries = posix::directory_entries(dir.empty() ? std::string("/") : dir);
  if (!entries) return listing;
  for (const std::string& e : *entries) {
    if (wildmatch(name_pattern.c_str(), e.c_str(), false)) listing->names.push_back(prefix + e);
  }
  return listing;
}

int dirlist_count(const DirListing* listing) {
  return listing == nullptr ? -1 : static_cast<int>(listing->names.size());
}

const char* dirlist_next(DirListing* listing) {
  if (listing == nullptr || listing->position >= listing->names.size()) return nullptr;
  return listing->names[listing->position++].c_str();
}

int dirlist_free(DirListingPtr listing) { return listing == nullptr ? -1 : 0; }

bool file_exists(std::string_view name) { return dirlist_count(dirlist_open(name).get()) > 0; }

std::optional<std::string> current_dir_name(std::string& dir) {
  auto cwd = posix::current_directory();
  dir = cwd.value_or(std::string());
  if (!cwd) return std::nullopt;
  const std::size_t slash = dir.rfind('/');
  if (slash == std::string::npos) return std::nullopt;
  return dir.substr(slash + 1);
}

std::string fold_separators(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (is_separator(text[i])) {
      out.push_back('/');
      while (i + 1 < text.size() && is_separator(text[i + 1])) ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

bool is_directory(std::string_view path) { return is_directory_native(fold_separators(path)); }

int make_dir(std::string_view path) { return make_dir_native(fold_separators(path)); }

int mkdir_all(std::string_view path) {
  // Walk the path; at each separator after the first component, test the path so far and,
  // from the first level that is not a directory on, create each level. An absolute path's
  // empty first component (the root) is never tested.
  std::string so_far;
  so_far.reserve(path.size());
  bool creating = false;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (!is_separator(path[i])) {
      so_far.push_back(path[i]);
      continue;
    }
    while (i + 1 < path.size() && is_separator(path[i + 1])) ++i;
    if (!so_far.empty()) {
      if (!creating && !is_directory_native(so_far)) creating = true;
      if (creating && make_level(so_far) != 0) return -1;
    }
    so_far.push_back('/');
  }
  if (is_directory_native(so_far)) return 0;
  return make_level(so_far);
}

}  // namespace kvx
