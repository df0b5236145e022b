// The work-zone record file zone.inf.
//
// zone.inf is a typed sequential record file in the work-zone directory holding one keyed value
// per record (record layout: services/stores/keyed_store_internal.h). The host writes it; the
// programs read the model scale (key EC) and the zone gap (numbered key 31).
//
// Zone directory: the override of zone_dir_set, else the environment variable KVXZONE, else
// "."; trailing blanks are not part of it (a directory may hold blanks). zone.inf and its lock
// file zone.lck are <directory>/zone.inf and <directory>/zone.lck, expanded and normalised
// within 128 characters, built again at every open.
//
// Keys (code = 100 + index):
//   index key  value        index key  value        index key  value
//   0     ??   any record   5     CN   integer      10    RE   pair
//   1     PJ   text         6     EC   real (scale) 11    DS   integer
//   2     PG   text         7     TB   integer      12    CH   integer
//   3     CM   text         8     GE   text         13    numbered slot, text
//   4     SU   text         9     CB   pair
// Any code outside 101 to 113 is a numbered key: its key is the two digits of code mod 100
// (31 and 131 both give "31"), written into the numbered slot; code 113 uses the slot as it
// stands. Texts are stored with room (multiples of 80 characters); a text of 240 characters or
// more is refused with KF_TOOLONG.
//
// Access: every entry point opens zone.inf under zone.lck (waiting for another process's lock)
// and releases both afterwards, unless the file is held. A zone.inf that holds no record after
// an access in which nothing was put is deleted, so a read of a missing zone.inf leaves no file.
// An existing zone.inf that cannot be opened for update is opened read-only, never truncated.
// The lock file is deleted only while it holds our process id. At exit (stage zone_records of
// the ordered exit) a held file and the lock are released, before the record files are closed.
//
// Positions (by reference): every access takes a position and returns in it the record number
// it worked on, or a negative status:
//   get    0 the first live record of the key; n >= 1 the next live record after record n
//   put    0 append; n >= 1 rewrite record n in place; -m reuse the first deleted record of the
//          same value type with room enough from record m on (none: append)
//   delete 0 every live record of the key; n >= 1 record n only
// Failures: -11 no handle; -21/-25/-27 and the other open statuses; -23 no (further) live record
// of the key; -25 record n does not exist; -26 not written; -31 record n of another value type;
// -32 caller's buffer too small; -33 record n of another key; -41 no memory; -42 text too long.
//
// The model scale and the zone gap, as the length-unit services read them (each call one access
// under the lock):
//   int p = 0; float scale = 0; zone_get_EC(p, scale);       // p < 0: no scale (use 1.0)
//   int q = 0; char gap[60]; zone_get_f(q, 31, gap);         // q > 0: gap holds the text
// and the gap is written back with zone_put_f(q, 31, field) at the record found (or 0).
//
// While the in-memory copy (services/stores/zone_memory_copy.h) is loaded, the same entry points
// are answered from memory.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "services/base/status.h"

