// The I/O fault loop and the kill loop on restloop in border mode, on the sample zone of
// examples/restloop: edgematch has written the border files from the passes, and restloop builds
// one pass of curves from them over an empty tile grid. Every file call of restloop failed in
// turn (EIO, then ENOSPC) and the process killed at each of its writes in turn; see
// testkit/fault_loop.h for what every run is held to.
#include "testkit/fault_loop.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "programs/restloop/restloop_test_support.h"
#include "testkit/file_bytes.h"
#include "testkit/program_run.h"
#include "testkit/scratch_dir.h"

namespace kvx::restloop {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::curve_file;
using testing::kMarker;

void put(const fs::path& zone, const std::string& name, const Bytes& bytes) {
  ASSERT_TRUE(testkit::write_file(zone / name, bytes));
}

// Sections of three points each, closed by an end marker.
std::vector<Point3> passes(bool along_x) {
  std::vector<Point3> r;
  for (int k = 0; k < (along_x ? 5 : 4); ++k) {
    const float c = static_cast<float>(k);
    for (float u : {0.0f, along_x ? 1.5f : 2.0f, along_x ? 3.0f : 4.0f}) {
      r.push_back(along_x ? Point3{c, u, 0.0f} : Point3{u, c, 0.0f});
    }
    r.push_back(kMarker);
  }
  return r;
}

// The passes x = 0..4 across 0 <= y <= 3 and y = 0..3 across 0 <= x <= 4, each its own
// difference section, so that every pass end is a border point; an empty 4 x 1 tile grid of
// side 10, spacing 1, R = 1, one pass (nb_c.tmp 2), border mode (bord.tmp), a previous curve
// along y = 5 and an empty residue file. edgematch then writes the border files.
void border_zone(const fs::path& z) {
  put(z, "opt01", " 1.0\r\n");
  put(z, "usi.x3", curve_file(passes(true)));
  put(z, "diff1.res", curve_file(passes(true)));
  put(z, "usi.y3", curve_file(passes(false)));
  put(z, "diff2.res", curve_file(passes(false)));
  const testing::FamilyFiles none = testing::family_files({});
  for (const char* f : {"x", "y"}) {
    put(z, std::string("rec") + f + ".res", none.rec);
    put(z, std::string("base") + f + ".res", none.base);
    put(z, std::string("bcar") + f + ".rec", none.bcar);
    put(z, std::string("carreau") + f + ".rec", none.carreau);
  }
  put(z, "decoupe.dat", " 2.5 4\n");
  put(z, "matrice.dat", " 0.0 0.0 4 1 0 0\n");
  put(z, "surf", " 0.5 1.0 0.1\n");
  put(z, "nb_c.tmp", " 2\n");
  put(z, "bord.tmp", "");
  put(z, "c0", curve_file({{12, 5, 0}, {18, 5, 0}, kMarker}));
  put(z, "residu.tmp", curve_file({}));
  const testkit::ProgramRun r =
      testkit::run_program({.program = KVX_BIN_DIR "/edgematch",
                            .environment = std::vector<std::string>{"KVXTMPDIR=" + z.string()}});
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  ASSERT_TRUE(fs::exists(z / "bordx1")) << r.out;
}

testkit::FaultSubject subject() {
  testkit::FaultSubject s;
  s.program = KVX_BIN_DIR "/restloop";
  s.make_zone = border_zone;
  s.outputs = {"c1", "indice.dat", "residu.tmp"};
  s.replaced_outputs = {"c1", "indice.dat"};
  s.work_zone = true;
  return s;
}

void expect_clean(const std::string& what, const testkit::LoopReport& r) {
  std::cout << what << ": " << r.points << " points tried\n";
  EXPECT_GT(r.points, 0) << what;
  for (const std::string& p : r.problems) ADD_FAILURE() << what << ": " << p;
}

class RestloopFaultLoop : public testkit::ScratchDirTest {};

TEST_F(RestloopFaultLoop, EveryFailedFileCallIsReportedAndNamesItsFile) {
  for (const char* e : {"EIO", "ENOSPC"}) {
    expect_clean(std::string("restloop border ") + e,
                 testkit::run_fault_loop(subject(), fs::path(scratch_.make_dir(e)), e));
  }
}

TEST_F(RestloopFaultLoop, AKillAtAnyWriteLeavesAZoneTheRerunFinishes) {
  expect_clean("restloop border kill",
               testkit::run_kill_loop(subject(), fs::path(scratch_.make_dir("k"))));
}

class RestloopFileFaults : public testkit::ScratchDirTest {
 protected:
  // The bytes of `name` after a clean run of the sample zone.
  Bytes clean(const std::string& name) {
    const fs::path zone(scratch_.make_dir("clean"));
    border_zone(zone);
    const testkit::ProgramRun r = testkit::run_program(
        {.program = KVX_BIN_DIR "/restloop",
         .environment = std::vector<std::string>{"KVXTMPDIR=" + zone.string()}});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    return testkit::read_file(zone / name);
  }
};

// A parameter file that is there but whose open fails once is opened again, never taken as
// missing: the run does not go on with the default spacing or radius and report success.
TEST_F(RestloopFileFaults, AParameterFileThatFailsToOpenIsNotTakenAsMissing) {
  const Bytes curves = clean("c1");
  for (const std::string file : {"opt01", "surf"}) {
    const fs::path dir(scratch_.make_dir(file));
    const auto r = testkit::run_failing_call(subject(), dir, "open", file);
    ASSERT_TRUE(r) << "no open of " << file;
    EXPECT_EQ(r->code, 0) << file << ":\n" << r->out << r->err;
    EXPECT_FALSE(fs::exists(dir / "zone" / "erreur.tmp")) << file;
    EXPECT_EQ(testkit::read_file(dir / "zone" / "c1"), curves) << file;
  }
}

// The residue file is read by the first pass of the next run: a run whose writing of it fails
// (or that is killed meanwhile) leaves the old one whole, and the failure names it.
TEST_F(RestloopFileFaults, AResidueFileThatFailsToBeWrittenLeavesTheOldOneWhole) {
  const fs::path dir(scratch_.make_dir("residue"));
  const auto r = testkit::run_failing_call(subject(), dir, "write", "residu.tmp");
  ASSERT_TRUE(r) << "no write of residu.tmp";
  EXPECT_EQ(r->code, 1) << r->out << r->err;
  EXPECT_NE(r->err.find("residu.tmp"), std::string::npos) << r->err;
  EXPECT_TRUE(fs::exists(dir / "zone" / "erreur.tmp"));
  EXPECT_EQ(testkit::read_file(dir / "zone" / "residu.tmp"), curve_file({}));
}

}  // namespace
}  // namespace kvx::restloop
