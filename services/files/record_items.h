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
// kept in the file's status (fbfile.h). Checks, the first that applies:
//   record number 0 (before the first record; a direct file's block): the items must end within
//     the first 128 bytes (-34);
//   typed file: the current run, or the next one when it is used up (none left: -34), must have
//     the letter asked for (-33) and hold at least the items asked for (-33);
//   every record: the items must end within the record body (-34).
// A failed read moves nothing and leaves the target unchanged (a run taken stays taken).
// Reading: a positioning call (services/files/typed_records.h, or the direct kind's record reads),
// then the item reads in descriptor order. Writing: fbnext or fbseek, the item writers, then the
// next fbnext/fbseek or the close, which write the pending record.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "services/base/status.h"
#include "services/files/record_file.h"

namespace kvx {

inline constexpr std::size_t kRunLength = 5;  // "%03d%c "
inline constexpr std::size_t kMaxRuns = 12;
inline constexpr std::size_t kDescriptorMax = 63;  // descriptor text of a file descriptor
inline constexpr std::int32_t kMaxRunCount = 999;
inline constexpr std::size_t kMaxCountedString = 255;

// Size in a record of one item of a letter (S: its length byte); 0 for another letter.
std::size_t item_size(char letter);

// --- Positioning for writing ---

// Writes the pending record, if any, and begins the next record to write; a sequential file
// always appends after its last record. -11, -12, -13 (opened for reading), -25 (last link
// missing), the pending record's failure; otherwise the file's status: 0, or a failure met on
// this file since its open, reported again.
Status fbnext(int handle);

// Direct files: writes the pending record and begins record n for writing (0: the block);
// records skipped beyond the end are written as template records. -11, -12, -13 (opened for
// reading, or a sequential file), -23 (n below 0), -26; otherwise the file's status as fbnext.
Status fbseek(int handle, std::int32_t n);

// Writes the pending record of that file at the link offset (sequential: link, descriptor with
// the open run added, NUL, data; direct: the block or one record). 0; -31 descriptor full;
// -32 body beyond 32767 bytes; -26 short write.
Status fbflush(RecordFile& d);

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
// characters, the rest skipped, -32 (the next item starts after the whole string).
Status fbgets(std::span<char> field);

// --- Hooks for the item writers and record reads of both kinds ---
//
// An item writer leaves its items at d.buffer[cursor...] (store_item for W, I, R, D), growing
// the buffer as needed. In a typed sequential record it keeps the open run in run_letter and
// run_count, extending it while the letter repeats and closing it with fb_append_run when the
// letter changes; fbflush closes the last one. Failures go to d.fail and are returned.

// Reads one record link at the stream position into `link` (words swapped in the other byte
// order); false on a short read.
bool fb_read_link(RecordFile& d, RecordLink& link);

// Appends a run to the descriptor text. A run of more than 999 items becomes runs of at most
// 999. -31, descriptor unchanged, when the runs would not fit the 12 runs of a descriptor.
Status fb_append_run(RecordFile& d, char letter, std::int32_t count);

// Takes the type descriptor of a record body just loaded into d.buffer[0, body_length): the
// text up to its NUL, which must lie within the body and hold at most 63 characters (else
// -31). On success the item cursor is just past the NUL.
Status fb_take_descriptor(RecordFile& d, std::size_t body_length);

// Reads one counted string of the current record into `text` (its counted characters): the
// checks of an item read for one S item, then the characters must lie within the body (-34).
Status fb_get_counted(std::string& text);

}  // namespace kvx
