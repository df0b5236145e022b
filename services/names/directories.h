// Directory listing by wildcard pattern, file and directory tests, separator folding and
// directory creation.
//
// The separator is '/'. A pattern is split at its last '/' into a directory and a name pattern
// (directory "." when there is none); '\' is an ordinary character here, so a pattern written
// with '\' separators lists nothing until fold_separators has turned them into '/'.
//
// Matching: '*' matches any run of characters (none included), '?' one character, anything else
// itself, ASCII letters compared without case unless asked for exact case. A name pattern
// without '*' or '?' is tested with stat(), exact case, so that the answer agrees with the open
// that follows.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvx {

// True when `name` matches `pattern`; a null pattern or name matches. `exact` compares case.
bool wildmatch(const char* pattern, const char* name, bool exact);

// A listing: the names found, sorted bytewise, and a read position.
struct DirListing {
  std::vector<std::string> names;
  std::size_t position = 0;
};
using DirListingPtr = std::unique_ptr<DirListing>;

// Lists the entries of the pattern's directory ("." and ".." and subdirectories included) whose
// names match the name pattern, case ignored. Leading bytes 1 to 32 of the pattern are skipped.
// Each name is "<directory>/<entry>", or the bare entry when the directory part was ".". An
// empty pattern, or a directory that cannot be read, gives an empty listing.
DirListingPtr dirlist_open(std::string_view pattern);
// Number of names, -1 for no listing.
int dirlist_count(const DirListing* listing);
// Next name, or null at the end or for no listing. The text lives as long as the listing.
const char* dirlist_next(DirListing* listing);
// Frees the listing: 0, or -1 for no listing.
int dirlist_free(DirListingPtr listing);

// True when dirlist_open(name) lists at least one entry (wildcards work; a directory counts).
bool file_exists(std::string_view name);

// Puts the current directory into `dir` and returns its last component (the text after its
// last '/'); nothing when the current directory cannot be had.
std::optional<std::string> current_dir_name(std::string& dir);

// Copy of the text with every run of '/' and '\' replaced by one '/'.
std::string fold_separators(std::string_view text);

// True when the path (separators folded) names a directory.
bool is_directory(std::string_view path);
// Creates one directory (separators folded): 0 when created, -1 otherwise (an existing
// directory included).
int make_dir(std::string_view path);
// Creates every missing level of the path: 0 when the whole path is a directory at the end.
int mkdir_all(std::string_view path);

}  // namespace kvx
