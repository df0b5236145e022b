// Quicksort with median-of-three partitioning and straight insertion for short ranges.
#include "programs/restloop/record_sorts.h"

#include <cassert>
#include <utility>

namespace kvx::restloop {
namespace {

// Ranges of fewer entries than this are finished by insertion.
inline constexpr int kShortRange = 12;

// Entries of one array seen through its key and whole-entry moves; indices from 1.
template <typename Key, typename Swap, typename Take, typename Put>
void quick_sort(int lo, int hi, Key key, Swap swap_entries, Take take, Put put) {
  if (hi <= lo) return;
  std::array<std::pair<int, int>, kSortStackSize> stack;
  int depth = 0;
  int l = lo, h = hi;
  while (true) {
    // The range that starts at lo is partitioned down to a single entry whatever its length, so
    // insertion runs only on ranges with partitioned entries to their left.
    if (h - l >= kShortRange - 1 || (l == lo && h > l)) {
      // Orders the first, middle and last entries so that the middle one holds their median. The
      // two ends are then on their proper sides, and the scans step past them before the first
      // comparison.
      const int m = (l + h) / 2;
      if (key(l) > key(m)) swap_entries(l, m);
      if (key(h) < key(m)) {
        swap_entries(m, h);
        if (key(l) > key(m)) swap_entries(l, m);
      }
      // Kept as a value, because the swaps below may move the entry at m.
      const float pivot = key(m);
      int i = l, j = h;
      while (true) {
        // "Lower j until key(j) <= pivot", "raise i until key(i) >= pivot": with a NaN key
        // neither condition ever holds, and only the guards end the scans.
        do --j;
        while (j > l && !(key(j) <= pivot));
        do ++i;
        while (i < h && !(key(i) >= pivot));
        if (i >= j) break;
        swap_entries(i, j);
      }
      assert(depth < kSortStackSize);
      // The larger part waits on the stack and the smaller is handled next. The range in hand
      // roughly halves each time, which keeps the depth near log2 of the entry count.
      if (h - i < j - l) {
        stack[static_cast<std::size_t>(depth++)] = {l, j};
        l = i;
      } else {
        stack[static_cast<std::size_t>(depth++)] = {i, h};
        h = j;
      }
      continue;
    }
    // If l is still lo here, the range has at most one entry and needs no work.
    if (l != lo) {
      for (int a = l + 1; a <= h; ++a) {
        if (!(key(a) < key(a - 1))) continue;
        // The entry is copied out first because the first shift overwrites its slot. With keys 2,
        // 5, 3 the 5 moves up one place and the held 3 goes into the gap.
        auto held = take(a);
        const float v = key(a);
        int b = a;
        while (b > lo && key(b - 1) > v) {
          put(b, take(b - 1));
          --b;
        }
        put(b, held);
      }
    }
    if (depth == 0) return;
    --depth;
    l = stack[static_cast<std::size_t>(depth)].first;
    h = stack[static_cast<std::size_t>(depth)].second;
  }
}

template <typename Record, typename KeyOf>
void sort_span(std::span<Record> records, int lo, int hi, KeyOf key_of) {
  // A range that does not fit the 1-based span leaves the records untouched, as does one with
  // fewer than two entries.
  if (hi <= lo || lo < 1 || static_cast<std::size_t>(hi) > records.size()) return;
  auto at = [&](int i) -> Record& { return records[static_cast<std::size_t>(i - 1)]; };
  // The take function returns a copy, not a reference, so the held entry survives the shifts.
  quick_sort(
      lo, hi, [&](int i) { return key_of(at(i)); }, [&](int i, int j) { std::swap(at(i), at(j)); },
      [&](int i) { return at(i); }, [&](int i, const Record& r) { at(i) = r; });
}

}  // namespace

// Whole points move, whichever coordinate is the key. A k outside 1 to 3 changes nothing. Points
// with equal keys may change their relative order.
void sort_records3(std::span<Point3> records, int lo, int hi, int k) {
  switch (k) {
    case 1:
      sort_span(records, lo, hi, [](const Point3& p) { return p.x; });
      break;
    case 2:
      sort_span(records, lo, hi, [](const Point3& p) { return p.y; });
      break;
    case 3:
      sort_span(records, lo, hi, [](const Point3& p) { return p.z; });
      break;
    default:
      break;
  }
}

void sort_records2(std::span<std::array<float, 2>> records, int lo, int hi, int k) {
  if (k != 1 && k != 2) return;
  const auto column = static_cast<std::size_t>(k - 1);
  sort_span(records, lo, hi, [column](const std::array<float, 2>& r) { return r[column]; });
}

// Each swap and shift moves key and tag together, so a tag stays with its key. This calls
// quick_sort directly, so it checks the range itself, against both spans.
void sort_keys_tags(std::span<float> keys, std::span<std::int32_t> tags, int lo, int hi) {
  if (hi <= lo || lo < 1 || static_cast<std::size_t>(hi) > keys.size() ||
      static_cast<std::size_t>(hi) > tags.size())
    return;
  auto k = [&](int i) -> float& { return keys[static_cast<std::size_t>(i - 1)]; };
  auto t = [&](int i) -> std::int32_t& { return tags[static_cast<std::size_t>(i - 1)]; };
  quick_sort(
      lo, hi, [&](int i) { return k(i); },
      [&](int i, int j) {
        std::swap(k(i), k(j));
        std::swap(t(i), t(j));
      },
      [&](int i) {
        return std::pair<float, std::int32_t>{k(i), t(i)};
      },
      [&](int i, const std::pair<float, std::int32_t>& e) {
        k(i) = e.first;
        t(i) = e.second;
      });
}

}  // namespace kvx::restloop
