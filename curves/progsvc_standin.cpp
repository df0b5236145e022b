/*
 * Opens a unit on the file that a name pattern resolves to: the resolver fills a fixed field, its
 * trailing blanks are cut, and mode chooses between creating the file and reading an existing one.
 */
#include <array>

#include "curves/progsvc_standin_internal.h"
#include "progsvc/numio.h"
#include "services/forfile.h"
#include "services/kfbdel.h"

namespace kvx::curves_internal {

namespace {

// Field of an expanded file name of the program services.
constexpr std::size_t kExpandedName = 200;

std::string trimmed(std::string_view field) {
  const auto end = field.find_last_not_of(' ');
  return std::string(end == std::string_view::npos ? std::string_view{} : field.substr(0, end + 1));
}

}  // namespace

void open_unformatted(int unit, std::string_view name, int mode, int& status) {
  std::array<char, kExpandedName> field;
  resolve_name_f(name, field, status);
  const std::string expanded = trimmed(std::string_view(field.data(), field.size()));
  // Tested before status, because a nonzero status, as for a file that is not there yet, must not
  // prevent the creation.
  if (mode == 2) {
    kfbdel(name);
    numio::open(unit, {.file = expanded,
                       .status = numio::FileStatus::new_file,
                       .form = numio::Form::unformatted});
    return;
  }
  if (status != 0) return;
  numio::open(
      unit, {.file = expanded, .status = numio::FileStatus::old, .form = numio::Form::unformatted});
  numio::rewind(unit);
}

}  // namespace kvx::curves_internal
