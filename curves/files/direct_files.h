// Unformatted direct files with a header record, and the result file pairs on them.
//
// Result file (.res): an unformatted direct file of 16-byte records.
//   record      bytes 0-3          bytes 4-7   bytes 8-11   bytes 12-15
//   1 (header)  REAL 2.0 (as made  0           0            0
//               by open_direct_file)
//   2, 3, ...   x REAL             y REAL      z REAL       0 (a three-REAL write is short:
//                                                           the layer fills the rest with 0)
// Index file (.tab): a text file written list-directed, one line per range of point records:
// the first and the last record number (inclusive), then integers whose meaning belongs to the
// program; each integer right-justified in 11 columns after a blank, the line starting with a
// blank and ending with CR LF.
#pragma once

#include <string_view>

#include "services/base/status.h"

namespace kvx {

// REAL written into record 1 of a file created by open_direct_file.
inline constexpr float kDirectHeaderValue = 2.0f;

// Opens `unit` on the direct file named by the pattern `name` with records of `record_length`
// bytes. Mode 2: the file is created anew (an existing one is removed first) holding record 1
// (kDirectHeaderValue and zeros); KF_OK. Other modes: an existing file is opened, KF_OK; else
// the unit stays closed and the result is the resolver's status (KF_NOFILE for a missing
// file). A failing open is a run-time error.
Status open_direct_file(int unit, std::string_view name, int mode, int record_length);

}  // namespace kvx
