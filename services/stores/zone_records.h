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
// Keys: the table kZoneKeys below (services/stores/key_tables.h); the code of row k is 100 + k.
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
#include "services/stores/key_tables.h"

namespace kvx {

// Longest zone directory override.
inline constexpr std::size_t kZoneDirMax = 129;
// Field in which the zone paths are expanded.
inline constexpr std::size_t kZonePathField = 128;

// The key table of zone.inf.
inline constexpr keyed::KeyList kZoneKeys{std::to_array<keyed::KeySpec>({
    {"??", keyed::ValueType::none},  // any record
    {"PJ", keyed::ValueType::text},
    {"PG", keyed::ValueType::text},
    {"CM", keyed::ValueType::text},
    {"SU", keyed::ValueType::text},
    {"CN", keyed::ValueType::integer},
    {"EC", keyed::ValueType::real},  // the model scale
    {"TB", keyed::ValueType::integer},
    {"GE", keyed::ValueType::text},
    {"CB", keyed::ValueType::pair},
    {"RE", keyed::ValueType::pair},
    {"DS", keyed::ValueType::integer},
    {"CH", keyed::ValueType::integer},
    {"00", keyed::ValueType::text},  // the numbered slot
})};
static_assert(kZoneKeys.well_formed());

// Key codes.
inline constexpr int kZoneAny = keyed::kFirstCode;
inline constexpr int kZonePJ = kZoneKeys.code("PJ"), kZonePG = kZoneKeys.code("PG"),
                     kZoneCM = kZoneKeys.code("CM"), kZoneSU = kZoneKeys.code("SU"),
                     kZoneCN = kZoneKeys.code("CN"), kZoneEC = kZoneKeys.code("EC"),
                     kZoneTB = kZoneKeys.code("TB"), kZoneGE = kZoneKeys.code("GE"),
                     kZoneCB = kZoneKeys.code("CB"), kZoneRE = kZoneKeys.code("RE"),
                     kZoneDS = kZoneKeys.code("DS"), kZoneCH = kZoneKeys.code("CH"),
                     kZoneNumbered = kZoneKeys.numbered_code;
// Key indexes of the by-index layer.
inline constexpr int kZoneIndexNumbered = kZoneKeys.numbered;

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
// Text keys (PJ, PG, CM, SU, GE): get into a buffer (NUL-terminated, cut to size - 1), get into a
// blank-padded field (_f), put of a field with its full length (_f), put of a text up to its NUL,
// delete. Integer (CN, TB, DS, CH), real (EC) and pair (CB, RE) keys: get, put, delete.
int zone_get_PJ(int& position, std::span<char> buffer);
void zone_get_PJ_f(int& position, std::span<char> field);
void zone_put_PJ_f(int& position, std::string_view field);
void zone_put_PJ(int& position, std::string_view text);
void zone_delete_PJ(int& position);
int zone_get_PG(int& position, std::span<char> buffer);
void zone_get_PG_f(int& position, std::span<char> field);
void zone_put_PG_f(int& position, std::string_view field);
void zone_put_PG(int& position, std::string_view text);
void zone_delete_PG(int& position);
int zone_get_CM(int& position, std::span<char> buffer);
void zone_get_CM_f(int& position, std::span<char> field);
void zone_put_CM_f(int& position, std::string_view field);
void zone_put_CM(int& position, std::string_view text);
void zone_delete_CM(int& position);
int zone_get_SU(int& position, std::span<char> buffer);
void zone_get_SU_f(int& position, std::span<char> field);
void zone_put_SU_f(int& position, std::string_view field);
void zone_put_SU(int& position, std::string_view text);
void zone_delete_SU(int& position);
void zone_get_CN(int& position, std::int32_t& value);
void zone_put_CN(int& position, const std::int32_t& value);
void zone_delete_CN(int& position);
void zone_get_EC(int& position, float& value);
void zone_put_EC(int& position, const float& value);
void zone_delete_EC(int& position);
void zone_get_TB(int& position, std::int32_t& value);
void zone_put_TB(int& position, const std::int32_t& value);
void zone_delete_TB(int& position);
int zone_get_GE(int& position, std::span<char> buffer);
void zone_get_GE_f(int& position, std::span<char> field);
void zone_put_GE_f(int& position, std::string_view field);
void zone_put_GE(int& position, std::string_view text);
void zone_delete_GE(int& position);
void zone_get_CB(int& position, std::int32_t& a, std::int32_t& b);
void zone_put_CB(int& position, const std::int32_t& a, const std::int32_t& b);
void zone_delete_CB(int& position);
void zone_get_RE(int& position, std::int32_t& a, std::int32_t& b);
void zone_put_RE(int& position, const std::int32_t& a, const std::int32_t& b);
void zone_delete_RE(int& position);
void zone_get_DS(int& position, std::int32_t& value);
void zone_put_DS(int& position, const std::int32_t& value);
void zone_delete_DS(int& position);
void zone_get_CH(int& position, std::int32_t& value);
void zone_put_CH(int& position, const std::int32_t& value);
void zone_delete_CH(int& position);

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
