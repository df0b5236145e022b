/*
 * Hands the stamp unchanged to the program services' program identification.
 */
#include "curves/stamp_internal.h"
#include "progsvc/trterror.h"

namespace kvx::curves_internal {

void store_stamp(std::string_view stamp) { store_program_identification(stamp); }

}  // namespace kvx::curves_internal
