// Direct record files: the fixed-length kind of record file (services/files/record_file.h).
//
// Every record of a direct file has the same items, described once by a layout string such as
// "3R" or "2I,7R". The file shares the header, the table of open files, the item layer
// (services/files/record_items.h), the positioning calls (services/files/record_positioning.h)
// and the close with the sequential kind; the byte layout is in record_file_internal.h:
//   offset                 size   content
//   0                      160    header: kind byte 154 = 0, typed flag 155 = 1, first offset
//                                 (12) = block offset B, record count (16) = n, end offset (8) =
//                                 B + 128 + n x RL
//   160                    d + 1  typed files: the layout's type descriptor (d characters), NUL
//   B                      128    the block (record 0), zero bytes at creation
//   B + 128 + (k-1) x RL   RL     record k, k = 1 .. n
//
// Layout string: items separated by blanks or commas (bytes of 128 and above also separate);
// an item is an optional count of at most three digits (1 when absent) and one letter of
// "LCWIRD" (L 1 byte, C 1, W 2, I 4, R 4, D 8). Neighbouring items of one letter merge into one
// run, their counts added. The type descriptor is the runs as "%03d%c " (a run of more than 999
// items becomes runs of at most 999), at most 12 runs; the record length RL is the sum of count
// x size. "2I,7R" gives "002I 007R " and 36; "2I 3I" gives "005I " and 20. KF_SYNTAX for a count
// of more than three digits or of 0, another letter, or 13 runs and more.
//
// Template record: RL bytes holding each item's undefined value in the file's byte order: L the
// byte 1, C '*', W 32767, I 2147483647, R the largest finite float (7F7FFFFF), D the largest
// finite double (7FEFFFFFFFFFFFFF). fbnext and fbseek start every record from it, and fbseek
// fills skipped records with it.
//
// Calling order: open; for writing fbseek (or fbnext), the item writers in layout order, then
// the next positioning call or the close; for reading fbreadrec (or fbreadnext), then the item
// reads in layout order. Nothing is printed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "services/base/status.h"

namespace kvx {

// The type descriptor and record length of a layout: KF_OK or KF_SYNTAX.
Status direct_layout(std::string_view layout, std::string& descriptor, std::int32_t& length);

// Opens a direct file by its name, without expansion. Handle 0 asks for a free handle, stored
// back. Modes (low byte): kModeRead (an existing file, only read; the close writes nothing),
// kModeCreate (delete, then as update), kModeUpdate (an existing file, positioned after its last
// record; a missing one is created). A typed file must store the layout's descriptor in its
// first d characters after the header (only those are compared). Statuses: KF_OK; KF_BADMODE
// (name of 128 characters or more; other mode; a sequential file); KF_SYNTAX (layout);
// KF_BADHANDLE; KF_ALREADYOPEN (that file untouched); KF_NOFILE (cannot open or create); KF_READ
// (header or descriptor short); KF_WRITE (new header, descriptor or block short); KF_MAGIC;
// KF_MISMATCH (stored descriptor differs); KF_NOMEM. On failure the stream is closed and the
// descriptor stays closed.
Status fbopend(int& handle, std::string_view name, int mode, std::string_view layout);
// By reference: the status is written only on failure.
void fbopend_f(int& handle, std::string_view name, int mode, std::string_view layout,
               Status& status);

// Opens by a name that is expanded and normalised first (services/names); a name holding a
// comma after that is resolved along its path list. A failure of the resolver other than an
// undefined name (which leaves the comma gone) is the result. The status of the expansion is
// not tested and stays in `status` after a successful open (e.g. KF_UNDEFINED).
void kfbopend(int& handle, std::string_view name, int mode, std::string_view layout,
              Status& status);

// Reads the next record into the record buffer, for the item reads. KF_BADHANDLE; KF_NOTOPEN;
// KF_EOF (record number not below the count); the pending record's failure; KF_READ (short
// record, link or body; a sequential body without its descriptor). Otherwise the file's status
// (KF_OK unless an earlier call on the file failed).
Status fbreadnext(int handle);

// Reads record n of a direct file (0: the 128-byte block). KF_BADHANDLE, KF_NOTOPEN, KF_BADMODE
// (a sequential file), KF_EOF (n outside 0 .. count), and the results of fbreadnext.
Status fbreadrec(int handle, std::int32_t n);

}  // namespace kvx
