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
#include <string_view>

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

// --- Item writers of the current record ---
//
// They serve both kinds and act on the current file; the pending record begun by fbnext or
// fbseek (services/files/record_positioning.h) receives the items at the item cursor. Checks, the
// first case that applies:
//   sequential file, or record number 0 (a direct file's block): a typed sequential record
//     extends its open run while the letter repeats; a new letter closes the open run into the
//     descriptor text (KF_SYNTAX when the text already holds more than 58 characters); the
//     record buffer grows as needed (KF_NOMEM). Only the first 128 bytes of a block are written;
//   direct file, typed, record 1 or more: the current run, or the next one when it is used up
//     (none left: KF_PASTEND), must have the letter written (KF_MISMATCH) and hold at least the
//     items written (KF_SMALL);
//   direct file, untyped, record 1 or more: the items must end within the record length
//     (KF_PASTEND).
// W, I, R and D elements are stored in the file's byte order; a logical stores its lowest bit.
// A failed write changes nothing in the record; the failure goes to the file's status too.
// With no current open file the writers return KF_NOTOPEN.
Status fbputl(std::int32_t value);
Status fbputr(float value);
Status fbputd(double value);
Status fbputi(std::int32_t value);
Status fbputw(std::int16_t value);
// The character of a C item (a text field's first character).
Status fbputc(char value);
// One run of values.size() items.
Status fbputln(std::span<const std::int32_t> values);
Status fbputrn(std::span<const float> values);
Status fbputdn(std::span<const double> values);
Status fbputin(std::span<const std::int32_t> values);
Status fbputwn(std::span<const std::int16_t> values);
// field.size() characters as C items.
Status fbputcn(std::string_view field);
// One counted string: the field without its trailing bytes below '!' and of 128 and above, after
// its length byte. A field of 256 characters or more is refused with KF_SMALL before anything
// is written.
Status fbputs(std::string_view field);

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
