// The I/O fault loop and the kill loop on restloop: in border mode on the sample zone of
// examples/restloop (edgematch has written the border files from the passes, and restloop builds
// one pass of curves from them over an empty tile grid), and in nibbling mode over a grid with
// tiles for two passes. Every file call of restloop failed in turn (EIO, then ENOSPC) and the
// process killed at each of its writes in turn; see testkit/fault_loop.h for what every run is
// held to.
#include "testkit/fault_loop.h"

#include <gtest/gtest.h>

#include <filesystem>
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

// Nibbling instead of border files: the same grid with sections in cell 2 (x from 10 to 20),
// X family along x = 13..17 and Y family along y = 3, 4, 6, 7, points 1 apart, which the zone
// of radius 1 around the previous curve (y = 5, x 12..18) cuts; `passes` passes.
void tile_zone(const fs::path& z, int passes) {
  std::vector<std::vector<Point3>> along_y, along_x;
  for (int x = 13; x <= 17; ++x) {
    std::vector<Point3> run;
    for (int y = 1; y <= 9; ++y) run.push_back({float(x), float(y), 0.0f});
    along_y.push_back(run);
  }
  for (int y : {3, 4, 6, 7}) {
    std::vector<Point3> run;
    for (int x = 11; x <= 19; ++x) run.push_back({float(x), float(y), 0.0f});
    along_x.push_back(run);
  }
  const testing::FamilyFiles fx = testing::family_files({{2, 1, along_y}});
  const testing::FamilyFiles fy = testing::family_files({{2, 1, along_x}});
  for (const auto& [f, files] : {std::pair{"x", fx}, std::pair{"y", fy}}) {
    put(z, std::string("rec") + f + ".res", files.rec);
    put(z, std::string("base") + f + ".res", files.base);
    put(z, std::string("bcar") + f + ".rec", files.bcar);
    put(z, std::string("carreau") + f + ".rec", files.carreau);
  }
  put(z, "opt01", " 1.0\r\n");
  put(z, "decoupe.dat", " 2.5 4\n");
  put(z, "matrice.dat", " 0.0 0.0 4 1 1 1\n");
  put(z, "surf", " 0.5 1.0 0.1\n");
  put(z, "nb_c.tmp", " " + std::to_string(passes + 1) + "\n");
  put(z, "c0", curve_file({{12, 5, 0}, {18, 5, 0}, kMarker}, 0.0f));
  put(z, "residu.tmp", curve_file({}));
}

// "border": the sample zone; "tiles": the tile zone over two passes.
testkit::FaultSubject subject(const std::string& mode = "border") {
  testkit::FaultSubject s;
  s.program = KVX_BIN_DIR "/restloop";
  if (mode == "border") {
    s.make_zone = border_zone;
  } else {
    s.make_zone = [](const fs::path& z) { tile_zone(z, 2); };
  }
  s.outputs = {"c1", "indice.dat", "residu.tmp"};
  if (mode != "border") s.outputs.push_back("c2");
  s.replaced_outputs = {"c1", "indice.dat"};
  s.prepared_again_after_kill = {"residu.tmp"};
  s.work_zone = true;
  return s;
}

class RestloopFaultLoop : public testkit::ScratchDirTest,
                          public ::testing::WithParamInterface<const char*> {};

TEST_P(RestloopFaultLoop, EveryFailedFileCallIsReportedAndNamesItsFile) {
  for (const char* e : {"EIO", "ENOSPC"}) {
    testkit::expect_clean(
        std::string("restloop ") + GetParam() + " " + e,
        testkit::run_fault_loop(subject(GetParam()), fs::path(scratch_.make_dir(e)), e));
  }
}

TEST_P(RestloopFaultLoop, AKillAtAnyWriteLeavesAZoneTheRerunFinishes) {
  testkit::expect_clean(
      std::string("restloop ") + GetParam() + " kill",
      testkit::run_kill_loop(subject(GetParam()), fs::path(scratch_.make_dir("k"))));
}

INSTANTIATE_TEST_SUITE_P(Modes, RestloopFaultLoop, ::testing::Values("border", "tiles"));

