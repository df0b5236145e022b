/*
 * Runs the text statements against small files, strings and the console, and compares exact bytes,
 * item values and return codes. A typical test puts a file in place, opens it on a unit, runs its
 * statements and closes the unit before it looks at the file's bytes. Rule tables run in one loop,
 * where the text in what names the row that failed. Statements given Check::status hand their code
 * back to the test; those without it use the default Check::stop, under which an error ends the
 * process.
 */
#include <gtest/gtest.h>

#include <array>

#include "progsvc/numio/numio_test_support.h"
#include "progsvc/numio/text_records.h"

namespace kvx::numio {
namespace {

using testkit::read_file;

class TextUnits : public testkit::NumioTest {
 protected:
  void put(const std::string& file, const std::string& content) {
    testkit::write_file(path(file), content);
  }
  // Check::status turns a failed open into a code that the caller's ASSERT_EQ can show, where the
  // default would end the test program.
  int open_text(int unit, const std::string& file, FileStatus status = FileStatus::unknown) {
    return open(unit, {path(file), status}, Check::status);
  }
};

TEST_F(TextUnits, LinesEndWithCrLf) {
  ASSERT_EQ(open_text(17, "t"), kIoOk);
  ASSERT_EQ(write_line(17, Format().f(0.5, 10, 3).i(7, 6)), kIoOk);
  ASSERT_EQ(write_list(17, {std::int32_t{2}, std::int32_t{57}, std::int32_t{3}, std::int32_t{0}}),
            kIoOk);
  ASSERT_EQ(write_list(17, {1.5f, "abc"}), kIoOk);
  ASSERT_EQ(write_line(17, ""), kIoOk);
  ASSERT_EQ(close(17), kIoOk);
  // In the list records each integer takes 12 characters: the record's blank or the separating
  // blank, then 11 columns. 1.5 takes the record's blank and 15 columns, and the text after it
  // gets no blank of its own.
  EXPECT_EQ(read_file(path("t")),
            "      .500     7\r\n"
            "           2          57           3           0\r\n"
            "        1.500000abc\r\n"
            "\r\n");
}

TEST_F(TextUnits, ReadLinesAcceptLfCrLfAndALastLineWithoutLf) {
  // The lines end in CR LF, LF, LF alone (an empty line) and nothing at all.
  put("in", "one\r\ntwo\n\nthree");
  ASSERT_EQ(open_text(10, "in", FileStatus::old), kIoOk);
  std::string line;
  std::vector<std::string> got;
  while (read_line(10, line, Check::status) == kIoOk) got.push_back(line);
  EXPECT_EQ(got, (std::vector<std::string>{"one", "two", "", "three"}));
  // The loop has already met the end of file once; reading again must give the same answer.
  EXPECT_EQ(read_line(10, line, Check::status), kIoEof);
}

// Reading to the end, stepping back once and writing appends after the last line.
TEST_F(TextUnits, AppendAfterTheLastLine) {
  put("log", " a\r\n b\r\n c\r\n");
  ASSERT_EQ(open_text(10, "log", FileStatus::old), kIoOk);
  std::string line;
  while (read_line(10, line, Check::status) == kIoOk) {
  }
  // The last read hit the end of file, so this steps back over that and not over " c". The write
  // then starts at the end and cuts nothing off.
  ASSERT_EQ(backspace(10), kIoOk);
  ASSERT_EQ(write_line(10, " d"), kIoOk);
  ASSERT_EQ(close(10), kIoOk);
  EXPECT_EQ(read_file(path("log")), " a\r\n b\r\n c\r\n d\r\n");
}

// Regression: after a last line without its line end, the appended record was glued to that
// line (" b d" read back as one line).
TEST_F(TextUnits, AppendAfterALastLineWithoutLineEndStartsANewLine) {
  struct Case {
    const char* what;
    std::string file;
    bool backspace;  // step back over the end of file before writing
    std::string expected;
  };
  // In the first row the file ends in 'b', so CR LF is added before " d". In the last row it
  // already ends in LF, so nothing is added and the old LF is not turned into CR LF.
  const std::vector<Case> cases = {
      {"CR LF before", " a\r\n b", true, " a\r\n b\r\n d\r\n"},
      {"LF before", " a\n b", true, " a\n b\r\n d\r\n"},
      {"no backspace", " b", false, " b\r\n d\r\n"},
      {"one line ended by LF", " b\n", true, " b\n d\r\n"},
  };
  for (const Case& c : cases) {
    put("log", c.file);
    ASSERT_EQ(open_text(10, "log", FileStatus::old), kIoOk);
    std::string line;
    while (read_line(10, line, Check::status) == kIoOk) {
    }
    if (c.backspace) {
      ASSERT_EQ(backspace(10), kIoOk);
    }
    ASSERT_EQ(write_line(10, " d"), kIoOk);
    // Reading back through the same unit shows that " d" is a line of its own; the bytes are
    // compared after the close.
    ASSERT_EQ(rewind(10), kIoOk);
    std::vector<std::string> lines;
    while (read_line(10, line, Check::status) == kIoOk) lines.push_back(line);
    ASSERT_EQ(close(10), kIoOk);
    EXPECT_EQ(read_file(path("log")), c.expected) << c.what;
    EXPECT_EQ(lines.back(), " d") << c.what;
  }
}

TEST_F(TextUnits, WriteAfterReadTruncatesAndBackspaceRereads) {
  put("f", "1\r\n2\r\n3\r\n");
  ASSERT_EQ(open_text(10, "f", FileStatus::old), kIoOk);
  std::string line;
  ASSERT_EQ(read_line(10, line), kIoOk);
  ASSERT_EQ(read_line(10, line), kIoOk);
  ASSERT_EQ(backspace(10), kIoOk);
  ASSERT_EQ(read_line(10, line), kIoOk);
  EXPECT_EQ(line, "2");
  // Two reads, a step back and a reread leave the position at 6, behind "2\r\n". The write cuts
  // off "3\r\n" there, and since the byte before is LF, "x" follows directly.
  ASSERT_EQ(write_line(10, "x"), kIoOk);
  ASSERT_EQ(rewind(10), kIoOk);
  ASSERT_EQ(read_line(10, line), kIoOk);
  EXPECT_EQ(line, "1");
  ASSERT_EQ(close(10), kIoOk);
  EXPECT_EQ(read_file(path("f")), "1\r\n2\r\nx\r\n");
}

TEST_F(TextUnits, ListInputRules) {
  struct Case {
    const char* what;
    std::string file;
    std::array<std::int32_t, 4> expected;  // items start as -1
    int status;
  };
  // A -1 left in expected marks an item that was never stored. In "1,,3,," the second and fourth
  // items are null, while in "1\n,2 3 4" the comma only ends the 1 from the line before. On an
  // error or end of file, the items already read keep their new values.
  const std::vector<Case> cases = {
      {"blanks, tab and comma", "1 2\t3,4\r\n", {1, 2, 3, 4}, kIoOk},
      {"values across lines", "1\n2\n\n3 4\n", {1, 2, 3, 4}, kIoOk},
      {"slash keeps the rest", "5 6 / 7\n8\n", {5, 6, -1, -1}, kIoOk},
      {"null values", "1,,3,,\n", {1, -1, 3, -1}, kIoOk},
      {"comma after a line end is a separator", "1\n,2 3 4\n", {1, 2, 3, 4}, kIoOk},
      {"repeat counts", "2*7 2*\n", {7, 7, -1, -1}, kIoOk},
      {"end of file before the items", "1 2\n", {1, 2, -1, -1}, kIoEof},
      {"empty file", "", {-1, -1, -1, -1}, kIoEof},
      {"byte 26 ends the file", "1 \x1a\n", {1, -1, -1, -1}, kIoEof},
      {"a real for an integer", "1 2.5\n", {1, -1, -1, -1}, kErrBadValue},
      {"a word for an integer", "x\n", {-1, -1, -1, -1}, kErrBadValue},
      {"sign", "+1 -2 3 4\n", {1, -2, 3, 4}, kIoOk},
  };
  for (const Case& c : cases) {
    put("l", c.file);
    ASSERT_EQ(open_text(10, "l", FileStatus::old), kIoOk);
    std::array<std::int32_t, 4> v = {-1, -1, -1, -1};
    // The span stands for four integer items of one statement, so a row may draw on several lines.
    EXPECT_EQ(read_list(10, {std::span<std::int32_t>(v)}, Check::status), c.status) << c.what;
    EXPECT_EQ(v, c.expected) << c.what;
    ASSERT_EQ(close(10), kIoOk);
  }
}

TEST_F(TextUnits, EachListReadStartsANewLine) {
  put("p", "1 2 3\n4 5\n");
  ASSERT_EQ(open_text(10, "p", FileStatus::old), kIoOk);
  std::int32_t a = 0, b = 0;
  // Takes only the 1; the 2 and 3 left on that line are skipped when the next statement starts on
  // the second line.
  ASSERT_EQ(read_list(10, {a}), kIoOk);
  ASSERT_EQ(read_list(10, {b}), kIoOk);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 4);
  EXPECT_EQ(read_list(10, {}, Check::status), kIoEof);  // no line left to skip
}

TEST_F(TextUnits, ListInputRealsAndTexts) {
  put("r", " 2.5 -1.E2 .5 3 1.5D-3 1e38\r\n'it''s' \"a b\" plain 2*'x'\r\n");
  ASSERT_EQ(open_text(10, "r", FileStatus::old), kIoOk);
  std::array<float, 5> r{};
  double d = 0;
  ASSERT_EQ(read_list(10, {std::span<float>(r), d}), kIoOk);
  EXPECT_EQ(r, (std::array<float, 5>{2.5f, -100.0f, 0.5f, 3.0f, 1.5e-3f}));
  // Holds only if the text is parsed as a double: 1e38 rounded to float and widened again would be
  // a different number.
  EXPECT_EQ(d, 1e38);
  std::string s1, s2, s3, s4, s5;
  // A char span works as a fixed-width text of four characters: "plain" is cut to "plai" with no
  // terminator, which is why the check passes the length.
  std::array<char, 4> field{};
  ASSERT_EQ(read_list(10, {s1, s2, std::span<char>(field), s4, s5}), kIoOk);
  EXPECT_EQ(s1, "it's");
  EXPECT_EQ(s2, "a b");
  EXPECT_EQ(std::string(field.data(), 4), "plai");
  EXPECT_EQ(s4, "x");
  EXPECT_EQ(s5, "x");
}

TEST_F(TextUnits, InternalListRead) {
  float v = 0;
  std::int32_t pass = 0;
  // The item is filled by 12.5, so the word after it is never converted and causes no error.
  EXPECT_EQ(read_list_text("   12.5   gap", {v}), kIoOk);
  EXPECT_EQ(v, 12.5f);
  EXPECT_EQ(read_list_text("7", {pass}), kIoOk);
  EXPECT_EQ(pass, 7);
  // The empty text counts as one empty line; asking for a second line gives the end of file.
  EXPECT_EQ(read_list_text("", {pass}, Check::status), kIoEof);
  EXPECT_EQ(read_list_text("gap", {v}, Check::status), kErrBadValue);
  // Without Check::status the error ends the process, so gtest runs it in a child and matches its
  // stderr. An internal read has no unit number and is reported as "internal".
  EXPECT_EXIT(read_list_text("gap", {v}), ::testing::ExitedWithCode(1),
              "run-time error F6706: READ\\(internal\\)");
}

TEST_F(TextUnits, FormattedInputFields) {
  struct Case {
    const char* what;
    std::string line;
    float x;
    std::int32_t i;
    std::string a;
    int status;
  };
  // Format: F10.2, I5, A4.
  const std::vector<Case> cases = {
      {"plain", "    123.45   42abcd", 123.45f, 42, "abcd", kIoOk},
      {"implied decimals", "     12345    7ab", 123.45f, 7, "ab  ", kIoOk},
      {"blanks inside ignored", "  1 2.5     4 2xyzw", 12.5f, 42, "xyzw", kIoOk},
      {"all blank is zero", "", 0.0f, 0, "    ", kIoOk},
      {"comma ends a field", "1.5,3,tail", 1.5f, 3, "tail", kIoOk},
      {"exponent", "  1.5E+2      1", 150.0f, 1, "    ", kIoOk},
      {"implied decimals with a sign", "        -5", -0.05f, 0, "    ", kIoOk},
      {"implied decimals before an exponent", "     125E1", 12.5f, 0, "    ", kIoOk},
      {"byte 26 is the end of file", "\x1a", 0.0f, 0, "", kIoEof},
      {"not a number", "     abc", 0.0f, 0, "", kErrBadValue},
  };
  for (const Case& c : cases) {
    // Starting at -9 shows that a blank field really stores 0.
    float x = -9;
    std::int32_t i = -9;
    std::string a;
    InFormat f;
    f.f(10, 2, x).i(5, i).a(4, a);
    EXPECT_EQ(f.parse(c.line), c.status) << c.what;
    // Rows that fail are judged by their status alone.
    if (c.status != kIoOk) continue;
    EXPECT_EQ(x, c.x) << c.what;
    EXPECT_EQ(i, c.i) << c.what;
    EXPECT_EQ(a, c.a) << c.what;
  }
}

TEST_F(TextUnits, ReadFormattedFromAUnit) {
  // The line has 17 characters, so F10.2 takes ten and I10 finds only seven; a short last field is
  // still read.
  put("h", "    .50         3\r\n");
  ASSERT_EQ(open_text(10, "h", FileStatus::old), kIoOk);
  float x = 0;
  std::int32_t code = 0;
  InFormat f;
  f.f(10, 2, x).i(10, code);
  ASSERT_EQ(read_formatted(10, f), kIoOk);
  EXPECT_EQ(x, 0.5f);
  EXPECT_EQ(code, 3);
  EXPECT_EQ(read_formatted(10, f, Check::status), kIoEof);
}

TEST_F(TextUnits, TextStatementsOnOtherUnits) {
  std::string line;
  std::int32_t v;
  EXPECT_EQ(read_line(20, line, Check::status), kErrNotOpen);
  EXPECT_EQ(read_list(20, {v}, Check::status), kErrNotOpen);
  EXPECT_EQ(write_list(20, {v}, Check::status), kErrNotOpen);
  // Now the unit is open but unformatted, so the same statements must fail for its kind and no
  // longer for being closed.
  ASSERT_EQ(open(20, {path("u"), FileStatus::unknown, Access::sequential, Form::unformatted}),
            kIoOk);
  EXPECT_EQ(write_line(20, "x", Check::status), kErrWrongKind);
  EXPECT_EQ(read_line(20, line, Check::status), kErrWrongKind);
}

TEST_F(TextUnits, ConsoleListRecordsShowFromTheFirstColumn) {
  std::string out = path("stdout");
  // Redirecting stdout and stopping the program must not touch the test process, so both happen in
  // a child; the parent then reads the file it left.
  EXPECT_EXIT(
      {
        std::freopen(out.c_str(), "w", stdout);
        console_list({"INIT "});
        console_list({"overlap: ", 1.5f, 0.0f});
        console_write(Format().lit(" Error number ").i(100, 4));
        program_stop();
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(read_file(out),
            "INIT \n"
            "overlap:        1.500000    0.000000E+00\n"
            "Error number  100\n"
            "Stop - Program terminated.\n");
}

}  // namespace
}  // namespace kvx::numio
