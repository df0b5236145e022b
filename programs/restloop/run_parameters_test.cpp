// Run parameters: defaults, the radius split, the paths, and the files that stop the run.
#include "programs/restloop/run_parameters.h"

#include <gtest/gtest.h>

#include "programs/restloop/restloop_test_support.h"

namespace kvx::restloop {
namespace {

class RunParams : public testing::RestloopTest {
 protected:
  // Reads the parameters and returns the console text written meanwhile.
  std::string read_with_console(RunParameters& p) {
    ::testing::internal::CaptureStdout();
    p = read_run_parameters();
    numio::reset_numio_for_tests();
    return ::testing::internal::GetCapturedStdout();
  }
};

TEST_F(RunParams, NoFileGivesTheDefaults) {
  RunParameters p;
  const std::string console = read_with_console(p);
  EXPECT_EQ(p.max_passes, 1000000);
  EXPECT_EQ(p.spacing, 0.0f);
  EXPECT_EQ(p.radius, 0.0f);
  EXPECT_EQ(p.sec_max, 100);
  EXPECT_FALSE(p.debug || p.border_files || p.smoothing || p.kvxnbc);
  EXPECT_EQ(p.xmin, -99999.0f);
  EXPECT_EQ(p.ymax, 99999.0f);
  EXPECT_EQ(p.curve_found, 1);
  EXPECT_NE(console.find("SEG MIN:"), std::string::npos) << console;
  EXPECT_NE(console.find("0.0"), std::string::npos) << console;
  EXPECT_EQ(p.residue, scratch_.root() + "/residu.tmp");
  EXPECT_EQ(p.bordy2, scratch_.root() + "/bordy2");
}

struct SplitCase {
  const char* limpas;  // nullptr: no file
  bool with_nb_c;
  float radius;
};

TEST_F(RunParams, RadiusSplitTable) {
  const SplitCase cases[] = {
      {" 1.0\n", true, 2.0f / 3.0f},   // INT(2) + 1 = 3
      {" 3.0\n", true, 2.0f},          // not above the limit
      {" 2.0\n", true, 2.0f},          // equal to the limit: not split
      {" 1.0\n", false, 2.0f / 3.0f},  // without nb_c.tmp the split still applies
      {nullptr, true, 2.0f},
  };
  for (const SplitCase& c : cases) {
    std::filesystem::remove(path("limpas.tmp"));
    std::filesystem::remove(path("nb_c.tmp"));
    write("surf", " 0.5 2.0 0.1\n");
    if (c.limpas != nullptr) write("limpas.tmp", c.limpas);
    if (c.with_nb_c) write("nb_c.tmp", " 7\n");
    RunParameters p;
    read_with_console(p);
    EXPECT_FLOAT_EQ(p.radius, c.radius) << (c.limpas ? c.limpas : "none");
    EXPECT_FLOAT_EQ(p.radius_sq, c.radius * c.radius);
    EXPECT_FLOAT_EQ(p.short_segment_limit, 0.08f * c.radius);
    EXPECT_EQ(p.max_passes, c.with_nb_c ? 7 : 1000000);
  }
}

TEST_F(RunParams, ConsoleShowsTheShortSegmentLength) {
  write("surf", " 0.5 2.0 0.1\n");
  RunParameters p;
  const std::string console = read_with_console(p);
  EXPECT_FLOAT_EQ(p.short_segment_limit, 0.16f);
  EXPECT_NE(console.find("SEG MIN: "), std::string::npos);
  EXPECT_NE(console.find("SEG MIN:    4.000000E-01"), std::string::npos) << console;
}

TEST_F(RunParams, EveryFileIsRead) {
  write("opt01", " 0.5\n");
  write("sec_max.dat", " 40\n");
  write("dmax.dat", " 0.25 3\n");
  write("fenetre", " 1.0\n 2.0\n 3.0\n 4.0\n");
  for (const char* flag : {"dbug.dat", "bord.tmp", "lissage.tmp", "kvxnbc.tmp"}) write(flag, "");
  RunParameters p;
  read_with_console(p);
  EXPECT_EQ(p.spacing, 0.5f);
  EXPECT_EQ(p.sec_max, 40);
  EXPECT_EQ(p.reduction_tolerance, 0.25f);
  EXPECT_EQ(p.reduction_count, 3);
  EXPECT_EQ(p.xmin, 1.0f);
  EXPECT_EQ(p.xmax, 2.0f);
  EXPECT_EQ(p.ymin, 3.0f);
  EXPECT_EQ(p.ymax, 4.0f);
  EXPECT_TRUE(p.debug && p.border_files && p.smoothing && p.kvxnbc);
}

// With nb_c.tmp and limpas.tmp present and surf missing, the first read of surf used to run on a
// unit that did not open; the read is skipped and the defaults stay.
TEST_F(RunParams, MissingSurfWithStepLimitIsNotReadFromAClosedUnit) {
  write("nb_c.tmp", " 3\n");
  write("limpas.tmp", " 1.0\n");
  RunParameters p;
  read_with_console(p);
  EXPECT_EQ(p.radius, 0.0f);
  EXPECT_EQ(p.max_passes, 3);
}

TEST_F(RunParams, MalformedFilesStopWithTheRuntimeError) {
  const std::pair<const char*, const char*> cases[] = {
      {"fenetre", " 1.0 2.0 3.0 4.0\n"},  // four values on one line run out of lines
      {"dmax.dat", " 0.5\n"},             // the integer is missing
      {"nb_c.tmp", ""},                   // empty
      {"surf", " abc\n"},                 // not a number
      {"sec_max.dat", "\x01\x02\xff"},    // random bytes
  };
  for (const auto& [name, bytes] : cases) {
    std::filesystem::remove_all(scratch_.root());
    std::filesystem::create_directories(scratch_.root());
    write(name, bytes);
    EXPECT_EXIT(read_run_parameters(), ::testing::ExitedWithCode(1), "") << name;
  }
}

}  // namespace
}  // namespace kvx::restloop
