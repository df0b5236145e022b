/*
 * Renames a file and maps the outcome to a status.
 */
#include "curves/mrmove.h"

#include <cerrno>
#include <cstdio>
#include <string>

namespace kvx {

namespace {

// Only trailing blanks go; a text of blanks alone gives an empty string.
std::string trimmed(std::string_view text) {
  const auto end = text.find_last_not_of(' ');
  return std::string(end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1));
}

}  // namespace

Status move_file_str(std::string_view source, std::string_view destination) {
  const std::string from = trimmed(source);
  const std::string to = trimmed(destination);
  if (std::rename(from.c_str(), to.c_str()) == 0) return KF_OK;
  // errno must be read before another library call can change it.
  return errno == ENOENT ? KF_NOFILE : KF_NOCREATE;
}

}  // namespace kvx
