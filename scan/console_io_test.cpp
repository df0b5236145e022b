#include "scan/console_io.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "services/base/decimal_text.h"

namespace {

// Feeds `answers` to the console through a pipe and collects what the prompts print.
class ConsoleTest : public ::testing::Test {
 protected:
  void feed(const std::string& answers) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], answers.data(), answers.size()), static_cast<ssize_t>(answers.size()));
    close(fds[1]);
    in_ = fdopen(fds[0], "r");
    out_ = std::tmpfile();
    ASSERT_NE(in_, nullptr);
    ASSERT_NE(out_, nullptr);
    scan::setConsoleStreams(in_, out_);
  }
  std::string printed() {
    std::fflush(out_);
    std::rewind(out_);
    std::string s;
    int c = 0;
    while ((c = std::getc(out_)) != EOF) s.push_back(static_cast<char>(c));
    return s;
  }
  void TearDown() override {
    scan::resetConsoleStreams();
    if (in_ != nullptr) std::fclose(in_);
    if (out_ != nullptr) std::fclose(out_);
  }
  std::FILE* in_ = nullptr;
  std::FILE* out_ = nullptr;
};

TEST_F(ConsoleTest, PromptsWithDefaultsTable) {
  enum Kind { kFloat, kInt, kChar, kString };
  struct Case {
    const char* what;
    Kind kind;
    std::string answers;  // what is typed, on a pipe
    std::string result;   // the answer, shown as text
    std::string prompts;  // everything printed
  };
  const std::vector<Case> cases = {
      {"float: empty reply gives the default", kFloat, "\n", "2.500", "*** Step [2.500] : "},
      {"float: end of input gives the default", kFloat, "", "2.500", "*** Step [2.500] : "},
      {"float: a number", kFloat, "  -1.25\n", "-1.250", "*** Step [2.500] : "},
      {"float: letters ask again", kFloat, "abc\n7\n", "7.000",
       "*** Step [2.500] : *** Step [2.500] : "},
      {"float: CR LF reply", kFloat, "3.5\r\n", "3.500", "*** Step [2.500] : "},
      {"int: empty reply gives the default", kInt, "\n", "12", "*** Count [12] : "},
      {"int: letters ask again, then digits with letters", kInt, "xy\n42abc\n", "42",
       "*** Count [12] : *** Count [12] : "},
      {"int: blanks ask again, then the input ends", kInt, "   \n", "12",
       "*** Count [12] : *** Count [12] : "},
      {"char: empty reply gives the default", kChar, "\n", "y", "*** Go [y] : "},
      {"char: blanks give a blank", kChar, "   \n", " ", "*** Go [y] : "},
      {"char: first character", kChar, "no\n", "n", "*** Go [y] : "},
      {"string: empty reply gives the default", kString, "\n", "stem12.dmp",
       "*** Input filename [stem12.dmp] : "},
      {"string: the reply as typed", kString, " my file.dmp \n", " my file.dmp ",
       "*** Input filename [stem12.dmp] : "},
      {"string: a reply longer than 119 characters is kept whole", kString,
       std::string(300, 'a') + "\n", std::string(300, 'a'), "*** Input filename [stem12.dmp] : "},
  };
  for (const Case& c : cases) {
    feed(c.answers);
    std::string got;
    switch (c.kind) {
      case kFloat:
        got = kvx::fixed_field(scan::askFloat("Step", 2.5f), 0, 3);
        break;
      case kInt:
        got = std::to_string(scan::askInt("Count", 12));
        break;
      case kChar:
        got = std::string(1, scan::askChar("Go", 'y'));
        break;
      case kString:
        got = scan::askString("Input filename", "stem12.dmp");
        break;
    }
    EXPECT_EQ(got, c.result) << c.what;
    EXPECT_EQ(printed(), c.prompts) << c.what;
    TearDown();
    in_ = out_ = nullptr;
  }
}

TEST_F(ConsoleTest, TwoQuestionsReadTwoLinesOfOnePipe) {
  feed("a.dmp\n\n");
  EXPECT_EQ(scan::askString("Input filename", "stem12.dmp"), "a.dmp");
  EXPECT_EQ(scan::askString("output filename", "stem12.res"), "stem12.res");
}

TEST(FormatInt, RightAligned) { EXPECT_EQ(scan::formatInt(-1003, 6), " -1003"); }

TEST(PointRecordLines, BytesAsWritten) {
  EXPECT_EQ(scan::pointRecordHeader(), "         0         0         0     0\r\n");
  EXPECT_EQ(scan::separatorLine(), " 99999.000 99999.000 99999.000  9999\r\n");
  EXPECT_EQ(scan::pointRecordLine(1.5, -2.0625, 300.0, -1003),
            "     1.500    -2.063   300.000 -1003\r\n");
}

