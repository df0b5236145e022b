/*
 * Keeps tables of small fixed-size entries partly in the caller's array and partly in a direct
 * file. The typed table_put and table_get functions hand their arguments to two templates, which
 * compare the entry number with the bound and either copy words in the array or transfer one
 * record on the unit. No table state is kept here between calls, so a caller has to open the table
 * before its first spilled entry and pass the same bound for every access to it.
 */
#include "curves/files/spill_tables.h"

#include <algorithm>
#include <string>

#include "curves/files/direct_files.h"
#include "curves/geometry/version_stamps.h"
#include "progsvc/numio/numeric_io.h"
#include "progsvc/texts/text_fields.h"

namespace kvx {

namespace {

// The decimal digits of a unit or curve number, without the padding of int_to_text.
std::string text_of(int value) {
  std::string t = int_to_text(value);
  // A blank left in would end up inside the file name, before .rec.
  t.erase(t.find_last_not_of(' ') + 1);
  return t;
}

// Record length in bytes of a layout code, 0 for an unknown code.
int layout_record_length(std::string_view layout) {
  const auto end = layout.find_last_not_of(' ');
  const std::string_view code = end == std::string_view::npos ? "" : layout.substr(0, end + 1);
  if (code.size() != 2 || (code[1] != 'R' && code[1] != 'I')) return 0;
  if (code[0] < '1' || code[0] > '4') return 0;
  return (code[0] - '0') * 4;
}

template <typename Word, std::size_t N>
void put(int unit, std::span<Word> array, int i, int bound, const Word (&words)[N]) {
  // i counts from 1: an i of 0 would pass this test and address words before the array.
  if (i <= bound) {
    std::copy_n(words, N, array.begin() + static_cast<std::ptrdiff_t>(i - 1) * N);
    return;
  }
  numio::write_direct(unit, static_cast<std::int64_t>(i) - bound,
                      {std::span<const Word>(words, N)});
}

template <typename Word, std::size_t N>
void get(int unit, std::span<const Word> array, int i, int bound, Word (&words)[N]) {
  if (i <= bound) {
    std::copy_n(array.begin() + static_cast<std::ptrdiff_t>(i - 1) * N, N, words);
    return;
  }
  // With bound 3, entry 5 is record 2; a bound other than the one used for the put would fetch
  // another entry's record.
  numio::read_direct(unit, static_cast<std::int64_t>(i) - bound, {std::span<Word>(words, N)});
}

}  // namespace

Status open_record_table(int unit, std::string_view layout, int mode) {
  curves_internal::store_stamp(curves_internal::kStampCtrltab);
  const int length = layout_record_length(layout);
  // Refused before the open, which in mode 2 would already have removed an existing file.
  if (length == 0) return KF_SYNTAX;
  // The unit number keeps tables on different units apart, and mode 1 finds a file again only on
  // the same unit.
  const std::string name = "$TMP/MRtab" + text_of(unit) + ".rec";
  return open_direct_file(unit, name, mode, length);
}

void delete_record_table(int unit) { numio::close(unit, numio::Disposition::remove); }

// clang-format off
void table_put4(int u, std::span<float> a, int i, int b, const float (&w)[4]) { put(u, a, i, b, w); }
// Plain functions take a vector for the span through conversion, which the template put could not
// deduce; N comes from the length of w.
void table_put3(int u, std::span<float> a, int i, int b, const float (&w)[3]) { put(u, a, i, b, w); }
void table_put2(int u, std::span<float> a, int i, int b, const float (&w)[2]) { put(u, a, i, b, w); }
void table_put1(int u, std::span<float> a, int i, int b, const float (&w)[1]) { put(u, a, i, b, w); }
void table_get4(int u, std::span<const float> a, int i, int b, float (&w)[4]) { get(u, a, i, b, w); }
void table_get3(int u, std::span<const float> a, int i, int b, float (&w)[3]) { get(u, a, i, b, w); }
void table_get2(int u, std::span<const float> a, int i, int b, float (&w)[2]) { get(u, a, i, b, w); }
void table_get1(int u, std::span<const float> a, int i, int b, float (&w)[1]) { get(u, a, i, b, w); }
void table_put4i(int u, std::span<std::int32_t> a, int i, int b, const std::int32_t (&w)[4]) { put(u, a, i, b, w); }
void table_put3i(int u, std::span<std::int32_t> a, int i, int b, const std::int32_t (&w)[3]) { put(u, a, i, b, w); }
void table_put2i(int u, std::span<std::int32_t> a, int i, int b, const std::int32_t (&w)[2]) { put(u, a, i, b, w); }
void table_put1i(int u, std::span<std::int32_t> a, int i, int b, const std::int32_t (&w)[1]) { put(u, a, i, b, w); }
void table_get4i(int u, std::span<const std::int32_t> a, int i, int b, std::int32_t (&w)[4]) { get(u, a, i, b, w); }
void table_get3i(int u, std::span<const std::int32_t> a, int i, int b, std::int32_t (&w)[3]) { get(u, a, i, b, w); }
void table_get2i(int u, std::span<const std::int32_t> a, int i, int b, std::int32_t (&w)[2]) { get(u, a, i, b, w); }
void table_get1i(int u, std::span<const std::int32_t> a, int i, int b, std::int32_t (&w)[1]) { get(u, a, i, b, w); }
// clang-format on

}  // namespace kvx
