// Bucket lists along one axis, in compressed form: the axis from `base` is cut into cells of
// `width`; the entries of cell c are items[offsets[c] .. offsets[c + 1]), in increasing item
// order. Positions before the first cell fall into it, positions beyond the last (and NaN) into
// the first or the last. Used to meet, on a section line, only the records whose across extent
// covers it, in their stored order.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kvx::envelope {

struct CellIndex {
  double base = 0.0;
  double width = 1.0;
  std::vector<std::uint32_t> offsets;
  std::vector<std::uint32_t> items;

  std::size_t cell_of(double u) const {
    const std::size_t cells = offsets.empty() ? 1 : offsets.size() - 1;
    const double k = std::floor((u - base) / width);
    if (!(k > 0.0)) return 0;  // also NaN and minus infinity
    if (k >= static_cast<double>(cells - 1)) return cells - 1;
    return static_cast<std::size_t>(k);
  }
};

// Fills the index with `cells` cells from the cell range [first, last] of each item i < count;
// range_of(i, first, last) returns false for an item that goes in no cell.
template <typename RangeOf>
void fill_index(CellIndex& index, std::size_t cells, std::size_t count, RangeOf range_of) {
  index.offsets.assign(cells + 1, 0);
  index.items.clear();
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t a, b;
    if (!range_of(i, a, b)) continue;
    for (std::size_t c = a; c <= b; ++c) ++index.offsets[c + 1];
  }
  for (std::size_t c = 0; c < cells; ++c) index.offsets[c + 1] += index.offsets[c];
  index.items.resize(index.offsets[cells]);
  std::vector<std::uint32_t> fill(index.offsets.begin(), index.offsets.end() - 1);
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t a, b;
    if (!range_of(i, a, b)) continue;
    for (std::size_t c = a; c <= b; ++c) index.items[fill[c]++] = static_cast<std::uint32_t>(i);
  }
}

}  // namespace kvx::envelope
