// Test support for the record files: their bytes built from the format description,
// independently of the library's writer, in either byte order.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "testkit/file_bytes.h"

namespace kvx::testkit {

// Appends an integer of `size` bytes, little-endian or (big = true) big-endian.
inline void put_int(Bytes& b, std::uint64_t v, int size, bool big) {
  for (int i = 0; i < size; ++i) {
    const int shift = 8 * (big ? size - 1 - i : i);
    b.push_back(static_cast<std::uint8_t>((v >> shift) & 0xFF));
  }
}
inline void put16(Bytes& b, std::int16_t v, bool big) {
  put_int(b, static_cast<std::uint16_t>(v), 2, big);
}
inline void put32(Bytes& b, std::int32_t v, bool big) {
  put_int(b, static_cast<std::uint32_t>(v), 4, big);
}
inline void put_float(Bytes& b, float v, bool big) {
  std::uint32_t u;
  std::memcpy(&u, &v, 4);
  put_int(b, u, 4, big);
}
inline void put_double(Bytes& b, double v, bool big) {
  std::uint64_t u;
  std::memcpy(&u, &v, 8);
  put_int(b, u, 8, big);
}
inline void put_text(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }

// The data items of one record, in a given byte order.
struct Items {
  Items() = default;
  explicit Items(bool big_endian) : big(big_endian) {}
  bool big = false;
  Bytes bytes;
  Items& l(std::uint8_t v) { return bytes.push_back(v), *this; }
  Items& c(char v) { return bytes.push_back(static_cast<std::uint8_t>(v)), *this; }
  Items& w(std::int16_t v) { return put16(bytes, v, big), *this; }
  Items& i(std::int32_t v) { return put32(bytes, v, big), *this; }
  Items& r(float v) { return put_float(bytes, v, big), *this; }
  Items& d(double v) { return put_double(bytes, v, big), *this; }
  // Counted string: length byte, then the characters.
  Items& s(const std::string& v, int length = -1) {
    bytes.push_back(static_cast<std::uint8_t>(length < 0 ? v.size() : length));
    return put_text(bytes, v), *this;
  }
};

struct HeaderFields {
  std::int32_t last = 160;
  std::int32_t first = 160;
  std::int32_t count = 0;
  std::uint8_t kind = 1;
  std::uint8_t typed = 1;
  std::uint8_t exit_mark = 0;
  std::uint8_t flag152 = 1;
  std::uint8_t flag153 = 1;
  std::string text;  // header text field (NUL-filled)
};

// 160 header bytes: "KRVX" (or "XVRK" when big), -1, last, first, count, 0, text, flags.
inline Bytes header(const HeaderFields& f, bool big = false) {
  Bytes b;
  put_text(b, big ? "XVRK" : "KRVX");
  put32(b, -1, big);
  put32(b, f.last, big);
  put32(b, f.first, big);
  put32(b, f.count, big);
  put32(b, 0, big);
  Bytes text(128, 0);
  std::memcpy(text.data(), f.text.data(), std::min<std::size_t>(f.text.size(), 128));
  b.insert(b.end(), text.begin(), text.end());
  b.push_back(f.flag152);
  b.push_back(f.flag153);
  b.push_back(f.kind);
  b.push_back(f.typed);
  b.push_back(f.exit_mark);
  b.insert(b.end(), 3, 0);
  return b;
}

// A sequential file: the header, then each body after its link (length, previous length).
struct SeqFile {
  bool big = false;
  bool typed = true;
  std::vector<Bytes> bodies;

  // A typed body: descriptor, NUL, items.
  SeqFile& record(const std::string& descriptor, const Items& items) {
    Bytes body;
    put_text(body, descriptor);
    body.push_back(0);
    body.insert(body.end(), items.bytes.begin(), items.bytes.end());
    bodies.push_back(body);
    return *this;
  }
  SeqFile& raw(const Bytes& body) {
    bodies.push_back(body);
    return *this;
  }
  // File offset of the link of record n (1-based).
  std::int32_t link_offset(std::size_t n) const {
    std::int32_t at = 160;
    for (std::size_t k = 1; k < n; ++k) at += 4 + static_cast<std::int32_t>(bodies[k - 1].size());
    return at;
  }
  Bytes build(HeaderFields f = {}) const {
    f.count = static_cast<std::int32_t>(bodies.size());
    f.last = bodies.empty() ? 160 : link_offset(bodies.size());
    f.typed = typed ? 1 : 0;
    Bytes b = header(f, big);
    std::int16_t previous = 0;
    for (const Bytes& body : bodies) {
      put16(b, static_cast<std::int16_t>(body.size()), big);
      put16(b, previous, big);
      b.insert(b.end(), body.begin(), body.end());
      previous = static_cast<std::int16_t>(body.size());
    }
    return b;
  }
};

inline Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace kvx::testkit
