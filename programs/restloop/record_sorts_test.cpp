/*
 * Checks the sorts against a plain model of the documented procedure, so that a different order
 * among equal keys fails a test just as a wrong key order does. Reference keeps keys and entries
 * in parallel vectors behind a dummy element 0, so record i of an input is entry i + 1 there. The
 * tied inputs repeat a few keys and carry the original index in another value, which makes the
 * order of ties visible. Reference needs finite keys, so the NaN test checks instead that no
 * record is lost or doubled.
 */
#include "programs/restloop/record_sorts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

namespace rl = kvx::restloop;
using kvx::Point3;

// A plain transcription of the procedure, 1-based over an array of keys with a parallel array of
// entries, with no bound tests (finite keys only).
struct Reference {
  std::vector<float> key;     // key[0] unused
  std::vector<Point3> entry;  // entry[0] unused
  // Largest number of ranges waiting at one time, taken after each push.
  int max_depth = 0;

  void swap(int a, int b) {
    std::swap(key[a], key[b]);
    std::swap(entry[a], entry[b]);
  }
  void sort(int lo, int hi) {
    if (hi <= lo) return;
    int stack_l[32], stack_h[32];
    int top = 0;
    int l = lo, h = hi;
    for (;;) {
      // A range starting at lo is partitioned down to one entry because the insertion below has no
      // bound test: it relies on a left neighbour of the range that is not greater than any key in
      // it, and lo has none.
      while (h - l >= 11 || (l == lo && h > l)) {
        const int m = (l + h) / 2;
        // Leaves key[l] <= key[m] <= key[h], so both scans below stop inside the range. Keys 2, 3,
        // 1 become 2, 1, 3 and then, by the last swap, 1, 2, 3.
        if (key[l] > key[m]) swap(l, m);
        if (key[h] < key[m]) {
          swap(m, h);
          if (key[l] > key[m]) swap(l, m);
        }
        const float pivot = key[m];
        int i = l, j = h;
        for (;;) {
          // Stepping before testing skips the end entries, already on their proper sides, and
          // later the pair just swapped. Keys equal to the pivot stop both scans: twelve equal
          // keys in 1..12 split into [1, 6] and [7, 12].
          j = j - 1;
          while (key[j] > pivot) j = j - 1;
          i = i + 1;
          while (key[i] < pivot) i = i + 1;
          // When i == j, that entry equals the pivot and belongs to both parts. Each part is still
          // shorter than the range, since j < h and i > l.
          if (i >= j) break;
          swap(i, j);
        }
        // Parts of equal length take the else branch, so the left one is sorted first.
        if (h - i < j - l) {
          stack_l[top] = l;
          stack_h[top] = j;
          ++top;
          l = i;
        } else {
          stack_l[top] = i;
          stack_h[top] = h;
          ++top;
          h = j;
        }
        max_depth = std::max(max_depth, top);
      }
      // With l == lo the loop above ended only at h <= l, so nothing is left to sort.
      if (l != lo) {
        for (int a = l + 1; a <= h; ++a) {
          if (key[a] >= key[a - 1]) continue;
          const float v = key[a];
          const Point3 e = entry[a];
          int b = a - 1;
          // The strict comparison keeps equal keys in their current order; key[l - 1] <= v ends
          // the scan at the latest.
          while (key[b] > v) {
            key[b + 1] = key[b];
            entry[b + 1] = entry[b];
            b = b - 1;
          }
          key[b + 1] = v;
          entry[b + 1] = e;
        }
      }
      if (top == 0) return;
      --top;
      l = stack_l[top];
      h = stack_h[top];
    }
  }
};

float column(const Point3& p, int k) { return k == 1 ? p.x : k == 2 ? p.y : p.z; }

