// Shared by the tests that run restloop as a program: a work zone in a scratch directory named
// by KVXTMPDIR alone, its input files written from their formats (restloop_test_support.h), and
// the run with its exit code and console captured.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "programs/restloop/restloop_test_support.h"
#include "testkit/file_bytes.h"
#include "testkit/program_run.h"
#include "testkit/scratch_dir.h"

namespace kvx::restloop::testing {

// The chained curve file: header (0.0, 0, 0), one end marker, then the records given.
inline Bytes chained(const std::vector<Point3>& records) {
  Bytes r = record(word(0.0f) + word(std::int32_t{0}) + word(std::int32_t{0}));
  r += point_record(kMarker);
  for (const Point3& p : records) r += point_record(p);
  return sequential(r);
}

// A border file: one point record per point, no header, no marker.
inline Bytes border_file(const std::vector<Point3>& points) {
  Bytes r;
  for (const Point3& p : points) r += point_record(p);
  return sequential(r);
}

class RestloopZone : public testkit::WorkZoneTest {
 protected:
  testkit::ProgramRun run(std::vector<std::string> args = {}) const {
    return testkit::run_program(
        {.program = KVX_BIN_DIR "/restloop",
         .args = std::move(args),
         .environment = std::vector<std::string>{"KVXTMPDIR=" + zone_.string()}});
  }
  // The eight tile files: X-family tiles, then Y-family tiles.
  void tiles(const std::vector<TileSpec>& x, const std::vector<TileSpec>& y) const {
    const FamilyFiles fx = family_files(x);
    const FamilyFiles fy = family_files(y);
    put("recx.res", fx.rec);
    put("basex.res", fx.base);
    put("bcarx.rec", fx.bcar);
    put("carreaux.rec", fx.carreau);
    put("recy.res", fy.rec);
    put("basey.res", fy.base);
    put("bcary.rec", fy.bcar);
    put("carreauy.rec", fy.carreau);
  }
  void expect_clean_end(const testkit::ProgramRun& r) const {
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.find("Stop"), std::string::npos) << r.out;
    EXPECT_FALSE(exists("erreur.tmp"));
  }
};

}  // namespace kvx::restloop::testing
