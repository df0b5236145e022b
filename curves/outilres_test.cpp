/*
 * Checks the result text files by writing them and comparing the bytes, then by reading prepared
 * files back. Each test gets its own temporary directory, reached through KVXTMPDIR, and starts
 * with numio and the environment state reset.
 */
#include "curves/outilres.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "progsvc/numio.h"
#include "services/environ.h"

namespace kvx {
namespace {

namespace fs = std::filesystem;

class ResText : public ::testing::Test {
 protected:
  void SetUp() override {
    numio::reset_numio_for_tests();
    // The process id and test name keep tests that run in parallel out of each other's directory.
    dir_ = fs::temp_directory_path() /
           ("kvx_outilres_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    setenv("KVXTMPDIR", dir_.c_str(), 1);
    // The reset follows the change of the variable, here and in TearDown, so that no earlier state
    // outlasts it.
    reset_environment_for_tests();
  }
  void TearDown() override {
    numio::reset_numio_for_tests();
    unsetenv("KVXTMPDIR");
    reset_environment_for_tests();
    fs::remove_all(dir_);
  }
  std::string read(const std::string& name) {
    // Binary mode keeps the \r\n line ends visible to the comparison.
    std::ifstream in((dir_ / name).string(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  fs::path dir_;
};

TEST_F(ResText, LinesByteForByte) {
  // The old line must be gone afterwards, as the expected text begins with the header.
  std::ofstream((dir_ / "outil.res").string()) << "old contents\n";
  crfres_tool(15, 0, 5, 2.5f);
  ecores(15, 1.5f, -2.0f, 0.25f, 3);       // three decimals, no 0 before .250
  ecores(15, 1.0f, 2.0f, 99999.0f, 9999);  // an end marker: two decimals
  ecores(15, -10000.0f, 0.0f, 0.0f, 0);    // exactly -10000: two decimals
  // -9999.5 lies just above -10000 and keeps three decimals; -0.0625 is written as -.063.
  ecores(15, -9999.5f, 0.5f, -0.0625f, -12);
  numio::close(15);
  EXPECT_EQ(read("outil.res"),
            "      2.50         5\r\n"
            "     1.500    -2.000      .250     3\r\n"
            "      1.00      2.00  99999.00  9999\r\n"
            " -10000.00       .00       .00     0\r\n"
            " -9999.500      .500     -.063   -12\r\n");
}

TEST_F(ResText, ReadBack) {
  // The last line is unaligned and ends in \n alone, so reading must not depend on columns or on
  // \r.
  std::ofstream((dir_ / "r.res").string(), std::ios::binary)
      << "      2.50         5\r\n     1.500    -2.000      .250     3\r\n1 2 3 4\n";
  std::int32_t code = 0;
  float value = 0;
  open_res_text_name(16, "$TMP/r.res", code, value);
  EXPECT_EQ(code, 5);
  EXPECT_EQ(value, 2.5f);
  float x = 0, y = 0, z = 0;
  std::int32_t c = 0;
  int end = -1;
  read_res_line(16, x, y, z, c, end);
  EXPECT_EQ(end, 0);
  EXPECT_EQ(y, -2.0f);
  EXPECT_EQ(c, 3);
  read_res_line(16, x, y, z, c, end);
  EXPECT_EQ(z, 3.0f);
  // Both data lines are used up, so this read sets end to 1 and leaves the values of 1 2 3 4 in
  // place.
  read_res_line(16, x, y, z, c, end);
  EXPECT_EQ(end, 1);
  EXPECT_EQ(x, 1.0f) << "outputs unchanged after the last line";
  EXPECT_EQ(c, 4);
}

TEST_F(ResText, MissingOrHeaderlessFile) {
  std::int32_t code = 0;
  float value = 0;
  // The directory is still empty, so there is no file to open: code and value become -1 and the
  // unit stays closed.
  open_res_text(17, 0, code, value);
  EXPECT_EQ(code, -1);
  EXPECT_EQ(value, -1.0f);
  EXPECT_FALSE(numio::is_open(17));
  // The temporary stream creates an empty file, which opens but has no header to read.
  std::ofstream((dir_ / "e.res").string());
  code = 0;
  open_res_text_name(17, "$TMP/e.res", code, value);
  EXPECT_EQ(code, -1);
  EXPECT_EQ(value, -1.0f);
}

}  // namespace
}  // namespace kvx
