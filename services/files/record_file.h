// Record files: the binary file kind of the services library. This header is what other
// folders use: open, close, handles, the current file and statuses.
//
// A record file is a 160-byte header followed by records whose items are typed. Two kinds share
// the header, the table of open files, the item layer (services/files/record_items.h) and the
// close:
//   - sequential: variable-length records, each after a 4-byte record link; opened by fbopens
//     (this module), begun by fbnext (services/files/record_positioning.h), read and written
//     whole by services/files/typed_records.h;
//   - direct: fixed-length records from a layout, a 128-byte block before record 1; opened,
//     read and laid out by services/files/record_direct.h.
// A file keeps the byte order of the machine that wrote it; reads and writes convert. The byte
// layout is documented in services/files/record_file_internal.h.
//
// Handles: every int h >= 1 names a descriptor; descriptors are made on first use, 16 at a
// time (handles 1-16, 17-32, ...). The table lives for the process; its first use registers the
// close-all of open record files with the ordered exit (stage record_files), which sets the
// exit mark of every file still open and closes it.
//
// Current file: every call that takes a handle makes that file current; the item reads and
// writes act on the current file.
//
// Status: every entry point returns its status (services/base/status.h); every failure on a file is
// also kept in the descriptor's status, which fbnext and fbseek report again (sticky until the
// next open). A caller that carries one status across a record call and the item calls that
// follow combines them with fb_combine: every failure replaces the carried status.
#pragma once

#include <cstdint>
#include <string_view>

#include "services/base/status.h"

namespace kvx {

// Open modes (only the low byte of a caller's mode counts).
inline constexpr int kModeRead = 1;
inline constexpr int kModeCreate = 2;
inline constexpr int kModeUpdate = 3;

// Every failure replaces the carried status; a success leaves it.
inline void fb_combine(Status& carried, Status result) {
  if (result != KF_OK) carried = result;
}

// --- Handles ---

// A free handle (the first closed descriptor in list order, newest block first), or KF_NOMEM.
int fbfree();
// By-reference form: a free handle and KF_OK; on failure handle 0 and KF_NOMEM.
void fbfree_f(int& handle, Status& status);

// Makes the handle current: KF_OK, or KF_BADHANDLE, leaving no current file, when the handle
// has no descriptor (below 1, or its block cannot be allocated).
Status fb_make_current(int handle);

// The record count of the handle's file as its descriptor holds it (a closed file keeps the
// count it had), or 0 when the handle has no descriptor. The current file stays as it is.
std::int32_t fb_record_count(int handle);

// --- Open and close ---

// Opens a sequential record file. Handle 0 asks for a free handle, stored back. Modes: kModeRead
// (the file must hold a record), kModeCreate (create or truncate), kModeUpdate (an existing file;
// appends after its last record). Statuses: KF_OK; KF_BADHANDLE; KF_BADMODE (name of 128
// characters or more, other mode, a direct file); KF_ALREADYOPEN (that file is untouched);
// KF_NOFILE (cannot open); KF_READ (header or first/last link short or damaged); KF_WRITE (new
// header not written); KF_MAGIC; KF_NOMEM. On failure the stream is closed again and the
// descriptor stays closed.
Status fbopens(int& handle, std::string_view name, int mode);

// Writes a pending record, then (unless opened for reading) the header, and closes. KF_BADHANDLE,
// KF_NOTOPEN; the pending record's failure (the file stays open, no pending record left); KF_WRITE
// when the header could not be written back (the file is closed all the same).
Status fbclose(int handle);
void fbclose_f(int handle, Status& status);

// Closes every open record file with its exit mark set (it reaches the files not opened for
// reading) and empties the table. Registered with the ordered exit; callable on demand.
void fbcloseall();

// Runs the ordered exit with exit code 1.
[[noreturn]] void fbexit();

// Closes the stream of every descriptor and forgets the table and the current file, writing
// nothing, for tests.
void reset_record_files_for_tests();

}  // namespace kvx