TEST(ScanNumbers, FloatAsScanfReadsIt) {
  struct Case {
    const char* text;
    bool ok;
    float value;
    std::size_t consumed;
  };
  const Case cases[] = {
      {"  1.5 2", true, 1.5f, 5}, {"+2", true, 2.0f, 2},     {"-.5x", true, -0.5f, 3},
      {"3.", true, 3.0f, 2},      {"1e3", true, 1000.0f, 3}, {"1e", true, 1.0f, 1},
      {"2E-1,", true, 0.2f, 4},   {"abc", false, 0, 0},      {".", false, 0, 0},
      {"", false, 0, 0},          {"  -", false, 0, 0},      {"1e50", true, INFINITY, 4},
  };
  for (const Case& c : cases) {
    const std::string s = c.text;
    const char* p = s.data();
    float v = -7;
    EXPECT_EQ(scan::scanFloat(p, s.data() + s.size(), v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
      EXPECT_EQ(static_cast<std::size_t>(p - s.data()), c.consumed) << c.text;
    } else {
      EXPECT_EQ(p, s.data()) << c.text;
    }
  }
  const std::string nan = "nan";
  const char* p = nan.data();
  float v = 0;
  ASSERT_TRUE(scan::scanFloat(p, nan.data() + 3, v));
  EXPECT_TRUE(std::isnan(v));
}

TEST(ScanNumbers, FloatBeyondTheRangeOfADoubleIsAnInfinityOrAZero) {
  // Such a text was read as 0 whatever its size: "1e400" gave 0, not an infinity.
  const std::string zeros(400, '0');
  struct Case {
    std::string text;
    float value;
  };
  const Case cases[] = {
      {"1e400", INFINITY},
      {"-1e400", -INFINITY},
      {"680e919087794", INFINITY},
      {"0.5e310", INFINITY},
      {"1" + zeros, INFINITY},
      {"1e-400", 0.0f},
      {"-1e-400", -0.0f},
      {"0." + zeros + "1", 0.0f},
      {"1" + zeros + "e-800", 0.0f},
      {"0.00001e-99999999999999999999", 0.0f},
  };
  for (const Case& c : cases) {
    const char* p = c.text.data();
    float v = -7;
    ASSERT_TRUE(scan::scanFloat(p, c.text.data() + c.text.size(), v)) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
    EXPECT_EQ(std::signbit(v), std::signbit(c.value)) << c.text;
    EXPECT_EQ(p, c.text.data() + c.text.size()) << c.text;
  }
}

TEST(ScanNumbers, IntAsScanfReadsIt) {
  struct Case {
    const char* text;
    bool ok;
    int value;
  };
  const Case cases[] = {{" 42abc", true, 42},    {"-1003", true, -1003}, {"+7", true, 7},
                        {"x1", false, 0},        {"-", false, 0},        {"99999999999", false, 0},
                        {"9999.000", true, 9999}};
  for (const Case& c : cases) {
    const std::string s = c.text;
    const char* p = s.data();
    int v = -7;
    EXPECT_EQ(scan::scanInt(p, s.data() + s.size(), v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

TEST(ReadLine, LongLinesAreReadWhole) {
  // A line of 500 characters is one line, never two (the old reader cut at 119 bytes).
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  const std::string longLine(500, 'x');
  std::fputs((longLine + "\r\nshort\nlast").c_str(), f);
  std::rewind(f);
  std::string line;
  bool ended = false;
  ASSERT_TRUE(scan::readLine(f, line, &ended));
  EXPECT_EQ(line, longLine);
  EXPECT_TRUE(ended);
  ASSERT_TRUE(scan::readLine(f, line, &ended));
  EXPECT_EQ(line, "short");
  ASSERT_TRUE(scan::readLine(f, line, &ended));
  EXPECT_EQ(line, "last");
  EXPECT_FALSE(ended);
  EXPECT_FALSE(scan::readLine(f, line));
  std::fclose(f);
}

TEST(OpenOrExit, MissingFileEndsWithMessageAndMinusOne) {
  EXPECT_EXIT(
      {
        scan::setConsoleStreams(nullptr, stderr);
        scan::openOrExit("/nonexistent/dir/x.opt", "r");
      },
      ::testing::ExitedWithCode(255),
      "\a\\*\\*\\* ERROR : cannot open file /nonexistent/dir/x.opt");
}

}  // namespace
