// Deleting a file named by a pattern.
//
// The name is expanded and normalised (383 characters; KF_SMALL when it does not fit, and
// nothing is deleted). A name whose expansion holds a ',' (a directory list came in through
// ?NAME) is resolved along the list instead; a failure of that ends the call, except an
// undefined name whose resolved text holds no ',' any more. The file is then deleted; a failed
// deletion gives KF_NOFILE. Otherwise the expansion's status stands, so KF_UNDEFINED (-43) is
// reported while the file named with the replacement text is deleted.
#pragma once

#include <string_view>

#include "services/base/status.h"

namespace kvx {

// Field of the expanded name.
inline constexpr std::size_t kDeleteNameField = 383;

Status kfbdel(std::string_view name);
// By reference: the name field's text (trailing blanks are not part of it).
void kfbdel(std::string_view name, int& status);

}  // namespace kvx
