// Record positioning for writing: beginning the next record of a record file
// (services/files/record_file.h) and, in a direct file, choosing the record to write.
//
// Writing: fbnext or fbseek begins a record, the item writers fill it, and the next
// fbnext/fbseek or the close writes it (the pending record).
#pragma once

#include <cstdint>

#include "services/base/status.h"

namespace kvx {

// Writes the pending record, if any, and begins the next record to write; a sequential file always
// appends after its last record. KF_BADHANDLE, KF_NOTOPEN, KF_BADMODE (opened for reading), KF_READ
// (last link missing), the pending record's failure; otherwise the file's status: KF_OK, or a
// failure met on this file since its open, reported again.
Status fbnext(int handle);

// Direct files: writes the pending record and begins record n for writing (0: the block); records
// skipped beyond the end are written as template records. KF_BADHANDLE, KF_NOTOPEN, KF_BADMODE
// (opened for reading, or a sequential file), KF_EOF (n below 0), KF_WRITE; otherwise the file's
// status as fbnext.
Status fbseek(int handle, std::int32_t n);

}  // namespace kvx
