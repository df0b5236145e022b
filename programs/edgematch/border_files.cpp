/*
 * Opens a family's start and end border files on two fixed units, which has to happen before any
 * point is written, one three-value record per call.
 */
#include "programs/edgematch/border_files.h"

#include "programs/edgematch/border_input.h"
#include "progsvc/numio/numeric_io.h"
#include "progsvc/protocol/open_by_pattern.h"

namespace kvx::edgematch {

void create_border_files(const FamilyFiles& files) {
  int existed = 0;
  open_unformatted(kStartBorderUnit, files.start_border, 2, existed);
  open_unformatted(kEndBorderUnit, files.end_border, 2, existed);
}

void write_border_point(int unit, const Point3& p) { numio::write_record(unit, {p.x, p.y, p.z}); }

}  // namespace kvx::edgematch
