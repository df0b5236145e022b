// Private stand-in for a program service that this folder needs and that is not built yet: the
// unformatted open by file-name pattern. It follows the service's contract; callers switch to
// the real one when it exists.
#pragma once

#include <string_view>

namespace kvx::curves_internal {

// Resolves the pattern; status receives the resolver's status (0 when the file exists). Mode 2:
// deletes the file, then opens the unit on the expanded name with status NEW, unformatted
// sequential (a failing open is a run-time error); other modes: when status is 0, opens it
// with status OLD, unformatted, at its start; otherwise opens nothing.
void open_unformatted(int unit, std::string_view name, int mode, int& status);

}  // namespace kvx::curves_internal
