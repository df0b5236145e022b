/*
 * Moves a file in two layers: move_file_f resolves both patterns into fixed fields, and
 * move_file_str trims trailing blanks and renames. The source is resolved first, since a failure
 * there ends the move before anything is touched.
 */
#include "curves/files/file_move.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <string>

#include "services/base/posix_layer.h"
#include "services/names/name_resolver.h"

namespace kvx {

namespace {

std::string trimmed(std::string_view text) {
  const auto end = text.find_last_not_of(' ');
  return std::string(end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1));
}

// Field of a resolved file name.
constexpr std::size_t kResolvedName = 200;

}  // namespace

Status move_file_f(std::string_view source, std::string_view destination) {
  std::array<char, kResolvedName> from, to;
  int status = 0;
  resolve_name_f(source, from, status);
  if (status != 0) return status;
  // A destination that does not exist yet is normal, so its status does not stop the move.
  int ignored = 0;
  resolve_name_f(destination, to, ignored);
  return move_file_str(std::string_view(from.data(), from.size()),
                       std::string_view(to.data(), to.size()));
}

Status move_file_str(std::string_view source, std::string_view destination) {
  const std::string from = trimmed(source);
  const std::string to = trimmed(destination);
  if (posix::rename_file(from, to)) return KF_OK;
  // errno still belongs to the rename here; a call in between could change it.
  return errno == ENOENT ? KF_NOFILE : KF_NOCREATE;
}

}  // namespace kvx
