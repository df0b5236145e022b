/*
 * Passes a module's version stamp on to be stored as program identification.
 */
#include "curves/geometry/version_stamps.h"

#include "progsvc/protocol/error_protocol.h"

namespace kvx::curves_internal {

void store_stamp(std::string_view stamp) { store_program_identification(stamp); }

}  // namespace kvx::curves_internal
