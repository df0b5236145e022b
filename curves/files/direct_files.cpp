/*
 * Resolves a name pattern and opens a direct file under the result, an existing one or, in mode 2,
 * a new one with its header record. For mode 2 the old file has to be gone before the open with
 * new_file status.
 */
#include "curves/files/direct_files.h"

#include <array>
#include <string>

#include "curves/geometry/version_stamps.h"
#include "progsvc/numio/numeric_io.h"
#include "services/names/name_resolver.h"

namespace kvx {

namespace {

// Field of the resolved file name.
constexpr std::size_t kResolvedName = 200;

}  // namespace

Status open_direct_file(int unit, std::string_view name, int mode, int record_length) {
  curves_internal::store_stamp(curves_internal::kStampOpenrec);
  std::array<char, kResolvedName> field;
  int status = 0;
  resolve_name_f(name, field, status);
  std::string_view resolved(field.data(), field.size());
  // The resolver's field is blank-padded; for an all-blank field npos + 1 wraps to 0 and gives an
  // empty name.
  resolved = resolved.substr(0, resolved.find_last_not_of(' ') + 1);
  const numio::OpenSpec direct{.file = resolved,
                               .status = numio::FileStatus::old,
                               .access = numio::Access::direct,
                               .form = numio::Form::unformatted,
                               .recl = record_length};
  if (mode == 2) {
    // An open with the default status followed by a deleting close removes any old file.
    numio::open(unit, {.file = resolved});
    numio::close(unit, numio::Disposition::remove);
    numio::OpenSpec fresh = direct;
    fresh.status = numio::FileStatus::new_file;
    numio::open(unit, fresh);
    numio::write_direct(unit, 1, {kDirectHeaderValue});
    return KF_OK;
  }
  // Not tested in mode 2, where a missing file is the normal case.
  if (status != 0) return status;
  numio::open(unit, direct);
  return KF_OK;
}

}  // namespace kvx
