// Moving a file to a new name.
#pragma once

#include <string_view>

#include "services/base/status.h"

namespace kvx {

// Moves the file named by the pattern `source` to the name given by the pattern `destination`,
// both resolved through the name resolver (full names of up to 200 characters). A source that
// does not resolve to an existing file returns the resolver's status (KF_NOFILE for a missing
// file) and moves nothing; otherwise the result of move_file_str.
Status move_file_f(std::string_view source, std::string_view destination);

// Moves `source` to `destination` (already resolved names; trailing blanks are ignored) with one
// rename(): an existing destination is replaced in the same step, and a failed move leaves both
// files as they were. KF_OK, KF_NOFILE when the source is missing, KF_NOCREATE when the move
// failed otherwise (for instance another file system or a directory that cannot be written).
Status move_file_str(std::string_view source, std::string_view destination);

}  // namespace kvx
