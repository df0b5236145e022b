// The in-memory copy of zone.inf.
//
// MemZone_open holds zone.inf open and locked and loads every record into a table, entry i
// being record i; from then on the zone entry points (services/stores/zone_records.h) are answered
// from the table: the by-code get, find, capacity and free-record search while the copy is active,
// the by-key entry points, puts and deletes while it is serving. MemZone_close writes the changes
// back and releases the file and its lock.
//
// Write-back (MemZone_flush, MemZone_close): the file stays held and locked throughout. Every
// changed entry is rewritten in place, every deleted entry marked deleted, every new entry
// appended in table order; entries added and deleted again are dropped, so that entry i stays
// record i. After a successful write-back nothing is pending, so a later write-back writes
// nothing twice. When every entry was deleted, zone.inf is recreated first; a copy left with no
// entry at its close deletes zone.inf. A failure stops nothing: the first one is reported.
//
// Numbered keys are kept under their key number (31 and 131 are the same key); the named codes
// are 101 to 112. A text of 240 characters or more is refused with KF_TOOLONG, as the file
// refuses it. A text that does not fit the caller's buffer prints
// "(MemZone : KF_TOOLONG) nbcar = <length>, chaine_len = <size>" on standard output and gives
// KF_TOOLONG.
#pragma once

#include <span>
#include <string_view>

#include "services/base/status.h"

namespace kvx {

void MemZone_open(Status& status);
void MemZone_load(Status& status);
void MemZone_flush(Status& status);
void MemZone_close(Status& status);
// Frees the table without writing; KF_BADMODE when no copy is open.
void MemZone_free(Status& status);

// The first entry of the code after `position`: a text copied (NUL-terminated when shorter than
// the buffer), a value as its bytes. Returns the length; `position` the entry number or
// KF_EOF / KF_TOOLONG.
int MemZone_get(int& position, int code, std::span<char> buffer);
void MemZone_get_f(int& position, int code, std::span<char> field);
// Position 0 appends, n >= 1 replaces entry n (its room too small: KF_SMALL), -m reuses the m-th
// deleted entry with room enough. Code 100: KF_MISMATCH.
void MemZone_put(int& position, int code, std::string_view value);
// Position 0 every entry of the code, n >= 1 entry n (beyond the count: KF_READ; another code:
// KF_MISMATCH, or success with position 0 when already deleted); code -1 empties the table.
void MemZone_delete(int& position, int code);
// "zone.inf : <n> records" and one line per entry, on standard output.
void MemZone_dump();

}  // namespace kvx