// Records with keys from a few values (ties everywhere) in column k and their index elsewhere.
std::vector<Point3> tied_records(std::mt19937& rng, int n, int distinct, int k) {
  std::vector<Point3> r(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const float key = static_cast<float>(rng() % static_cast<unsigned>(distinct)) * 0.5f;
    // Indices up to a million are exact as floats, so tags can be compared for equality.
    const float tag = static_cast<float>(i);
    r[static_cast<std::size_t>(i)] = k == 1   ? Point3{key, tag, -tag}
                                     : k == 2 ? Point3{tag, key, -tag}
                                              : Point3{tag, -tag, key};
  }
  return r;
}

// Takes the records by value because the sort works in place, and compares the whole array,
// including entries outside lo..hi.
void expect_same_as_reference(std::vector<Point3> records, int lo, int hi, int k) {
  Reference ref;
  ref.key.push_back(0);
  ref.entry.push_back({});
  for (const Point3& p : records) {
    ref.key.push_back(column(p, k));
    ref.entry.push_back(p);
  }
  ref.sort(lo, hi);
  rl::sort_records3(records, lo, hi, k);
  for (std::size_t i = 0; i < records.size(); ++i) {
    ASSERT_EQ(records[i].x, ref.entry[i + 1].x) << "entry " << i + 1 << " n " << records.size();
    ASSERT_EQ(records[i].y, ref.entry[i + 1].y) << "entry " << i + 1;
    ASSERT_EQ(records[i].z, ref.entry[i + 1].z) << "entry " << i + 1;
  }
}

TEST(RecordSorts, PermutationWithTiesEqualsTheProcedure) {
  std::mt19937 rng(6124);
  // n = 0 gives the empty range 1..0; lengths 11 and 12 lie on either side of the partition
  // threshold.
  for (int n = 0; n <= 90; ++n)
    for (int distinct : {1, 2, 3, 7, 1000})
      for (int k : {1, 2, 3}) expect_same_as_reference(tied_records(rng, n, distinct, k), 1, n, k);
  // Sub-ranges: entries outside lo..hi stay where they are.
  for (int trial = 0; trial < 200; ++trial) {
    const int n = 5 + static_cast<int>(rng() % 300);
    const int lo = 1 + static_cast<int>(rng() % static_cast<unsigned>(n));
    // hi stays within lo..n; lo = n leaves a single entry.
    const int hi = lo + static_cast<int>(rng() % static_cast<unsigned>(n - lo + 1));
    expect_same_as_reference(tied_records(rng, n, 4, 2), lo, hi, 2);
  }
  expect_same_as_reference(tied_records(rng, 20000, 5, 1), 1, 20000, 1);
}

