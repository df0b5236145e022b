// The per-key entry points of a keyed store, written once for every key of every key table
// (services/stores/key_tables.h). Not for use outside the services library.
//
// A store module defines each of its named entry points (zone_get_EC, journal_put_CO, ...) as a
// call of KeyEntries<its key table, the key's code, its store>; the key's value type in the
// table decides which forms the key has:
//   text keys    get     into a buffer, NUL-terminated, cut to size - 1; returns the length
//                get_f   into a field, blank-padded after the text
//                put_f   a field with its full length (trailing blanks included)
//                put     a text up to its first NUL
//                remove
//   other keys   get     into the parts of the value (ValueForm); nothing when no record is found
//                put     from those parts
//                remove
#pragma once

#include <concepts>
#include <cstdint>
#include <span>
#include <string_view>

#include "services/stores/key_tables.h"
#include "services/stores/keyed_store_internal.h"

namespace kvx::keyed {

// The parts of a fixed-size value, as the entry points take and give them, and the Value that
// holds them.
template <ValueType T>
struct ValueForm;

template <>
struct ValueForm<ValueType::integer> {
  static void unpack(const Value& v, std::int32_t& value) { value = v.ints[0]; }
  static Value pack(std::int32_t value) {
    Value v;
    v.ints[0] = value;
    return v;
  }
};

template <>
struct ValueForm<ValueType::real> {
  static void unpack(const Value& v, float& value) { value = v.reals[0]; }
  static Value pack(float value) {
    Value v;
    v.reals[0] = value;
    return v;
  }
};

template <>
struct ValueForm<ValueType::pair> {
  static void unpack(const Value& v, std::int32_t& a, std::int32_t& b) {
    a = v.ints[0];
    b = v.ints[1];
  }
  static Value pack(std::int32_t a, std::int32_t b) {
    Value v;
    v.ints = {a, b};
    return v;
  }
};

// A tool shape: X, Y, Zmax, Zmin and the shape's integer type.
template <>
struct ValueForm<ValueType::shape> {
  static void unpack(const Value& v, float& x, float& y, float& zmax, float& zmin,
                     std::int32_t& type) {
    x = v.reals[0];
    y = v.reals[1];
    zmax = v.reals[2];
    zmin = v.reals[3];
    type = v.ints[0];
  }
  static Value pack(float x, float y, float zmax, float zmin, std::int32_t type) {
    Value v;
    v.reals = {x, y, zmax, zmin};
    v.ints[0] = type;
    return v;
  }
};

// How the entry points reach the records of one store by key index k, through the file or
// through the in-memory copy while it serves; statuses and record numbers in `position` as the
// store defines them.
template <class S>
concept KeyedStore = requires(const S& store, int k, int& position, std::span<char> buffer,
                              Value& out, const Value& in, std::string_view text) {
  // The text of key k into a buffer (NUL-terminated, cut to size - 1); returns its length.
  { store.get_text(k, position, buffer) } -> std::same_as<int>;
  // The value of key k; true when a record was read.
  { store.get_value(k, position, out) } -> std::same_as<bool>;
  store.put_text(k, position, text);
  store.put_value(k, position, in);
  store.remove(k, position);
};

// The entry points of the named key of code `Code` in the key table `Keys`, on `Store`.
template <const auto& Keys, int Code, KeyedStore Store>
struct KeyEntries {
  static constexpr int k = Code - kFirstCode;
  static_assert(k >= 1 && k < Keys.numbered, "the code of a named key of the table");
  static constexpr ValueType type = Keys.type(k);
  static constexpr bool is_text = type == ValueType::text;

  static int get(const Store& store, int& position, std::span<char> buffer) requires is_text {
    return store.get_text(k, position, buffer);
  }
  static void get_f(const Store& store, int& position, std::span<char> field) requires is_text {
    const int n = store.get_text(k, position, field);
    pad_field(field, position, n);
  }
  static void put_f(const Store& store, int& position, std::string_view field) requires is_text {
    store.put_text(k, position, field);
  }
  static void put(const Store& store, int& position, std::string_view text) requires is_text {
    store.put_text(k, position, before_nul(text));
  }

  template <class... Parts>
  static void get(const Store& store, int& position, Parts&... parts) requires(!is_text) {
    Value v;
    if (store.get_value(k, position, v)) ValueForm<type>::unpack(v, parts...);
  }
  template <class... Parts>
  static void put(const Store& store, int& position, const Parts&... parts) requires(!is_text) {
    store.put_value(k, position, ValueForm<type>::pack(parts...));
  }

  static void remove(const Store& store, int& position) { store.remove(k, position); }
};

}  // namespace kvx::keyed