namespace kvx {

// Longest zone directory override.
inline constexpr std::size_t kZoneDirMax = 129;
// Field in which the zone paths are expanded.
inline constexpr std::size_t kZonePathField = 128;

// Key codes.
inline constexpr int kZoneAny = 100;
inline constexpr int kZonePJ = 101, kZonePG = 102, kZoneCM = 103, kZoneSU = 104, kZoneCN = 105,
                     kZoneEC = 106, kZoneTB = 107, kZoneGE = 108, kZoneCB = 109, kZoneRE = 110,
                     kZoneDS = 111, kZoneCH = 112, kZoneNumbered = 113;
// Key indexes of the by-index layer.
inline constexpr int kZoneIndexNumbered = 13;

// --- Access bracket ---

// Opens zone.inf under the lock (held: selects it): 1 when open, `handle` its record-file handle.
int zone_open(int& handle, Status& status);
// Closes zone.inf (deleting it when it holds no record and nothing was put) and releases the
// lock; nothing when held.
void zone_release(Status& status);
// Opens and keeps zone.inf open and locked: 1 when held.
int zone_hold(Status& status);
void zone_unhold(Status& status);
void zone_hold_f(Status& status);
void zone_unhold_f(Status& status);
// Releases a held file and deletes our lock file (also the exit handler).
void zone_end();

// --- By code ---

// The value of the code into `buffer`: a text NUL-terminated (cut to buffer size - 1); an
// integer or real 4 bytes, a pair 8 bytes, native order. Returns the value length (0 after a
// failure).
int zone_get(int& position, int code, std::span<char> buffer);
// As zone_get, the field blank-padded after the value.
void zone_get_f(int& position, int code, std::span<char> field);
// Puts a value: a text of value.size() characters (trailing blanks included), an integer or real
// from the first 4 bytes, a pair from the first 8 (shorter: KF_SMALL).
void zone_put_f(int& position, int code, std::string_view value);
// As zone_put_f, the text up to its first NUL.
void zone_put(int& position, int code, std::string_view text);
// Deletes by code; code -1 deletes zone.inf itself and releases the lock.
void zone_delete(int& position, int code);
// The next live record of the code after the position, or KF_EOF.
void zone_find(int& position, int code);
// The room of record `position` (a text record: string room + 1); a failure also goes to the
// position.
void zone_capacity(int& position, int& room);
// A deleted record of the code's value type after `position` with room of at least `size`
// (size 0: the largest); position its number (0 when none), size its room. With `reserve` not 0
// the record is reserved ('x') and not offered again.
void zone_find_free(int code, int& size, int& position, int reserve);

// --- By key index (k of the key table) ---

// A text into a buffer (NUL-terminated, cut to size - 1); returns its length.
int zone_get_str(int k, int& position, std::span<char> buffer);
// As zone_get_str into a field, blank-padded after the text.
void zone_get_str_f(int k, int& position, std::span<char> field);
void zone_get_int(int k, int& position, std::int32_t& value);
void zone_get_real(int k, int& position, float& value);
void zone_get_pair(int k, int& position, std::int32_t& a, std::int32_t& b);
void zone_put_str(int k, int& position, std::string_view text);
void zone_put_int(int k, int& position, std::int32_t value);
void zone_put_real(int k, int& position, float value);
void zone_put_pair(int k, int& position, std::int32_t a, std::int32_t b);
void zone_delete_key(int& position, int k);

// --- By key: one family per key ---
// Text keys: get into a buffer, get into a blank-padded field (_f), put of a field with its full
// length (_f), put of a text up to its NUL, delete.
#define KVX_ZONE_TEXT_KEY(KEY, INDEX)                                     \
  inline int zone_get_##KEY(int& position, std::span<char> buffer) {      \
    return zone_get_str(INDEX, position, buffer);                         \
  }                                                                       \
  inline void zone_get_##KEY##_f(int& position, std::span<char> field) {  \
    zone_get_str_f(INDEX, position, field);                               \
  }                                                                       \
  inline void zone_put_##KEY##_f(int& position, std::string_view field) { \
    zone_put_str(INDEX, position, field);                                 \
  }                                                                       \
  inline void zone_put_##KEY(int& position, std::string_view text) {      \
    zone_put_str(INDEX, position, text.substr(0, text.find('\0')));       \
  }                                                                       \
  inline void zone_delete_##KEY(int& position) { zone_delete_key(position, INDEX); }
#define KVX_ZONE_VALUE_KEY(KEY, INDEX, KIND, TYPE)               \
  inline void zone_get_##KEY(int& position, TYPE& value) {       \
    zone_get_##KIND(INDEX, position, value);                     \
  }                                                              \
  inline void zone_put_##KEY(int& position, const TYPE& value) { \
    zone_put_##KIND(INDEX, position, value);                     \
  }                                                              \
  inline void zone_delete_##KEY(int& position) { zone_delete_key(position, INDEX); }
#define KVX_ZONE_PAIR_KEY(KEY, INDEX)                                                       \
  inline void zone_get_##KEY(int& position, std::int32_t& a, std::int32_t& b) {             \
    zone_get_pair(INDEX, position, a, b);                                                   \
  }                                                                                         \
  inline void zone_put_##KEY(int& position, const std::int32_t& a, const std::int32_t& b) { \
    zone_put_pair(INDEX, position, a, b);                                                   \
  }                                                                                         \
  inline void zone_delete_##KEY(int& position) { zone_delete_key(position, INDEX); }

KVX_ZONE_TEXT_KEY(PJ, 1)
KVX_ZONE_TEXT_KEY(PG, 2)
KVX_ZONE_TEXT_KEY(CM, 3)
KVX_ZONE_TEXT_KEY(SU, 4)
KVX_ZONE_VALUE_KEY(CN, 5, int, std::int32_t)
KVX_ZONE_VALUE_KEY(EC, 6, real, float)
KVX_ZONE_VALUE_KEY(TB, 7, int, std::int32_t)
KVX_ZONE_TEXT_KEY(GE, 8)
KVX_ZONE_PAIR_KEY(CB, 9)
KVX_ZONE_PAIR_KEY(RE, 10)
KVX_ZONE_VALUE_KEY(DS, 11, int, std::int32_t)
KVX_ZONE_VALUE_KEY(CH, 12, int, std::int32_t)

#undef KVX_ZONE_TEXT_KEY
#undef KVX_ZONE_VALUE_KEY
#undef KVX_ZONE_PAIR_KEY

// --- Zone directory ---

// Sets the override (its first 129 characters).
void zone_dir_set(std::string_view directory);
// The override, else KVXZONE, else ".".
std::string zone_dir_get();
void zone_dir_reset();
bool zone_dir_is_set();

// Forgets the module's state (closing what it holds without writing) and the in-memory copy,
// for tests.
void reset_zone_for_tests();

}  // namespace kvx
