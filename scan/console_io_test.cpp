/*
 * Checks the console prompts, number and record formatting, line reading and program stops against
 * exact text. The fixture puts replies on a pipe and catches the prompts in a temporary file, so a
 * prompt test calls feed, then asks, and may then compare what was printed. The console streams
 * and the exit hook are shared by the whole process, so tests that change them in-process put them
 * back. Tests that really end the program run inside EXPECT_EXIT, which keeps the exit in a child
 * process.
 */
#include "scan/console_io.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "services/base/decimal_text.h"

namespace {

// Feeds `answers` to the console through a pipe and collects what the prompts print.
class ConsoleTest : public ::testing::Test {
 protected:
  // Nothing reads the pipe while this writes, so the replies must fit in its buffer; the longest
  // here is 301 bytes.
  void feed(const std::string& answers) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], answers.data(), answers.size()), static_cast<ssize_t>(answers.size()));
    // With the write end closed, a prompt that runs out of replies sees the end of the input
    // instead of waiting.
    close(fds[1]);
    in_ = fdopen(fds[0], "r");
    out_ = std::tmpfile();
    ASSERT_NE(in_, nullptr);
    ASSERT_NE(out_, nullptr);
    scan::setConsoleStreams(in_, out_);
  }
  // Reads the capture from its start and leaves the position at its end, so it is called once the
  // prompts are done.
  std::string printed() {
    std::fflush(out_);
    std::rewind(out_);
    std::string s;
    int c = 0;
    while ((c = std::getc(out_)) != EOF) s.push_back(static_cast<char>(c));
    return s;
  }
  // The console is pointed away from the two streams before they are closed, so it never holds a
  // closed one.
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
  // A prompt appears twice where the first reply does not parse. With "   \n" askInt rejects the
  // blanks, asks again, meets the end of the input and returns 12, while askChar accepts the first
  // blank.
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
    // The fixture's TearDown runs once more after the loop; null pointers keep it from closing the
    // last case's streams twice.
    in_ = out_ = nullptr;
  }
}

// The first question must consume only "a.dmp\n", leaving the empty line to select the second
// default.
TEST_F(ConsoleTest, TwoQuestionsReadTwoLinesOfOnePipe) {
  feed("a.dmp\n\n");
  EXPECT_EQ(scan::askString("Input filename", "stem12.dmp"), "a.dmp");
  EXPECT_EQ(scan::askString("output filename", "stem12.res"), "stem12.res");
}

TEST(FormatInt, RightAligned) { EXPECT_EQ(scan::formatInt(-1003, 6), " -1003"); }

// -2.0625 is exact in binary, so it is a true tie at three decimals; the expected -2.063 pins
// rounding away from zero.
TEST(PointRecordLines, BytesAsWritten) {
  EXPECT_EQ(scan::pointRecordHeader(), "         0         0         0     0\r\n");
  EXPECT_EQ(scan::separatorLine(), " 99999.000 99999.000 99999.000  9999\r\n");
  EXPECT_EQ(scan::pointRecordLine(1.5, -2.0625, 300.0, -1003),
            "     1.500    -2.063   300.000 -1003\r\n");
}

TEST(ReadLine, LongLinesAreReadWhole) {
  // A line of 500 characters is one line, never two (the old reader cut at 119 bytes).
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  const std::string longLine(500, 'x');
  // Three endings in turn: CR LF, LF, and none, which alone must report ended as false.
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

// EXPECT_EXIT matches its pattern against standard error, so the console output is sent there.
// Exit code -1 is seen as 255 because only the low eight bits survive.
TEST(OpenOrExit, MissingFileEndsWithMessageAndMinusOne) {
  EXPECT_EXIT(
      {
        scan::setConsoleStreams(nullptr, stderr);
        scan::openOrExit("/nonexistent/dir/x.opt", "r");
      },
      ::testing::ExitedWithCode(255),
      "\a\\*\\*\\* ERROR : cannot open file /nonexistent/dir/x.opt");
}

// An embedder's hook gets the stop's code once the message is out, and can take control back by
// throwing; a hook that returns does not keep the process alive, and without a hook the exit
// is as before.
struct StopSeen {
  int code;
};
void throwStop(int code) { throw StopSeen{code}; }
void returnFromStop(int) {}

TEST(ExitHook, AThrowingHookGetsTheCodeAndControlBack) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(scan::setExitHook(throwStop), nullptr);
  try {
    scan::failWith(out, "\a*** ERROR : stop\n");
    ADD_FAILURE() << "failWith returned";
  } catch (const StopSeen& stop) {
    EXPECT_EQ(stop.code, -1);
  }
  // Removing the hook also proves it was still installed, and later tests get the plain exit back.
  EXPECT_EQ(scan::setExitHook(nullptr), throwStop);
  // The stream was just written, and it must be repositioned before it can be read.
  std::rewind(out);
  char text[32] = {};
  // The message is 18 bytes, bell and line end included; reading at most 31 into the zeroed array
  // keeps a terminator for the string comparison.
  EXPECT_EQ(std::fread(text, 1, sizeof text - 1, out), 18u);
  EXPECT_STREQ(text, "\a*** ERROR : stop\n");
  std::fclose(out);
}

// The hook is installed inside the child's statement, so this process keeps none.
TEST(ExitHook, AReturningHookOrNoneStillEndsTheProcess) {
  EXPECT_EXIT(
      {
        scan::setExitHook(returnFromStop);
        scan::exitProgram(3);
      },
      ::testing::ExitedWithCode(3), "");
  EXPECT_EXIT(scan::exitProgram(0), ::testing::ExitedWithCode(0), "");
}

}  // namespace
