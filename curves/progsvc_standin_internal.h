// Private stand-ins for two program services that this folder needs and that are not built
// yet: the unformatted open by file-name pattern and the integer-to-text helper. They follow
// the services' contracts; callers switch to the real ones when those exist.
#pragma once

#include <string>
#include <string_view>

namespace kvx::curves_internal {

// Resolves the pattern; status receives the resolver's status (0 when the file exists). Mode 2:
// deletes the file, then opens the unit on the expanded name with status NEW, unformatted
// sequential (a failing open is a run-time error); other modes: when status is 0, opens it
// with status OLD, unformatted, at its start; otherwise opens nothing.
void open_unformatted(int unit, std::string_view name, int mode, int& status);

// The value's decimal digits, as the program services write counts and unit numbers: the value
// rounded to the nearest 32-bit REAL, at most 10 characters, no blanks.
std::string int_to_text(int value);

}  // namespace kvx::curves_internal
