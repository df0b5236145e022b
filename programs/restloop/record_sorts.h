// Record sorts (module f3sort): in-place sorts of small records by one 32-bit float key.
//
// Entries are numbered from 1 (entry i is element i - 1 of the span); the sorts order entries
// lo..hi ascending by key and do nothing when hi <= lo (or when lo..hi does not lie inside the
// array). The order of equal keys is part of the behaviour (later searches take the first of
// equal candidates), so the procedure is exactly this one:
//   1. current range [l, h] := [lo, hi], stack empty;
//   2. while h - l >= 11: m := (l + h) / 2; swap l, m if key(l) > key(m); if key(h) < key(m) swap
//      m, h and then swap l, m if key(l) > key(m); pivot := key(m); i := l, j := h; repeat: lower
//      j until key(j) <= pivot (first index h - 1), raise i until key(i) >= pivot (first index
//      l + 1), stop when i >= j, else swap i, j; then if h - i < j - l push [l, j] and go on with
//      [i, h], else push [i, h] and go on with [l, j];
//   3. a range of fewer than 12 entries not starting at lo is finished by straight insertion
//      (each entry smaller than its left neighbour moves left past the greater keys); one that
//      starts at lo is partitioned as in step 2 while h > l;
//   4. pop the next range; done when the stack is empty.
// Entries move whole (all values of a record, a key with its tag). The stack has room for 32
// ranges: the larger part is always the one pushed, so its depth stays below log2 of the length.
//
// Bound guards: the scans stop at the ends of their range (insertion at lo). With finite keys a
// scan never reaches them, so the order is that of the procedure above; with NaN keys they keep
// every scan inside the array (the order is then unspecified).
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "curves/geometry/point.h"

namespace kvx::restloop {

// Three values each; the key is column k = 1 (x), 2 (y) or 3 (z); another k does nothing.
void sort_records3(std::span<Point3> records, int lo, int hi, int k);
// Two values each; nothing happens unless k is 1 or 2.
void sort_records2(std::span<std::array<float, 2>> records, int lo, int hi, int k);
// Keys with their tags; both spans hold the same entries.
void sort_keys_tags(std::span<float> keys, std::span<std::int32_t> tags, int lo, int hi);

// Stack entries the sorts have room for.
inline constexpr int kSortStackSize = 32;

}  // namespace kvx::restloop
