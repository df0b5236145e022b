// The key tables of the keyed stores (zone.inf and outil<N>.inf): for each key its two-character
// name and its value type, and from the row's place its code and its role.
//
// A table is a list of rows in a fixed order:
//   row 0            "??", no value type: any record (code 100)
//   rows 1 to N - 2  the named keys, two letters each (codes 101 to 100 + N - 2)
//   row N - 1        the numbered slot "00", a text: every other code is a numbered key, whose
//                    key is the two digits of (code mod 100) written into the slot
// The code of row k is 100 + k. The zone and tool modules each define one table; their codes, the
// key table of their store and their per-key entry points are all taken from it.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace kvx::keyed {

enum class ValueType { none, text, integer, real, pair, shape };

inline constexpr int kFirstCode = 100;  // code of key index k is kFirstCode + k

struct KeySpec {
  std::string_view key;  // two characters
  ValueType type;
};

template <std::size_t N>
struct KeyList {
  std::array<KeySpec, N> rows;

  // Index of the numbered slot, its code, and the last named code.
  static constexpr int numbered = static_cast<int>(N) - 1;
  static constexpr int numbered_code = kFirstCode + numbered;
  static constexpr int last_named_code = numbered_code - 1;

  constexpr ValueType type(int k) const { return rows[static_cast<std::size_t>(k)].type; }

  // Index of a named key; a name the table does not hold is a compile-time error.
  consteval int index(std::string_view key) const {
    for (int k = 1; k < numbered; ++k)
      if (rows[static_cast<std::size_t>(k)].key == key) return k;
    throw "not a named key of the table";
  }
  consteval int code(std::string_view key) const { return kFirstCode + index(key); }

  // The rows keep the fixed order above.
  consteval bool well_formed() const {
    if (N < 2 || rows[0].key != "??" || rows[0].type != ValueType::none) return false;
    for (int k = 1; k < numbered; ++k) {
      const KeySpec& r = rows[static_cast<std::size_t>(k)];
      if (r.key.size() != 2 || r.type == ValueType::none) return false;
    }
    return rows[N - 1].key == "00" && rows[N - 1].type == ValueType::text;
  }
};

template <std::size_t N>
KeyList(std::array<KeySpec, N>) -> KeyList<N>;

}  // namespace kvx::keyed
