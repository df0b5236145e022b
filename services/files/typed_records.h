// Typed sequential records: whole records of a sequential record file
// (services/files/record_file.h) by record number.
//
// A record is described by a layout string: tokens separated by blanks or commas, each a count
// and an item letter ("001C 002C 001S", "2I,7R"). The count is the decimal number the token
// starts with (none, or 0, counts as 1; above 999 is refused with KF_SYNTAX); the letter is the
// token's first character among "LCIWRDS" (none: KF_SYNTAX). Normalising gives the type descriptor,
// "%03d%c " per token in order, tokens never merged; at most 12 runs (a 13th gives KF_SMALL). Only
// the first 63 characters of a layout are read.
//
// Items are passed in layout order, one reference or value per item (a run of k takes k):
//   letter  read into (SeqRef)   written from (SeqValue)
//   L       std::int32_t*: 1/0   std::int32_t: the item is its bit 0
//   C       char*                char
//   W       std::int16_t*        std::int16_t
//   I       std::int32_t*        std::int32_t
//   R       float*               float
//   D       double*              double
//   S       std::string*         std::string_view, at most 255 characters (up to a NUL)
// A list whose length or types do not match the layout gives KF_MISMATCH and touches nothing.
//
// Counted string written with room: its length byte counts the characters up to a trailing run
// of bytes of value 1, which it leaves out (the first character always counts); every character
// is written. A caller so reserves room for a later, longer value of the same record.
//
// Every call that takes a handle makes that file current and returns its status; failures are
// also kept in the file's status.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "services/base/status.h"

namespace kvx {

using SeqRef = std::variant<std::int32_t*, char*, std::int16_t*, float*, double*, std::string*>;
using SeqValue = std::variant<std::int32_t, char, std::int16_t, float, double, std::string_view>;

// Normalises a layout into `out` (as built so far on a failure): KF_OK, KF_SYNTAX, KF_SMALL. A
// failure also goes to the current file's status.
Status seq_layout(std::string_view layout, std::string& out);

// Positions on the link of record n (1-based) for reading. KF_BADHANDLE, KF_NOTOPEN, KF_BADMODE (a
// direct file), KF_EOF (a record of length 0 or less before record n), KF_READ (link missing: n
// outside the file), KF_NOMEM.
Status seq_seek(int handle, std::int32_t n);

// Reads record n: its stored descriptor must equal the normalised layout (KF_SYNTAX, nothing read);
// each item is read in turn, a failing item is reported (the last failure is the result) and the
// walk goes on; a counted string that fails ends the walk. The file is left past record n. Also
// KF_BADHANDLE, KF_NOTOPEN, KF_BADMODE, the failures of seq_seek, KF_READ (body short), KF_SYNTAX
// (body without a descriptor), KF_MISMATCH (item list).
Status seq_read(int handle, std::int32_t n, std::string_view layout, std::span<const SeqRef> items);
inline Status seq_read(int handle, std::int32_t n, std::string_view layout,
                       std::initializer_list<SeqRef> items) {
  return seq_read(handle, n, layout, std::span<const SeqRef>(items.begin(), items.size()));
}

// Positions after the last record, so that the next record appended follows it. KF_BADHANDLE,
// KF_NOTOPEN, KF_BADMODE, KF_EOF (a record of length 0 or less), KF_READ.
Status seq_seek_end(int handle);

// Writes a record. n >= 1 rewrites record n in place: the stored descriptor must have the same
// length (KF_MISMATCH) and the items must fit the record's data room (KF_SMALL); the record keeps
// its length. n <= 0 appends and returns the new record number in n. Also KF_BADHANDLE, KF_NOTOPEN,
// KF_BADMODE (opened for reading, a direct file), the layout's failures, KF_READ, KF_WRITE,
// KF_SMALL (a string above 255 characters; a body above 32767 bytes), KF_MISMATCH (item list),
// KF_NOMEM. On a failure before the final write nothing is written to the file.
Status seq_write(int handle, std::int32_t& n, std::string_view layout,
                 std::span<const SeqValue> items);
inline Status seq_write(int handle, std::int32_t& n, std::string_view layout,
                        std::initializer_list<SeqValue> items) {
  return seq_write(handle, n, layout, std::span<const SeqValue>(items.begin(), items.size()));
}

// The room of record n for a keyed record's value: body length - descriptor length - 4 (the
// descriptor's NUL, a status character and two key characters), or a negative status (the failures
// of seq_seek, KF_READ, KF_SYNTAX for a body without a descriptor). The file stays on the link.
std::int32_t seq_capacity(int handle, std::int32_t n);

// For keyed records that examine a record before they know its layout: loads record n (link
// and body) as seq_read does, without a layout. Its type descriptor becomes the current one
// (with its body length, fb_current_shape) and the item reads of services/files/record_items.h
// take its items. The failures of seq_read before the layout check.
Status seq_fetch(int handle, std::int32_t n);

// Writes `bytes` over the body of record n from body offset `at` (a keyed record's status byte lies
// just past the descriptor's NUL). KF_BADMODE on a file opened for reading, KF_PASTEND past the
// body, KF_WRITE short write, the failures of seq_seek. The file stays on the link of record n.
Status seq_patch(int handle, std::int32_t n, std::size_t at, std::span<const std::uint8_t> bytes);

}  // namespace kvx
