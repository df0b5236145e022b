// Record tables that spill to a scratch file beyond their bound.
//
// A record table is the caller's array of entries of N 4-byte words (N = 1 to 4, REAL or
// INTEGER), a bound (the number of entries the array holds) and a unit number. Entry i (from 1)
// lives in the array when i <= bound (words (i-1)*N .. i*N-1 of the flat array) and in record
// i - bound of the table's scratch file otherwise.
//
// Scratch file: "$TMP/MRtab" + the unit number in decimal + ".rec" ($TMP/MRtab37.rec for unit
// 37), an unformatted direct file whose records are one entry (N * 4 bytes, little-endian
// words). Its record 1 first holds the header of open_direct_file and is overwritten by entry
// bound + 1.
//
//   layout code   words per entry   record length
//   "1R" "1I"     1                 4
//   "2R" "2I"     2                 8
//   "3R" "3I"     3                 12
//   "4R" "4I"     4                 16
//
// Spilled entries go through the numeric layer's direct access, which caches the file in
// pages, so runs of spilled puts and gets cost no system call per entry. A spilled write or read
// that fails (for instance reading an entry that was never written, beyond the end of the file)
// is a run-time error.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "services/base/status.h"

namespace kvx {

// Opens the scratch file of the table on `unit` for the layout code (trailing blanks ignored)
// with open_direct_file; mode 2 creates it anew. An unknown layout code is refused with
// KF_SYNTAX and nothing is opened; otherwise the status of open_direct_file.
Status open_record_table(int unit, std::string_view layout, int mode);

// Closes the table's unit and deletes its scratch file.
void delete_record_table(int unit);

// Entry i of the table: stores or fetches its words. The caller's array holds at least
// bound * N words.
void table_put4(int unit, std::span<float> array, int i, int bound, const float (&words)[4]);
void table_put3(int unit, std::span<float> array, int i, int bound, const float (&words)[3]);
void table_put2(int unit, std::span<float> array, int i, int bound, const float (&words)[2]);
void table_put1(int unit, std::span<float> array, int i, int bound, const float (&words)[1]);
void table_get4(int unit, std::span<const float> array, int i, int bound, float (&words)[4]);
void table_get3(int unit, std::span<const float> array, int i, int bound, float (&words)[3]);
void table_get2(int unit, std::span<const float> array, int i, int bound, float (&words)[2]);
void table_get1(int unit, std::span<const float> array, int i, int bound, float (&words)[1]);

void table_put4i(int unit, std::span<std::int32_t> array, int i, int bound,
                 const std::int32_t (&words)[4]);
void table_put3i(int unit, std::span<std::int32_t> array, int i, int bound,
                 const std::int32_t (&words)[3]);
void table_put2i(int unit, std::span<std::int32_t> array, int i, int bound,
                 const std::int32_t (&words)[2]);
void table_put1i(int unit, std::span<std::int32_t> array, int i, int bound,
                 const std::int32_t (&words)[1]);
void table_get4i(int unit, std::span<const std::int32_t> array, int i, int bound,
                 std::int32_t (&words)[4]);
void table_get3i(int unit, std::span<const std::int32_t> array, int i, int bound,
                 std::int32_t (&words)[3]);
void table_get2i(int unit, std::span<const std::int32_t> array, int i, int bound,
                 std::int32_t (&words)[2]);
void table_get1i(int unit, std::span<const std::int32_t> array, int i, int bound,
                 std::int32_t (&words)[1]);

}  // namespace kvx
