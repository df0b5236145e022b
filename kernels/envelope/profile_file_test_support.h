// Test support for the profile file brut.usi and the toolpath and cloud files the envelope
// programs read: unformatted sequential bytes built from the format description, and an
// independent parser of brut.usi (header record R, sens; per line a start record t, records
// s, h, and an end record 99999, 99999, 99999), independent of the library's writer.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kvx::testkit {

using ProfileBytes = std::string;

inline ProfileBytes real(float v) {
  char b[4];
  std::memcpy(b, &v, 4);
  return ProfileBytes(b, 4);
}
inline ProfileBytes integer(std::int32_t v) {
  char b[4];
  std::memcpy(b, &v, 4);
  return ProfileBytes(b, 4);
}
inline ProfileBytes record(const ProfileBytes& data) {
  const char n = static_cast<char>(data.size());
  return n + data + n;
}

struct P3 {
  float x, y, z;
};

// A toolpath file: the header, then the points; a point with x = 99999 lifts the pen.
inline ProfileBytes toolpath(const std::vector<P3>& points) {
  ProfileBytes r = "\x4B" + record(real(2.0f) + integer(0));
  for (const P3& p : points) r += record(real(p.x) + real(p.y) + real(p.z));
  return r + "\x82";
}

struct Profile {
  float t = 0.0f;
  std::vector<float> s, h;
};
struct ProfileFile {
  bool ok = false;
  float radius = 0.0f;
  std::int32_t sens = -1;
  std::vector<Profile> lines;
};

inline float real_at(const ProfileBytes& b, std::size_t at) {
  float v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
inline std::int32_t int_at(const ProfileBytes& b, std::size_t at) {
  std::int32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// Parses brut.usi; ok false on any departure from the format.
inline ProfileFile parse_profile_file(const ProfileBytes& b) {
  ProfileFile f;
  if (b.size() < 2 || static_cast<unsigned char>(b[0]) != 0x4B ||
      static_cast<unsigned char>(b.back()) != 0x82) {
    return f;
  }
  std::vector<ProfileBytes> records;
  std::size_t i = 1;
  while (i + 1 < b.size()) {
    const std::size_t n = static_cast<unsigned char>(b[i]);
    if (n > 128 || i + n + 2 > b.size() - 1 + 1 || static_cast<unsigned char>(b[i + n + 1]) != n) {
      return f;
    }
    records.push_back(b.substr(i + 1, n));
    i += n + 2;
  }
  if (i != b.size() - 1 || records.empty() || records[0].size() != 8) return f;
  f.radius = real_at(records[0], 0);
  f.sens = int_at(records[0], 4);
  Profile* open = nullptr;
  for (std::size_t k = 1; k < records.size(); ++k) {
    const ProfileBytes& r = records[k];
    if (r.size() == 4 && open == nullptr) {
      f.lines.push_back({real_at(r, 0), {}, {}});
      open = &f.lines.back();
    } else if (r.size() == 8 && open != nullptr) {
      open->s.push_back(real_at(r, 0));
      open->h.push_back(real_at(r, 4));
    } else if (r.size() == 12 && open != nullptr) {
      if (real_at(r, 0) != 99999.0f || real_at(r, 4) != 99999.0f || int_at(r, 8) != 99999) {
        return f;
      }
      open = nullptr;
    } else {
      return f;
    }
  }
  f.ok = open == nullptr;
  return f;
}

}  // namespace kvx::testkit
