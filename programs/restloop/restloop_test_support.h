// Shared by the tests of restloop's pass modules: a fixture whose scratch directory is $TMP, with
// the numeric layer, the environment, the record files and the error protocol started afresh;
// file bytes written out from their formats:
//   unformatted sequential file: 0x4B, records, 0x82; a record of n < 128 bytes is the byte n,
//   the n data bytes, the byte n again; items little-endian (REAL float, INTEGER int32);
//   direct record file: 160-byte header (magic KRVX), the type descriptor and a NUL, a 128-byte
//   block, then the fixed-length records.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "curves/geometry/point.h"
#include "programs/restloop/direct_wrappers.h"
#include "progsvc/numio/numeric_io.h"
#include "progsvc/protocol/error_protocol.h"
#include "services/files/record_file.h"
#include "services/files/record_file_test_support.h"
#include "services/names/environment.h"
#include "testkit/scratch_dir.h"

namespace kvx::restloop::testing {

using Bytes = std::string;

inline Bytes word(float v) {
  Bytes s(4, '\0');
  std::memcpy(s.data(), &v, 4);
  return s;
}
inline Bytes word(std::int32_t v) {
  Bytes s(4, '\0');
  std::memcpy(s.data(), &v, 4);
  return s;
}
inline Bytes record(const Bytes& data) {
  const char n = static_cast<char>(data.size());
  return n + data + n;
}
inline Bytes point_record(const Point3& p) { return record(word(p.x) + word(p.y) + word(p.z)); }
inline const Point3 kMarker{99999.0f, 99999.0f, 99999.0f};
inline Bytes sequential(const Bytes& records) { return "\x4B" + records + "\x82"; }
// A curve file: header (header, 0), then the points as given (markers included by the caller).
inline Bytes curve_file(const std::vector<Point3>& points, float header = 2.0f) {
  Bytes r = record(word(header) + word(std::int32_t{0}));
  for (const Point3& p : points) r += point_record(p);
  return sequential(r);
}

// A typed direct file from the format description.
inline Bytes direct_file(const std::string& descriptor, std::int32_t record_length,
                         const std::vector<Bytes>& records) {
  testkit::HeaderFields f;
  f.kind = 0;
  f.first = 160 + static_cast<std::int32_t>(descriptor.size()) + 1;
  f.count = static_cast<std::int32_t>(records.size());
  f.last = f.first + 128 + f.count * record_length;
  testkit::Bytes h = testkit::header(f, false);
  testkit::put_text(h, descriptor);
  Bytes b(h.begin(), h.end());
  b.push_back(0);
  b.append(128, '\0');
  for (const Bytes& r : records) b += r;
  return b;
}
inline Bytes ints(std::initializer_list<std::int32_t> v) {
  Bytes b;
  for (std::int32_t x : v) b += word(x);
  return b;
}
inline Bytes reals(std::initializer_list<float> v) {
  Bytes b;
  for (float x : v) b += word(x);
  return b;
}

class RestloopTest : public testkit::ScratchDirTest {
 protected:
  RestloopTest() : ScratchDirTest(/*name_as_tmp=*/true, "rlp") {}
  void reset_state() override {
    numio::reset_numio_for_tests();
    reset_environment_for_tests();
    reset_record_files_for_tests();
    reset_error_protocol_for_tests();
    reset_direct_wrappers_for_tests();
  }
  std::string read(const std::string& name) const { return scratch_.read(name); }
  void write(const std::string& name, const std::string& bytes) const {
    scratch_.write(name, bytes);
  }
  bool exists(const std::string& name) const { return scratch_.exists(name); }
  // The body runs in a death-test child that must stop through the program stop (exit 0) after a
  // fatal error 100 with this text in kvxerror.prg.
  void expect_fatal_100(const std::function<void()>& body, const std::string& text) {
    EXPECT_EXIT(body(), ::testing::ExitedWithCode(0), "");
    const std::string log = read("kvxerror.prg");
    EXPECT_NE(log.find(" Error number  100 : " + text + "\r\n"), std::string::npos) << log;
  }
  // The body must end with the numeric layer's run-time error naming the file (exit code 1).
  void expect_runtime_error(const std::function<void()>& body, const std::string& regex) {
    EXPECT_EXIT(body(), ::testing::ExitedWithCode(1), regex);
  }
};

}  // namespace kvx::restloop::testing

namespace kvx::restloop::testing {

// One tile of one family: its cell and its runs of section points.
struct TileSpec {
  std::int32_t i = 1, j = 1;
  std::vector<std::vector<Point3>> runs;
};

// The four files of one family (rec, base, bcar, carreau) from the format description.
struct FamilyFiles {
  Bytes rec, base, bcar, carreau;
};
inline FamilyFiles family_files(const std::vector<TileSpec>& tiles) {
  std::vector<Bytes> rec, base, bcar, carreau;
  for (const TileSpec& t : tiles) {
    const std::int32_t first_bcar = static_cast<std::int32_t>(bcar.size()) + 1;
    for (const auto& run : t.runs) {
      const std::int32_t a = static_cast<std::int32_t>(rec.size()) + 1;
      for (const Point3& p : run) rec.push_back(reals({p.x, p.y, p.z}));
      const std::int32_t b = static_cast<std::int32_t>(rec.size());
      base.push_back(ints({a, b, t.i, t.j, 0}));
      bcar.push_back(ints({static_cast<std::int32_t>(base.size())}));
    }
    carreau.push_back(ints({first_bcar, static_cast<std::int32_t>(bcar.size())}));
  }
  return {direct_file("003R ", 12, rec), direct_file("005I ", 20, base),
          direct_file("001I ", 4, bcar), direct_file("002I ", 8, carreau)};
}

}  // namespace kvx::restloop::testing