TEST(RecordSorts, EdgeRanges) {
  std::vector<Point3> r{{3, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  rl::sort_records3(r, 2, 2, 1);  // hi = lo
  rl::sort_records3(r, 3, 1, 1);  // hi < lo
  rl::sort_records3(r, 1, 3, 4);  // no such column
  EXPECT_EQ(r[0].x, 3.0f);
  EXPECT_EQ(r[1].x, 1.0f);
  rl::sort_records3(r, 1, 2, 1);  // two entries out of order, the range starting at lo
  EXPECT_EQ(r[0].x, 1.0f);
  EXPECT_EQ(r[1].x, 3.0f);
  EXPECT_EQ(r[2].x, 2.0f);
  std::vector<std::array<float, 2>> two{{2, 1}, {1, 2}};
  rl::sort_records2(two, 1, 2, 3);
  EXPECT_EQ(two[0][0], 2.0f);
  // Column 2 is already ascending and column 1 descending, so sorting by the wrong column would
  // show.
  rl::sort_records2(two, 1, 2, 2);
  EXPECT_EQ(two[0][1], 1.0f);
  rl::sort_records2(two, 1, 2, 1);
  EXPECT_EQ(two[0][0], 1.0f);
}

TEST(RecordSorts, KeysWithTagsMoveTogether) {
  std::mt19937 rng(17);
  const int n = 500;
  std::vector<float> keys;
  std::vector<std::int32_t> tags;
  Reference ref;
  ref.key.push_back(0);
  ref.entry.push_back({});
  for (int i = 0; i < n; ++i) {
    keys.push_back(static_cast<float>(rng() % 6));
    tags.push_back(i);
    ref.key.push_back(keys.back());
    // The tag travels in x, so the reference moves it with its key.
    ref.entry.push_back({static_cast<float>(i), 0, 0});
  }
  ref.sort(1, n);
  rl::sort_keys_tags(keys, tags, 1, n);
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(keys[static_cast<std::size_t>(i)], ref.key[static_cast<std::size_t>(i + 1)]);
    EXPECT_EQ(static_cast<float>(tags[static_cast<std::size_t>(i)]),
              ref.entry[static_cast<std::size_t>(i + 1)].x);
  }
}

// A million entries, also already sorted, reversed or all equal, within the 32 stack entries
// (the reference shows the depth reached).
TEST(RecordSorts, MillionEntriesWithinTheStack) {
  const int n = 1000000;
  std::mt19937 rng(1);
  std::vector<std::vector<Point3>> inputs;
  inputs.push_back(tied_records(rng, n, 50, 1));
  std::vector<Point3> sorted(n), reversed(n), equal(n);
  for (int i = 0; i < n; ++i) {
    sorted[static_cast<std::size_t>(i)] = {static_cast<float>(i), 0, 0};
    reversed[static_cast<std::size_t>(i)] = {static_cast<float>(n - i), 0, 0};
    equal[static_cast<std::size_t>(i)] = {1.0f, static_cast<float>(i), 0};
  }
  inputs.push_back(sorted);
  inputs.push_back(reversed);
  inputs.push_back(equal);
  for (auto& r : inputs) {
    Reference ref;
    ref.key.assign(1, 0);
    for (const Point3& p : r) ref.key.push_back(p.x);
    ref.entry.assign(1, Point3{});
    ref.entry.insert(ref.entry.end(), r.begin(), r.end());
    ref.sort(1, n);
    EXPECT_LE(ref.max_depth, rl::kSortStackSize);
    rl::sort_records3(r, 1, n, 1);
    ASSERT_TRUE(std::is_sorted(r.begin(), r.end(),
                               [](const Point3& a, const Point3& b) { return a.x < b.x; }));
    // Samples every 997th record; y tells ties apart in the tied and all-equal inputs and is 0 in
    // the other two.
    for (int i = 0; i < n; i += 997) {
      ASSERT_EQ(r[static_cast<std::size_t>(i)].y, ref.entry[static_cast<std::size_t>(i + 1)].y);
    }
  }
}

// NaN keys: every scan stays inside the array (the sanitizer build checks) and the entries are
// only permuted.
TEST(RecordSorts, NanKeysStayInBounds) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::mt19937 rng(99);
  for (int trial = 0; trial < 300; ++trial) {
    const int n = 1 + static_cast<int>(rng() % 200);
    std::vector<Point3> r;
    for (int i = 0; i < n; ++i) {
      const unsigned pick = rng() % 4;
      // About a quarter of the keys are NaN, the rest whole numbers from -2 to 2.
      const float key = pick == 0 ? nan : static_cast<float>(rng() % 5) - 2.0f;
      r.push_back({key, static_cast<float>(i), 0});
    }
    std::vector<Point3> heap(r);  // exactly sized, so a stray index leaves the allocation
    rl::sort_records3(heap, 1, n, 1);
    std::vector<float> tags;
    for (const Point3& p : heap) tags.push_back(p.y);
    // Sorting the indices, not the keys, must give 0..n - 1 again if each record survived exactly
    // once.
    std::sort(tags.begin(), tags.end());
    for (int i = 0; i < n; ++i) ASSERT_EQ(tags[static_cast<std::size_t>(i)], static_cast<float>(i));
  }
}

}  // namespace
