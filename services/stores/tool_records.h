// Per-tool record files outil<N>.inf.
//
// Keyed values per tool, in <zone directory>/<tool file name of N>.inf
// (services/names/tool_file_names.h), one file per tool version number N, each guarded by its lock
// file <zone directory>/outil<N>.lck (N in plain decimal: tool 12345 uses outil2345.1.inf and
// outil12345.lck). Built like zone.inf (services/stores/zone_records.h: positions, statuses, room,
// access under the lock, deletion of a file that holds no record, no truncation of an existing
// file), with the tool number first in every entry point. One tool file is open at a time; holding
// another tool releases the held one.
//
// Keys: the table kToolKeys below (services/stores/key_tables.h); the code of row k is 100 + k.
// PP is the tool shape: its integer type and the reals X, Y, Zmax, Zmin. Codes up to 100 and from
// 108 on are numbered keys (texts) in the numbered slot.
// Through the by-code entry points a PP value is 20 bytes: X, Y, Zmax, Zmin (32-bit reals), then
// the type (32-bit integer). A by-code get needs a buffer larger than the value (PP: more than
// 20 bytes, a pair: more than 8; else KF_SMALL); code 107 gives KF_SYNTAX.
//
// Locks: a table of 999 slots (tool number, lock file name, lock time); journal_lock takes the
// first free slot (none free: slot 1 is released and taken over), journal_unlock frees the first
// slot of the tool. At exit (stage tool_records) the open tool file is released and every lock
// still taken is released (a lock file is deleted only while it holds our process id).
//
// The in-memory copy (MemJournal_*) works as the zone's (services/stores/zone_memory_copy.h) for
// one tool at a time; a by-code call naming another tool first writes back and closes the loaded
// copy (only frees it when it was loaded without being opened), then opens (or loads) the requested
// tool. A value too large for the caller's buffer gives KF_TOOLONG without a message.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "services/base/status.h"
#include "services/stores/key_tables.h"

namespace kvx {

inline constexpr int kJournalLockSlots = 999;

// The key table of the tool files.
inline constexpr keyed::KeyList kToolKeys{std::to_array<keyed::KeySpec>({
    {"??", keyed::ValueType::none},  // any record
    {"PP", keyed::ValueType::shape},
    {"IP", keyed::ValueType::text},
    {"ER", keyed::ValueType::text},
    {"CO", keyed::ValueType::pair},
    {"CS", keyed::ValueType::pair},
    {"CR", keyed::ValueType::pair},
    {"00", keyed::ValueType::text},  // the numbered slot
})};
static_assert(kToolKeys.well_formed());

// Key codes.
inline constexpr int kJournalPP = kToolKeys.code("PP"), kJournalIP = kToolKeys.code("IP"),
                     kJournalER = kToolKeys.code("ER"), kJournalCO = kToolKeys.code("CO"),
                     kJournalCS = kToolKeys.code("CS"), kJournalCR = kToolKeys.code("CR"),
                     kJournalNumbered = kToolKeys.numbered_code;

// --- Access bracket ---
int journal_open(int& handle, int tool, Status& status);
void journal_release(Status& status);
int journal_hold(int tool, Status& status);
void journal_unhold(Status& status);
void journal_hold_f(int tool, Status& status);
void journal_unhold_f(Status& status);
void journal_end();

// --- Locks ---
void journal_lock(int tool);
void journal_unlock(int tool);

// --- By code ---
int journal_get(int tool, int& position, int code, std::span<char> buffer);
void journal_get_f(int tool, int& position, int code, std::span<char> field);
void journal_put_f(int tool, int& position, int code, std::string_view value);
// The text up to its first NUL.
void journal_put(int tool, int& position, int code, std::string_view text);
// Code -1 removes the tool file.
void journal_delete(int tool, int& position, int code);
void journal_find(int tool, int& position, int code);
void journal_capacity(int tool, int& position, int& room);
void journal_find_free(int tool, int code, int& size, int& position, int reserve);

// Marks every record after the position deleted, whatever its key.
void journal_truncate(int tool, int& position);
// Deletes the tool file and releases its lock.
void journal_remove(int tool);

// --- By key ---
void journal_get_PP(int tool, int& position, float& x, float& y, float& zmax, float& zmin,
                    std::int32_t& type);
void journal_put_PP(int tool, int& position, float x, float y, float zmax, float zmin,
                    std::int32_t type);
void journal_delete_PP(int tool, int& position);
// IP and ER: get into a buffer (NUL-terminated, cut to size - 1), into a blank-padded field,
// put of a field with its full length, put of a text up to its NUL, delete.
int journal_get_IP(int tool, int& position, std::span<char> buffer);
void journal_get_IP_f(int tool, int& position, std::span<char> field);
void journal_put_IP_f(int tool, int& position, std::string_view field);
void journal_put_IP(int tool, int& position, std::string_view text);
void journal_delete_IP(int tool, int& position);
int journal_get_ER(int tool, int& position, std::span<char> buffer);
void journal_get_ER_f(int tool, int& position, std::span<char> field);
void journal_put_ER_f(int tool, int& position, std::string_view field);
void journal_put_ER(int tool, int& position, std::string_view text);
void journal_delete_ER(int tool, int& position);
// CO, CS and CR: two integers.
void journal_get_CO(int tool, int& position, std::int32_t& a, std::int32_t& b);
void journal_put_CO(int tool, int& position, std::int32_t a, std::int32_t b);
void journal_delete_CO(int tool, int& position);
void journal_get_CS(int tool, int& position, std::int32_t& a, std::int32_t& b);
void journal_put_CS(int tool, int& position, std::int32_t a, std::int32_t b);
void journal_delete_CS(int tool, int& position);
void journal_get_CR(int tool, int& position, std::int32_t& a, std::int32_t& b);
void journal_put_CR(int tool, int& position, std::int32_t a, std::int32_t b);
void journal_delete_CR(int tool, int& position);

// --- In-memory copy ---
void MemJournal_open(int tool, Status& status);
void MemJournal_load(int tool, Status& status);
void MemJournal_flush(Status& status);
void MemJournal_close(Status& status);
void MemJournal_free(Status& status);
int MemJournal_get(int tool, int& position, int code, std::span<char> buffer);
void MemJournal_put(int tool, int& position, int code, std::string_view value);
void MemJournal_delete(int tool, int& position, int code);
// "<tool file name> : <n> records" and one line per entry, on standard output.
void journal_dump();

// Forgets the module's state and its locks (without deleting lock files), for tests.
void reset_journal_for_tests();

}  // namespace kvx
