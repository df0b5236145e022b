#include "curves/stamp_internal.h"

namespace kvx::curves_internal {

// The program identification belongs to the error protocol, which is not built yet; until it
// is, entering a stamping routine stores nothing.
void store_stamp(std::string_view) {}

}  // namespace kvx::curves_internal