class RestloopFileFaults : public testkit::ScratchDirTest {
 protected:
  static testkit::ProgramRun run_restloop(const fs::path& zone, std::vector<std::string> args) {
    return testkit::run_program(
        {.program = KVX_BIN_DIR "/restloop",
         .args = std::move(args),
         .environment = std::vector<std::string>{"KVXTMPDIR=" + zone.string()}});
  }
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

// The residue file is read by the next pass: a run whose writing of it fails (or that is killed
// meanwhile) leaves the old one whole, and the failure names it.
TEST_F(RestloopFileFaults, AResidueFileThatFailsToBeWrittenLeavesTheOldOneWhole) {
  const fs::path dir(scratch_.make_dir("residue"));
  const auto r = testkit::run_failing_call(subject(), dir, "write", "residu.tmp");
  ASSERT_TRUE(r) << "no write of residu.tmp";
  EXPECT_EQ(r->code, 1) << r->out << r->err;
  EXPECT_NE(r->err.find("residu.tmp"), std::string::npos) << r->err;
  EXPECT_TRUE(fs::exists(dir / "zone" / "erreur.tmp"));
  EXPECT_EQ(testkit::read_file(dir / "zone" / "residu.tmp"), curve_file({}));
}

// Each pass leaves its residue in residu.tmp for the next: a run that fails in its second pass
// leaves the first pass's residue beside the first pass's curves, and a restart from the second
// pass (its pass counter as the argument) then ends as the uninterrupted run does.
TEST_F(RestloopFileFaults, AFailureInTheSecondPassLeavesWhatARestartFromThatPassNeeds) {
  const fs::path one(scratch_.make_dir("one-pass"));
  tile_zone(one, 1);
  ASSERT_EQ(run_restloop(one, {}).code, 0);
  const fs::path two(scratch_.make_dir("two-passes"));
  tile_zone(two, 2);
  ASSERT_EQ(run_restloop(two, {}).code, 0);
  ASSERT_NE(testkit::read_file(one / "residu.tmp"), testkit::read_file(two / "residu.tmp"));

  const fs::path dir(scratch_.make_dir("failed"));
  const auto r = testkit::run_failing_call(subject("tiles"), dir, "write", "c2");
  ASSERT_TRUE(r) << "no write of c2";
  const fs::path zone = dir / "zone";
  EXPECT_EQ(r->code, 1) << r->out << r->err;
  ASSERT_TRUE(fs::exists(zone / "erreur.tmp"));
  EXPECT_EQ(testkit::read_file(zone / "residu.tmp"), testkit::read_file(one / "residu.tmp"));
  EXPECT_EQ(testkit::read_file(zone / "c1"), testkit::read_file(two / "c1"));

  fs::remove(zone / "erreur.tmp");
  const testkit::ProgramRun again = run_restloop(zone, {"3"});
  EXPECT_EQ(again.code, 0) << again.out << again.err;
  EXPECT_FALSE(fs::exists(zone / "erreur.tmp"));
  for (const char* name : {"c2", "residu.tmp", "indice.dat"}) {
    EXPECT_EQ(testkit::read_file(zone / name), testkit::read_file(two / name)) << name;
  }
}

// A tile file that fails to open used to leave its handle free for the next file opened, whose
// records the reads of the tile then returned: a finished run on the wrong tiles. The first read
// of the file now stops the run naming it, with erreur.tmp left.
TEST_F(RestloopFileFaults, ATileFileThatFailsToOpenStopsTheRunNamingIt) {
  for (const std::string file : {"carreaux.rec", "recy.res"}) {
    const fs::path dir(scratch_.make_dir(file));
    const auto r = testkit::run_failing_call(subject("tiles"), dir, "open", file);
    ASSERT_TRUE(r) << "no open of " << file;
    EXPECT_NE(r->out.find("file " + file), std::string::npos) << r->out;
    EXPECT_TRUE(fs::exists(dir / "zone" / "erreur.tmp")) << file;
  }
}

}  // namespace
}  // namespace kvx::restloop
