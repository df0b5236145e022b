// Test support for the keyed record files: zone.inf and outil<N>.inf bytes built from the format
// description, independently of the library's writer.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kvx::testkit {

inline void put_int(std::string& b, std::uint64_t v, int size, bool big) {
  for (int i = 0; i < size; ++i) {
    const int shift = 8 * (big ? size - 1 - i : i);
    b.push_back(static_cast<char>((v >> shift) & 0xFF));
  }
}
inline void put32(std::string& b, std::int32_t v, bool big) {
  put_int(b, static_cast<std::uint32_t>(v), 4, big);
}
inline void put_float(std::string& b, float v, bool big) {
  std::uint32_t u;
  std::memcpy(&u, &v, 4);
  put_int(b, u, 4, big);
}

// A keyed record file: header, then per record its link (body length, previous body length)
// and body (descriptor, NUL, status, key, value).
struct KeyedFile {
  bool big = false;
  std::vector<std::string> bodies;

  KeyedFile& body(const std::string& descriptor, char status, const std::string& key,
                  const std::string& value) {
    std::string b = descriptor;
    b.push_back('\0');
    b.push_back(status);
    b += key;
    b += value;
    bodies.push_back(b);
    return *this;
  }
  // A text with its room (default: (L div 80) x 80 + 80), padded with bytes of value 1.
  KeyedFile& text(char status, const std::string& key, const std::string& t, int room = -1) {
    if (room < 0) room = static_cast<int>(t.size()) / 80 * 80 + 80;
    std::string v(1, static_cast<char>(t.empty() ? 1 : t.size()));
    v += t.empty() ? std::string(1, '\1') : t;
    v.resize(1 + static_cast<std::size_t>(room), '\1');
    return body("001C 002C 001S ", status, key, v);
  }
  KeyedFile& integer(char status, const std::string& key, std::int32_t i) {
    std::string v;
    put32(v, i, big);
    return body("001C 002C 001I ", status, key, v);
  }
  KeyedFile& real(char status, const std::string& key, float r) {
    std::string v;
    put_float(v, r, big);
    return body("001C 002C 001R ", status, key, v);
  }
  KeyedFile& pair(char status, const std::string& key, std::int32_t a, std::int32_t b) {
    std::string v;
    put32(v, a, big);
    put32(v, b, big);
    return body("001C 002C 002I ", status, key, v);
  }
  KeyedFile& shape(char status, std::int32_t type, float x, float y, float zmax, float zmin) {
    std::string v;
    put32(v, type, big);
    for (float r : {x, y, zmax, zmin}) put_float(v, r, big);
    return body("003C 001I 004R ", status, "PP", v);
  }

  // File offset of the link of record n (1-based).
  std::size_t link_offset(std::size_t n) const {
    std::size_t at = 160;
    for (std::size_t k = 1; k < n; ++k) at += 4 + bodies[k - 1].size();
    return at;
  }
  // File offset of the status byte of record n: 20 bytes after its link.
  std::size_t status_offset(std::size_t n) const { return link_offset(n) + 20; }

  std::string bytes() const {
    std::string b = big ? "XVRK" : "KRVX";
    put32(b, -1, big);
    put32(b, static_cast<std::int32_t>(bodies.empty() ? 160 : link_offset(bodies.size())), big);
    put32(b, 160, big);
    put32(b, static_cast<std::int32_t>(bodies.size()), big);
    put32(b, 0, big);
    b.append(128, '\0');
    b += std::string("\x01\x01\x01\x01\x00\x00\x00\x00", 8);
    std::size_t previous = 0;
    for (const std::string& body : bodies) {
      put_int(b, body.size(), 2, big);
      put_int(b, previous, 2, big);
      b += body;
      previous = body.size();
    }
    return b;
  }
};

}  // namespace kvx::testkit
