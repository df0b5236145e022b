// Shared by the tests of zlevsort's modules: a fixture whose scratch directory is $TMP, the work
// zone and ?CFG, with the numeric layer, the environment, the zone and the error protocol started
// afresh; and result file pairs written byte by byte from their format (16-byte records of
// little-endian REALs, index lines of list-directed INTEGERs ended by CR LF).
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "curves/files/direct_files.h"
#include "curves/geometry/point.h"
#include "programs/zlevsort/level_tables.h"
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

// Level tables built from point lists, as the reader stores them: each contour cut into windows
// of kWindowPoints points (a later window starts with the last point of the one before), each
// row the box of its window's points widened by `margin` on both axes.
class TableBuilder {
 public:
  using Contour = std::vector<Point3>;
  // Appends a sub-level of these contours; returns the number of its first contour.
  int sublevel(const std::vector<Contour>& contours, float margin) {
    const int first = t_.contour_count() + 1;
    for (const Contour& c : contours) contour(c, margin);
    t_.niveau.push_back(t_.contour_count() + 1);
    return first;
  }
  const LevelTables& tables() const { return t_; }

 private:
  void contour(const Contour& c, float margin) {
    std::size_t i = 0;
    bool first_window = true;
    while (i < c.size()) {
      const int first = first_window ? t_.point_count() + 1 : t_.point_count();
      const std::size_t take = std::min<std::size_t>(kWindowPoints, c.size() - i);
      for (std::size_t k = 0; k < take; ++k) t_.points.push_back(c[i + k]);
      i += take;
      window(first, t_.point_count(), margin);
      first_window = false;
    }
    t_.courbe.push_back(t_.window_count() + 1);
  }
  void window(int first, int last, float margin) {
    WindowRow r{99999.0f, -99999.0f, 99999.0f, -99999.0f};
    for (int p = first; p <= last; ++p) {
      const Point3& q = t_.point(p);
      r.xmin = std::min(r.xmin, q.x);
      r.xmax = std::max(r.xmax, q.x);
      r.ymin = std::min(r.ymin, q.y);
      r.ymax = std::max(r.ymax, q.y);
    }
    t_.rows.push_back({r.xmin - margin, r.xmax + margin, r.ymin - margin, r.ymax + margin});
    t_.window_first.push_back(first);
    t_.window_last.push_back(last);
  }
  LevelTables t_;
};

}  // namespace kvx::zlevsort::testing
