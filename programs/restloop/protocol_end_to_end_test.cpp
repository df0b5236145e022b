// restloop run as a program with erreur.tmp left over by a failed program: the first phase of
// the first pass refuses to run once the tile files, the grid and the run parameters are read.
// It names the stored program after " - " (the stored line keeps the blank it was written with)
// and stops with exit code 0, leaving erreur.tmp as it was and writing no curve, residue or
// pass index.
#include <gtest/gtest.h>

#include <string>

#include "programs/restloop/restloop_run_test_support.h"

namespace kvx::restloop {
namespace {

using testing::curve_file;

class LeftOverError : public testing::RestloopZone {};

TEST_F(LeftOverError, RefusesToRunAndLeavesItUntouched) {
  tiles({}, {});
  put("decoupe.dat", " 2.5 4\n");
  put("matrice.dat", " 0.0 0.0 4 1 0 0\n");
  put("opt01", " 1.0\n");
  put("c0", curve_file({{12, 5, 0}, {18, 5, 0}, testing::kMarker}, 0.0f));
  put("residu.tmp", curve_file({}));
  const std::string left = " @(#)edgematch\t1.9  2/27/96 KARVEX VERSION \"\r\n";
  put("erreur.tmp", left);
  const testkit::ProgramRun r = run();
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "INIT \n"
            "SEG MIN:    0.000000E+00\n"
            " A previous error has been detected. Previous program was:\n"
            " -  @(#)edgematch\t1.9  2/27/96 KARVEX VERSION \"\n"
            "Stop - Program terminated.\n");
  EXPECT_EQ(get("erreur.tmp"), left);
  EXPECT_FALSE(exists("c1"));
  EXPECT_FALSE(exists("kvxerror.prg"));
  EXPECT_FALSE(exists("indice.dat"));
  EXPECT_EQ(get("residu.tmp"), curve_file({}));
}

}  // namespace
}  // namespace kvx::restloop
