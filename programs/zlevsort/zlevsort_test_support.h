// Shared by the tests of zlevsort's modules: a fixture whose scratch directory is $TMP, the work
// zone and ?CFG, with the numeric layer, the environment, the zone and the error protocol started
// afresh; and result file pairs written byte by byte from their format (16-byte records of
// little-endian REALs, index lines of list-directed INTEGERs ended by CR LF).
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "curves/files/direct_files.h"
#include "curves/geometry/point.h"
#include "progsvc/numio/numeric_io.h"
#include "progsvc/protocol/error_protocol.h"
#include "progsvc/protocol/open_by_pattern.h"
#include "progsvc/zone/length_unit.h"
#include "services/files/record_file.h"
#include "services/names/environment.h"
#include "services/stores/zone_records.h"
#include "testkit/scratch_dir.h"

namespace kvx::zlevsort::testing {

class ZlevsortTest : public testkit::ScratchDirTest {
 protected:
  ZlevsortTest() : ScratchDirTest(/*name_as_tmp=*/true, "zlv") {}
  void SetUp() override {
    setenv("CFGPATH", dir_.c_str(), 1);
    setenv("KVXZONE", dir_.c_str(), 1);
    setenv("KVXUNITS", "mm", 1);
    ScratchDirTest::SetUp();
  }
  void reset_state() override {
    numio::reset_numio_for_tests();
    reset_environment_for_tests();
    reset_units_for_tests();
    reset_zone_for_tests();
    reset_record_files_for_tests();
    reset_error_protocol_for_tests();
  }
  std::string read(const std::string& name) const { return scratch_.read(name); }
  void write(const std::string& name, const std::string& bytes) const {
    scratch_.write(name, bytes);
  }
};

inline std::string word(float v) {
  std::string s(4, '\0');
  std::memcpy(s.data(), &v, 4);
  return s;
}

inline std::string word(std::int32_t v) {
  std::string s(4, '\0');
  std::memcpy(s.data(), &v, 4);
  return s;
}

// One 16-byte record of a .res file.
inline std::string res_record(float x, float y = 0.0f, float z = 0.0f) {
  return word(x) + word(y) + word(z) + std::string(4, '\0');
}

// A .res file: the header record holding `header`, then the points.
inline std::string res_file(float header, const std::vector<Point3>& points) {
  std::string s = word(header) + std::string(12, '\0');
  for (const Point3& p : points) s += res_record(p.x, p.y, p.z);
  return s;
}

// A list-directed line of INTEGERs as written: a blank, each value in 11 columns separated by a
// blank, CR LF.
inline std::string tab_line(const std::vector<std::int32_t>& values) {
  std::string s = " ";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) s += " ";
    const std::string v = std::to_string(values[i]);
    s += std::string(11 - v.size(), ' ') + v;
  }
  return s + "\r\n";
}

// Opens the pair $TMP/<stem>.res / .tab for reading on units 11 and 12.
inline void open_pair(const std::string& stem) {
  ASSERT_EQ(open_direct_file(11, "$TMP/" + stem + ".res", 1, 16), 0);
  int code = 0;
  open_text_file(12, "$TMP/" + stem + ".tab", 1, code);
  ASSERT_EQ(code, 0);
}

}  // namespace kvx::zlevsort::testing
