// The I/O fault loop and the kill loop on each scan program and its sample zone under
// examples/: every file call failed in turn (EIO, then ENOSPC) and the process killed at each
// of its writes in turn; see testkit/fault_loop.h for what every run is held to.
#include "testkit/fault_loop.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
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

// `name` is a program, or "<program> cached": its zone then holds the section caches of a clean
// run already, so that the runs read them instead of building them.
FaultSubject subject(const std::string& label) {
  FaultSubject s;
  const bool cached = label.ends_with(" cached");
  const std::string name = cached ? label.substr(0, label.find(' ')) : label;
  s.program = std::string(KVX_BIN_DIR) + "/" + name;
  if (name == "dorna") {
    s.make_zone = copy_example("dorna", {"stem12.dmp"});
    s.outputs = {"stem12.res"};
    s.replaced_outputs = s.outputs;
    s.input = "\n\n";  // the default names
    s.success_text = "*** DONE";
  } else {
    s.make_zone = copy_example(name, {"skinenv.par", "x.opt", "y.opt"});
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

void expect_clean(const std::string& what, const LoopReport& r) {
  std::cout << what << ": " << r.points << " points tried\n";
  EXPECT_GT(r.points, 0) << what;
  for (const std::string& p : r.problems) ADD_FAILURE() << what << ": " << p;
}

class ScanFaultLoop : public kvx::testkit::ScratchDirTest,
                      public ::testing::WithParamInterface<const char*> {};

TEST_P(ScanFaultLoop, EveryFailedFileCallIsReportedNamingItsFile) {
  const FaultSubject s = subject(GetParam());
  for (const char* e : {"EIO", "ENOSPC"}) {
    expect_clean(std::string(GetParam()) + " " + e,
                 kvx::testkit::run_fault_loop(s, fs::path(scratch_.make_dir(e)), e));
  }
}

TEST_P(ScanFaultLoop, AKillAtAnyWriteLeavesAZoneTheRerunFinishes) {
  const FaultSubject s = subject(GetParam());
  expect_clean(std::string(GetParam()) + " kill",
               kvx::testkit::run_kill_loop(s, fs::path(scratch_.make_dir("kill"))));
}

INSTANTIATE_TEST_SUITE_P(Programs, ScanFaultLoop,
                         ::testing::Values("scantri", "scancell", "dorna", "scantri cached",
                                           "scancell cached"));

}  // namespace
