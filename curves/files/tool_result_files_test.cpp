#include "curves/files/tool_result_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "curves/files/files_test_support.h"
#include "progsvc/numio/numeric_io.h"
#include "services/names/environment.h"

namespace kvx {
namespace {

namespace fs = std::filesystem;

class ResText : public testkit::FilesTest {
 protected:
  std::string read(const std::string& name) const { return scratch_.read(name); }
  void write(const std::string& name, const std::string& bytes) const {
    scratch_.write(name, bytes);
  }
};

TEST_F(ResText, LinesByteForByte) {
  write("outil.res", "old contents\n");
  crfres_tool(15, 0, 5, 2.5f);
  ecores(15, 1.5f, -2.0f, 0.25f, 3);       // three decimals, no 0 before .250
  ecores(15, 1.0f, 2.0f, 99999.0f, 9999);  // an end marker: two decimals
  ecores(15, -10000.0f, 0.0f, 0.0f, 0);    // exactly -10000: two decimals
  ecores(15, -9999.5f, 0.5f, -0.0625f, -12);
  numio::close(15);
  EXPECT_EQ(read("outil.res"),
            "      2.50         5\r\n"
            "     1.500    -2.000      .250     3\r\n"
            "      1.00      2.00  99999.00  9999\r\n"
            " -10000.00       .00       .00     0\r\n"
            " -9999.500      .500     -.063   -12\r\n");
}

// Two decimals as soon as z reaches 90000 or any coordinate is at or below -10000.
TEST_F(ResText, DecimalsChosenByTheCoordinates) {
  const struct {
    const char* what;
    float x, y, z;
    const char* line;
  } cases[] = {
      {"z at 90000", 1, 2, 90000.0f, "      1.00      2.00  90000.00     1\r\n"},
      {"z just below 90000", 1, 2, 89999.99f, "     1.000     2.000 89999.992     1\r\n"},
      {"y at -10000", 0, -10000.0f, 0, "       .00 -10000.00       .00     1\r\n"},
      {"z at -10000", 0, 0, -10000.0f, "       .00       .00 -10000.00     1\r\n"},
      {"x just above -10000", -9999.999f, 0, 0, " -9999.999      .000      .000     1\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(
        numio::open(18, {.file = (dir_ / "p.res").string(), .status = numio::FileStatus::unknown}),
        numio::kIoOk);
    numio::rewind(18);
    ecores(18, c.x, c.y, c.z, 1);
    numio::close(18);
    EXPECT_EQ(read("p.res"), c.line);
    fs::remove(dir_ / "p.res");
  }
}

TEST_F(ResText, ReadBack) {
  write("r.res", "      2.50         5\r\n     1.500    -2.000      .250     3\r\n1 2 3 4\n");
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
  read_res_line(16, x, y, z, c, end);
  EXPECT_EQ(end, 1);
  EXPECT_EQ(x, 1.0f) << "outputs unchanged after the last line";
  EXPECT_EQ(c, 4);
}

// Regression: the tool forms resolved the tool file name into an empty field, so
// open_res_text never found the file and crfres_tool stopped with the fatal message of a blank
// name. That stop ends the process with exit code 0, so the writing side runs in a child that
// must reach its own exit code.
TEST_F(ResText, ToolFormsUseTheToolFileName) {
  write("outil.res", "      2.50         5\r\n");
  std::int32_t code = 0;
  float value = 0;
  open_res_text(19, 0, code, value);
  EXPECT_EQ(code, 5);
  EXPECT_EQ(value, 2.5f);
  numio::close(19);
  EXPECT_EXIT(
      {
        crfres_tool(19, 0, 7, -1.25f);
        ecores(19, 1, 2, 3, 4);
        numio::close(19);
        std::_Exit(42);
      },
      ::testing::ExitedWithCode(42), "");
  EXPECT_EQ(read("outil.res"), "     -1.25         7\r\n     1.000     2.000     3.000     4\r\n");
}

TEST_F(ResText, MissingOrHeaderlessFile) {
  std::int32_t code = 0;
  float value = 0;
  open_res_text(17, 0, code, value);
  EXPECT_EQ(code, -1);
  EXPECT_EQ(value, -1.0f);
  EXPECT_FALSE(numio::is_open(17));
  write("e.res", "");
  code = 0;
  open_res_text_name(17, "$TMP/e.res", code, value);
  EXPECT_EQ(code, -1);
  EXPECT_EQ(value, -1.0f);
}

}  // namespace
}  // namespace kvx
