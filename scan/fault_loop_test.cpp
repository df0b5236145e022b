// The I/O fault loop and the kill loop on each scan program and its sample zone under
// examples/: every file call failed in turn (EIO, then ENOSPC) and the process killed at each
// of its writes in turn; see testkit/fault_loop.h for what every run is held to.
#include "testkit/fault_loop.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "testkit/file_bytes.h"
#include "testkit/program_run.h"
#include "testkit/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using kvx::testkit::FaultSubject;
using kvx::testkit::LoopReport;

// A zone maker copying the named files of examples/<example>/.
auto copy_example(const std::string& example, std::vector<std::string> names) {
  return [example, names](const fs::path& zone) {
    for (const std::string& n : names) {
      fs::copy_file(fs::path(KVX_SOURCE_DIR) / "examples" / example / n, zone / n);
    }
  };
}

// A net of 25 x 25 points over 0..24 with a bumpy surface, big enough that its files and the
// facet model take several writes each.
void large_zone(const fs::path& zone) {
  auto record = [](float x, float y, float z, int code) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%10.3f%10.3f%10.3f%6d\r\n", x, y, z, code);
    return std::string(buf);
  };
  for (int family = 0; family < 2; ++family) {
    std::string text = "         0         0         0     0\r\n";
    for (int c = 0; c <= 24; ++c) {
      text += record(99999, 99999, 99999, 9999);
      for (int u = 0; u <= 24; ++u) {
        const float x = static_cast<float>(family == 0 ? c : u);
        const float y = static_cast<float>(family == 0 ? u : c);
        text += record(x, y, static_cast<float>(((c * 7 + u * 3) % 5)) * 0.5f, -1003);
      }
    }
    kvx::testkit::write_file(zone / (family == 0 ? "x.opt" : "y.opt"), text);
  }
  kvx::testkit::write_file(zone / "skinenv.par", "0\n0\n24\n24\n1\n0.02\n0\n0.5\n6\n6\n");
}

// `name` is a program, "<program> large" (the net above), or "<program> cached": its zone then
// holds the section caches of a clean run already, so that the runs read them instead of building
// them.
FaultSubject subject(const std::string& label) {
  FaultSubject s;
  const bool cached = label.ends_with(" cached");
  const bool large = label.ends_with(" large");
  const std::string name = label.substr(0, label.find(' '));
  s.program = std::string(KVX_BIN_DIR) + "/" + name;
  if (name == "dorna") {
    s.make_zone = copy_example("dorna", {"stem12.dmp"});
    s.outputs = {"stem12.res"};
    s.replaced_outputs = s.outputs;
    s.input = "\n\n";  // the default names
    s.success_text = "*** DONE";
  } else {
    s.make_zone = copy_example(name, {"skinenv.par", "x.opt", "y.opt"});
    if (large) s.make_zone = large_zone;
    if (cached) {
      s.make_zone = [copy = s.make_zone, program = s.program](const fs::path& zone) {
        copy(zone);
        const auto r = kvx::testkit::run_program({.program = program, .directory = zone.string()});
        ASSERT_EQ(r.code, 0) << r.out;
        fs::remove(zone / "facet.kvx");
      };
    }
    s.outputs = {"facet.kvx", "x.bin", "y.bin"};
    s.replaced_outputs = {"facet.kvx"};
    s.success_text = "*** OK";
  }
  return s;
}

class ScanFaultLoop : public kvx::testkit::ScratchDirTest,
                      public ::testing::WithParamInterface<const char*> {};

TEST_P(ScanFaultLoop, EveryFailedFileCallIsReportedNamingItsFile) {
  const FaultSubject s = subject(GetParam());
  for (const char* e : {"EIO", "ENOSPC"}) {
    kvx::testkit::expect_clean(std::string(GetParam()) + " " + e,
                               kvx::testkit::run_fault_loop(s, fs::path(scratch_.make_dir(e)), e));
  }
}

TEST_P(ScanFaultLoop, AKillAtAnyWriteLeavesAZoneTheRerunFinishes) {
  const FaultSubject s = subject(GetParam());
  kvx::testkit::expect_clean(std::string(GetParam()) + " kill",
                             kvx::testkit::run_kill_loop(s, fs::path(scratch_.make_dir("kill"))));
}

INSTANTIATE_TEST_SUITE_P(Programs, ScanFaultLoop,
                         ::testing::Values("scantri", "scancell", "dorna", "scantri cached",
                                           "scancell cached", "scantri large", "scancell large"));

}  // namespace
