// The I/O fault loop and the kill loop on skinenv: every file call failed in turn (EIO, then
// ENOSPC) and the process killed at each of its writes in turn; see testkit/fault_loop.h for
// what every run is held to. The zone is the sample of examples/skinenv (the plateau and slope
// of the scantri sample as point chains in total.bin under a square limit contour), with lines
// at constant y, and with sens.x at constant x.
#include "testkit/fault_loop.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kernels/envelope/profile_file_test_support.h"
#include "testkit/file_bytes.h"
#include "testkit/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using kvx::testkit::integer;
using kvx::testkit::P3;
using kvx::testkit::real;
using kvx::testkit::record;
using kvx::testkit::toolpath;

void put(const fs::path& zone, const std::string& name, const std::string& bytes) {
  ASSERT_TRUE(kvx::testkit::write_file(zone / name, bytes));
}

// total.bin: 13 rows 0.25 apart over y 0..3, each 41 points 0.1 apart along x over a plateau at
// z = 0 up to x = 2 and a slope of 0.5 beyond, a pen lift after each row; limit.bin: a first
// record, then the vertices (x, y) of the square [0.5, 3.5] x [0.5, 2.5]; skinenv.par: window
// 0..4 x 0..3, step 0.5, limit height -2, ball radius 0.5.
auto zone_maker(bool lines_along_y) {
  return [lines_along_y](const fs::path& z) {
    std::vector<P3> cloud;
    for (int row = 0; row < 13; ++row) {
      for (int i = 0; i <= 40; ++i) {
        const float x = 0.1f * static_cast<float>(i);
        cloud.push_back({x, 0.25f * static_cast<float>(row), x <= 2.0f ? 0.0f : 0.5f * (x - 2.0f)});
      }
      cloud.push_back({99999.0f, 0.0f, 0.0f});
    }
    put(z, "total.bin", toolpath(cloud));
    std::string limit = "\x4B" + record(real(0.0f) + integer(0));
    for (const auto& [x, y] : std::vector<std::pair<float, float>>{
             {0.5f, 0.5f}, {3.5f, 0.5f}, {3.5f, 2.5f}, {0.5f, 2.5f}, {0.5f, 0.5f}}) {
      limit += record(real(x) + real(y));
    }
    put(z, "limit.bin", limit + "\x82");
    put(z, "skinenv.par", "0\n0\n4\n3\n0.5\n0.02\n-2\n0.5\n");
    if (!lines_along_y) put(z, "sens.x", "");
  };
}

kvx::testkit::FaultSubject subject(const std::string& lines) {
  kvx::testkit::FaultSubject s;
  s.program = KVX_BIN_DIR "/skinenv";
  s.make_zone = zone_maker(lines == "along y");
  s.outputs = {"brut.usi"};
  s.replaced_outputs = s.outputs;
  s.work_zone = true;
  s.zone_variables = {"KVXZONE"};
  s.settings = {"KVXUNITS=mm"};
  return s;
}

class SkinenvFaultLoop : public kvx::testkit::ScratchDirTest,
                         public ::testing::WithParamInterface<const char*> {};

TEST_P(SkinenvFaultLoop, EveryFailedFileCallLeavesErreurTmpAndNamesItsFile) {
  const auto s = subject(GetParam());
  for (const char* e : {"EIO", "ENOSPC"}) {
    kvx::testkit::expect_clean(std::string("skinenv lines ") + GetParam() + " " + e,
                               kvx::testkit::run_fault_loop(s, fs::path(scratch_.make_dir(e)), e));
  }
}

TEST_P(SkinenvFaultLoop, AKillAtAnyWriteLeavesErreurTmpAndTheRerunFinishes) {
  kvx::testkit::expect_clean(
      std::string("skinenv lines ") + GetParam() + " kill",
      kvx::testkit::run_kill_loop(subject(GetParam()), fs::path(scratch_.make_dir("k"))));
}

INSTANTIATE_TEST_SUITE_P(Lines, SkinenvFaultLoop, ::testing::Values("along y", "along x"),
                         [](const auto& info) {
                           return std::string(info.param) == "along y" ? "AlongY" : "AlongX";
                         });

class SkinenvInputFaults : public kvx::testkit::ScratchDirTest {};

// The cloud or the limit contour that the system fails to open or to read is the run-time error
// naming it, with erreur.tmp left for the host; never profiles of a shorter cloud, or without
// their limit, in a finished run.
TEST_F(SkinenvInputFaults, ARefusedOpenOrReadOfTheCloudOrTheLimitIsARunTimeErrorNamingIt) {
  const auto s = subject("along y");
  for (const std::string call : {"open", "read"}) {
    for (const std::string file : {"total.bin", "limit.bin"}) {
      const fs::path dir(scratch_.make_dir(call + file));
      const auto r = kvx::testkit::run_failing_call(s, dir, call, file);
      ASSERT_TRUE(r) << "no " << call << " of " << file;
      EXPECT_EQ(r->code, 1) << call << " " << file << ":\n" << r->out;
      EXPECT_NE(r->err.find("run-time error F"), std::string::npos) << r->err;
      EXPECT_NE(r->err.find(file), std::string::npos) << r->err;
      EXPECT_TRUE(fs::exists(dir / "zone" / "erreur.tmp")) << call << " " << file;
    }
  }
}

}  // namespace
