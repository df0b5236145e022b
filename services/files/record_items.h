// Record items and type descriptors: the item layer of record files (services/files/record_file.h).
//
// Item letters:
//   letter item              bytes in the record            read into
//   L      logical           1 (0 false, else true; 1 kept)  std::int32_t 1 or 0
//   C      character         1                               char
//   W      16-bit integer    2                               std::int16_t
//   I      32-bit integer    4                               std::int32_t
//   R      32-bit real       4                               float
//   D      64-bit real       8                               double
//   S      counted string    1 length byte (0-255), chars    blank-padded text field
// W, I, R and D are swapped in a file of the other byte order.
//
// Type descriptor: runs of exactly five characters "%03d%c " (count 001 to 999, letter, blank),
// at most 12 runs (60 characters); the items follow the runs in order. A typed sequential record
// starts with its descriptor and a NUL; a typed direct file carries one after its header.
//
// Every item read acts on the current record file and returns its status; a failure is also
// kept in the file's status (services/files/record_file.h). Checks, the first that applies:
//   record number 0 (before the first record; a direct file's block): the items must end within
//     the first 128 bytes (KF_PASTEND);
//   typed file: the current run, or the next one when it is used up (none left: KF_PASTEND),
//     must have the letter asked for (KF_MISMATCH) and hold at least the items asked for
//     (KF_MISMATCH);
//   every record: the items must end within the record body (KF_PASTEND).
// A failed read moves nothing and leaves the target unchanged (a run taken stays taken).
// Reading: a positioning call (services/files/typed_records.h, or the direct kind's record reads),
// then the item reads in descriptor order. Writing: fbnext or fbseek
// (services/files/record_positioning.h), the item writers, then the next fbnext/fbseek or the
// close, which write the pending record.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "services/base/status.h"

namespace kvx {

// --- Item reads of the current record ---

Status fbgetl(std::int32_t& value);
Status fbgetr(float& value);
Status fbgetd(double& value);
Status fbgeti(std::int32_t& value);
Status fbgetw(std::int16_t& value);
Status fbgetc(char& value);
// One run of values.size() items.
Status fbgetln(std::span<std::int32_t> values);
Status fbgetrn(std::span<float> values);
Status fbgetdn(std::span<double> values);
Status fbgetin(std::span<std::int32_t> values);
Status fbgetwn(std::span<std::int16_t> values);
// field.size() characters of a C run.
Status fbgetcn(std::span<char> field);
// One counted string into a blank-padded field. A string longer than the field: its first
// characters, the rest skipped, KF_SMALL (the next item starts after the whole string).
Status fbgets(std::span<char> field);

// --- The current record as a whole ---

// The type descriptor and length of the current file's current record, as the last record
// call on that file left them: a sequential record's own descriptor and body length (after
// seq_read or seq_fetch of services/files/typed_records.h), a direct file's descriptor and record
// length.
struct RecordShape {
  std::string descriptor;
  std::int32_t length = 0;
};
// KF_OK, or KF_BADHANDLE (`shape` untouched) when there is no current file.
Status fb_current_shape(RecordShape& shape);

}  // namespace kvx
