// The I/O fault loop and the kill loop on stockenv: every file call failed in turn (EIO, then
// ENOSPC) and the process killed at each of its writes in turn; see testkit/fault_loop.h for
// what every run is held to. The zone is a smaller cut of the sample of examples/stockenv (a
// ball milling a bowl in passes along x, and one straight groove), so that its profile file
// still takes many writes while the loop stays short.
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
using kvx::testkit::P3;
using kvx::testkit::toolpath;

void put(const fs::path& zone, const std::string& name, const std::string& bytes) {
  ASSERT_TRUE(kvx::testkit::write_file(zone / name, bytes));
}

float bowl(float x, float y) {
  const float r2 =
      ((x - 10.0f) / 7.0f) * ((x - 10.0f) / 7.0f) + ((y - 5.0f) / 4.0f) * ((y - 5.0f) / 4.0f);
  return r2 < 1.0f ? -4.0f * (1.0f - r2) : 0.0f;
}

// volume.tmp: ball R1 = 2, no allowance, then the step, the window, the no-material height 0,
// the writer (-1 adaptive, 0 grid) and lines at constant y; 1.bin the passes along x every 1.5
// over x 0..20, y 0..10 with the ball's centre 2 above the bowl, 2.bin one groove across.
auto zone_maker(const std::string& step_window_writer) {
  return [step_window_writer](const fs::path& z) {
    put(z, "volume.tmp", " 2.0 0.0 0.0\r\n" + step_window_writer + " 1\r\n");
    std::vector<P3> passes;
    int k = 0;
    for (float y = 0.0f; y <= 10.0f; y += 1.5f, ++k) {
      for (int i = 0; i <= 20; ++i) {
        const float x = static_cast<float>(k % 2 ? 20 - i : i);
        passes.push_back({x, y, bowl(x, y) + 2.0f});
      }
    }
    put(z, "1.bin", toolpath(passes));
    put(z, "2.bin", toolpath({{2.0f, 1.0f, 1.0f}, {18.0f, 9.0f, 1.0f}}));
  };
}

// "adaptive": step 1 over the toolpath's window x 0..20, y 0..10. "grid large": step 0.2
// over x 0..80, y 0..16, a profile file of about 320 KB, so that it is written in several pieces
// while the run goes on rather than once at its close.
std::string job(const std::string& name) {
  if (name == "adaptive") return " 1.0\r\n 0.0 20.0 0.0 10.0\r\n 0.0\r\n -1\r\n";
  return " 0.2\r\n 0.0 80.0 0.0 16.0\r\n 0.0\r\n 0\r\n";
}

kvx::testkit::FaultSubject subject(const std::string& writer) {
  kvx::testkit::FaultSubject s;
  s.program = KVX_BIN_DIR "/stockenv";
  s.make_zone = zone_maker(job(writer));
  s.outputs = {"brut.usi"};
  s.replaced_outputs = s.outputs;
  s.work_zone = true;
  s.zone_variables = {"KVXZONE"};
  s.settings = {"KVXUNITS=mm"};
  s.cleared_after_kill = {"zone.lck"};
  return s;
}

class StockenvFaultLoop : public kvx::testkit::ScratchDirTest,
                          public ::testing::WithParamInterface<const char*> {};

TEST_P(StockenvFaultLoop, EveryFailedFileCallLeavesErreurTmpAndNamesItsFile) {
  const auto s = subject(GetParam());
  for (const char* e : {"EIO", "ENOSPC"}) {
    kvx::testkit::expect_clean(std::string("stockenv ") + GetParam() + " " + e,
                               kvx::testkit::run_fault_loop(s, fs::path(scratch_.make_dir(e)), e));
  }
}

TEST_P(StockenvFaultLoop, AKillAtAnyWriteLeavesErreurTmpAndTheRerunFinishes) {
  kvx::testkit::expect_clean(
      std::string("stockenv ") + GetParam() + " kill",
      kvx::testkit::run_kill_loop(subject(GetParam()), fs::path(scratch_.make_dir("k"))));
}

INSTANTIATE_TEST_SUITE_P(Writers, StockenvFaultLoop, ::testing::Values("adaptive", "grid large"));

class StockenvToolpathFaults : public kvx::testkit::ScratchDirTest {};

// A toolpath file that the system fails to open or to read is the run-time error naming it, with
// erreur.tmp left for the host; never the profiles of a shorter toolpath in a finished run.
TEST_F(StockenvToolpathFaults, ARefusedOpenOrReadOfAToolpathIsARunTimeErrorNamingIt) {
  const auto s = subject("adaptive");
  for (const std::string call : {"open", "read"}) {
    for (const std::string file : {"1.bin", "2.bin"}) {
      const fs::path dir(scratch_.make_dir(call + file));
      const auto r = kvx::testkit::run_failing_call(s, dir, call, file);
      ASSERT_TRUE(r) << "no " << call << " of " << file;
      EXPECT_EQ(r->code, 1) << call << " " << file << ":\n" << r->out;
      EXPECT_NE(r->err.find("run-time error F"), std::string::npos) << r->err;
      EXPECT_NE(r->err.find((dir / "zone" / file).string()), std::string::npos) << r->err;
      EXPECT_TRUE(fs::exists(dir / "zone" / "erreur.tmp")) << call << " " << file;
    }
  }
}

}  // namespace
