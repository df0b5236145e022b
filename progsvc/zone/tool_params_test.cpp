/*
 * Checks the kind and label table, then the reading, writing and unit conversion of tool parameter
 * files, using real files in a scratch directory. The table tests need no fixture; the others run
 * on ToolParams, which points the environment at the directory and resets the shared zone, unit
 * and record-file state around each test. A typical test writes a file, calls a reader or writer
 * on the arrays of a Tool, and compares values, texts or bytes. Tests of conversion must call
 * make_zone first, since without zone.inf the values pass through unconverted.
 */
#include "progsvc/zone/tool_params.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "progsvc/texts/texts_test_support.h"
#include "progsvc/zone/length_unit.h"
#include "services/files/record_file.h"
#include "services/stores/zone_records.h"
#include "testkit/file_bytes.h"

namespace kvx {
namespace {

using testkit::catalogue_line;
using testkit::crlf_lines;
using testkit::read_file;
using testkit::write_file;

// The tool's arrays: texts of 80 characters, filled with marks that show what a call touched.
struct Tool {
  // Both arrays have a slot for every parameter number, whatever its kind. After a read, a text
  // parameter is expected to hold 0 here and a number parameter a blank text.
  std::array<float, kToolParamCount> values;
  std::array<std::string, kToolParamCount> texts;
  // The marks 7 and '#' differ from the cleared state, 0 and blanks, so a test can tell an
  // untouched slot from a cleared one. The text length is that of the caller's strings, which
  // reads and clears are expected to keep.
  explicit Tool(float mark = 7.0f, std::size_t text_length = 80) {
    values.fill(mark);
    texts.fill(std::string(text_length, '#'));
  }
  // The accessors take the parameter number, counted from 1: v(1) is values[0].
  float v(int i) const { return values[static_cast<std::size_t>(i - 1)]; }
  float& v(int i) { return values[static_cast<std::size_t>(i - 1)]; }
  const std::string& t(int i) const { return texts[static_cast<std::size_t>(i - 1)]; }
  std::string& t(int i) { return texts[static_cast<std::size_t>(i - 1)]; }
};

// Cuts as well as pads, since resize does both: "AB" becomes AB and 78 blanks, while a text longer
// than n loses its end.
std::string padded(const std::string& text, std::size_t n = 80) {
  std::string s = text;
  s.resize(n, ' ');
  return s;
}

// Right-aligns in three columns, so 7 gives two blanks and 7. The number must have at most three
// characters: with four, the unsigned subtraction would wrap and the string constructor would
// throw.
std::string i3(int i) {
  std::string s = std::to_string(i);
  return std::string(3 - s.size(), ' ') + s;
}

// A number line as the host writes it (F14.5, "   : ", I3, " ").
std::string number_line(const std::string& f14, int i) { return f14 + "   : " + i3(i) + " "; }

// The scratch directory is $D, $TMP, the work zone, ?TXT; KVXUNITS mm; zone.inf absent unless a
// test writes it.
class ToolParams : public testkit::TextsTest {
 protected:
  // The last argument 1 makes setenv replace a value inherited from the shell. The state is reset
  // after the variables are set, so whatever is looked up afresh finds the scratch directory.
  void SetUp() override {
    TextsTest::SetUp();
    setenv("KVXTMPDIR", dir_.c_str(), 1);
    setenv("KVXZONE", dir_.c_str(), 1);
    setenv("KVXUNITS", "mm", 1);
    reset_zone_state();
  }
  // Undoes the setup in reverse: the zone is ended while its state still exists, then the state is
  // reset, and the base fixture goes last.
  void TearDown() override {
    zone_end();
    reset_zone_state();
    TextsTest::TearDown();
  }
  static void reset_zone_state() {
    reset_units_for_tests();
    reset_zone_for_tests();
    reset_record_files_for_tests();
  }
  // zone.inf with the model scale and the gap.
  void make_zone(float scale, float gap) {
    // A position still at 0 after the call would mean that the scale was not stored. The assertion
    // leaves only make_zone, not the calling test, so after a failure the gap is not set and the
    // test goes on.
    int position = 0;
    zone_put_EC(position, scale);
    ASSERT_GT(position, 0);
    set_gap(gap);
    // Reset last, so that the next conversion does not work with units from before the new scale
    // and gap. The test that calls make_zone twice depends on this.
    reset_units_for_tests();
  }
  // A parameter file of 140 lines: the given ones, the others 0 as the host writes them.
  static std::string param_file(const std::vector<std::pair<int, std::string>>& given) {
    std::vector<std::string> lines;
    for (int i = 1; i <= kToolParamCount; ++i) {
      std::string line = tool_param_kind(i) == ToolParamKind::text
                             ? i3(i) + " :"
                             : number_line("       0.00000", i);
      // A given text replaces the whole line, so it must carry its own number and colon. If a
      // number is given twice, the later entry wins.
      for (const auto& [n, text] : given)
        if (n == i) line = text;
      lines.push_back(line);
    }
    return crlf_lines(lines);
  }
};

// States the kinds as ranges, apart from the table itself, so an entry lost or doubled there shows
// up as mismatches at the range edges that follow.
TEST(ToolParamTable, KindsByRange) {
  struct Row {
    int first, last;
    ToolParamKind kind;
  };
  using K = ToolParamKind;
  const std::vector<Row> rows = {
      {1, 2, K::plain},      {3, 7, K::length},    {8, 8, K::plain},      {9, 20, K::length},
      {21, 35, K::plain},    {36, 38, K::length},  {39, 40, K::plain},    {41, 41, K::length},
      {42, 42, K::plain},    {43, 43, K::length},  {44, 47, K::plain},    {48, 49, K::length},
      {50, 55, K::plain},    {56, 56, K::length},  {57, 57, K::plain},    {58, 59, K::length},
      {60, 60, K::plain},    {61, 69, K::text},    {70, 70, K::plain},    {71, 72, K::length},
      {73, 74, K::plain},    {75, 75, K::length},  {76, 78, K::plain},    {79, 79, K::length},
      {80, 80, K::plain},    {81, 90, K::text},    {91, 95, K::length},   {96, 101, K::plain},
      {102, 105, K::length}, {106, 107, K::plain}, {108, 111, K::length}, {112, 130, K::plain},
      {131, 140, K::text},
  };
  int next = 1;
  for (const Row& r : rows) {
    ASSERT_EQ(r.first, next) << "rows cover every parameter once";
    for (int i = r.first; i <= r.last; ++i)
      EXPECT_EQ(tool_param_kind(i), r.kind) << "parameter " << i;
    next = r.last + 1;
  }
  // The last range ends at 140, so next must finish at 141; a smaller value means that parameters
  // at the end were not checked.
  EXPECT_EQ(next, kToolParamCount + 1);
}

// Each row gives the label of its first parameter and those of the parameters right after it. The
// row {52, run(340, 347)} holds eight labels, so it covers parameters 52 to 59 and the next row
// must start at 60.
TEST(ToolParamTable, LabelsByRange) {
  struct Row {
    int first;
    std::vector<int> labels;
  };
  auto run = [](int from, int to) {
    std::vector<int> v;
    for (int k = from; k <= to; ++k) v.push_back(k);
    return v;
  };
  const std::vector<Row> rows = {
      {1, {197, 198, 70, 199, 87, 203, 85, 339, 72, 84, 153, 126}},
      {13, {63, 64, 65, 66}},
      {17, {68, 181, 102, 108, 82, 136, 96, 98, 94, 100, 106}},
      {28, {201, 202}},
      {30, {204, 205, 206, 207}},
      {34, {200}},
      {35, {228, 229, 230, 231}},
      {39, {176}},
      {40, {252, 253, 254, 255}},
      {44, {258, 266, 307, 308, 311, 312, 321, 324}},
      {52, run(340, 347)},
      {60, {358}},
      {61, std::vector<int>(9, 0)},  // texts
      {70, run(350, 357)},
      {78, {359, 360}},
      {80, {0}},
      {81, std::vector<int>(10, 0)},  // texts
      {91, run(361, 383)},
      {114, std::vector<int>(17, 0)},
      {131, std::vector<int>(10, 0)},  // texts
  };
  int next = 1;
  for (const Row& r : rows) {
    ASSERT_EQ(r.first, next) << "rows cover every parameter once";
    for (std::size_t k = 0; k < r.labels.size(); ++k) {
      const int i = r.first + static_cast<int>(k);
      EXPECT_EQ(tool_param_label(i), r.labels[k]) << "parameter " << i;
    }
    next = r.first + static_cast<int>(r.labels.size());
  }
  EXPECT_EQ(next, kToolParamCount + 1);
  // The rule holds in one direction only: every text has label 0, but so have some plain numbers,
  // such as parameter 80.
  for (int i = 1; i <= kToolParamCount; ++i) {
    if (tool_param_kind(i) == ToolParamKind::text) {
      EXPECT_EQ(tool_param_label(i), 0) << i;
    }
  }
}

// One file holds many line forms at once. In the line of parameter 6, five blanks, -3.5E1 and
// three blanks fill the 14 columns of the number field, so the 9 stands in column 15 and is not
// read: the value is -35.
TEST_F(ToolParams, ReadsNumberAndTextLines) {
  write_file(file("outil.par"),
             param_file({
                 {1, number_line("       1.00000", 1) + "Tool number"},
                 {3, number_line("      12.50000", 3) + "Diameter."},
                 {4, "  1 2 5"},                          // blanks ignored: 125
                 {5, ""},                                 // all blank: 0
                 {6, "     -3.5E1   9 after column 14"},  // only columns 1-14
                 {7, "       -.25000   :   7"},
                 {61, " 61 :AB"},
                 {62, " 62 :"},
                 {63, "       0.00000   :  63 "},  // a number written in a text's place
                 {64, " 64 :a:b  c"},              // after the first ":"
                 {65, "no colon at all"},          // the whole line
                 {66, " 66 :" + std::string(120, 'x')},
                 {131, "131 :last text"},
             }));
  Tool tool;
  read_tool_params(0, tool.values, tool.texts);
  EXPECT_EQ(tool.v(1), 1.0f);
  EXPECT_EQ(tool.v(2), 0.0f);
  EXPECT_EQ(tool.v(3), 12.5f);
  EXPECT_EQ(tool.v(4), 125.0f);
  EXPECT_EQ(tool.v(5), 0.0f);
  EXPECT_EQ(tool.v(6), -35.0f);
  EXPECT_EQ(tool.v(7), -0.25f);
  EXPECT_EQ(tool.v(61), 0.0f);  // cleared first, like every value
  EXPECT_EQ(tool.v(130), 0.0f);
  EXPECT_EQ(tool.t(61), padded("AB"));
  EXPECT_EQ(tool.t(62), padded(""));
  // The blanks and 63 after the colon do not become the text: a number line in a text's place
  // gives a blank one.
  EXPECT_EQ(tool.t(63), padded(""));
  EXPECT_EQ(tool.t(64), padded("a:b  c"));
  EXPECT_EQ(tool.t(65), padded("no colon at all"));
  // The line holds 120 characters after the colon, but the caller's text takes 80; the excess is
  // dropped without stopping the read.
  EXPECT_EQ(tool.t(66), std::string(80, 'x'));
  EXPECT_EQ(tool.t(131), padded("last text"));
  EXPECT_EQ(tool.t(1), padded(""));  // cleared first, like every text
}

// The prefix of parameter 66 takes 5 of the 100 columns, which leaves 95 of the 120 characters.
// The caller's text is 120 long here, so that the column limit and not the text length does the
// cutting; the last 25 places are blank.
TEST_F(ToolParams, OnlyTheFirstHundredColumnsCount) {
  Tool tool(7.0f, 120);
  write_file(file("outil.par"), param_file({{66, " 66 :" + std::string(120, 'x')}}));
  read_tool_params(0, tool.values, tool.texts);
  EXPECT_EQ(tool.t(66), std::string(95, 'x') + std::string(25, ' '));
}

// A file that ends cleanly after a complete line is not an error. Parameters 1 to 3 keep their
// values and the remaining ones are cleared.
TEST_F(ToolParams, ShortFileIsAccepted) {
  write_file(file("outil.par"),
             crlf_lines({number_line("       2.00000", 1), number_line("       3.00000", 2),
                         number_line("       4.00000", 3)}));
  Tool tool;
  read_tool_params(0, tool.values, tool.texts);
  EXPECT_EQ(tool.v(1), 2.0f);  // kept: the tool is there
  EXPECT_EQ(tool.v(2), 3.0f);
  EXPECT_EQ(tool.v(3), 4.0f);
  for (int i = 4; i <= kToolParamCount; ++i) EXPECT_EQ(tool.v(i), 0.0f) << i;
  EXPECT_EQ(tool.t(61), padded(""));
}

// A line that cannot be read is reported through parameter 1, which becomes 0 although the file
// gave it 2. Values read before the bad line stay, and the later ones are 0.
TEST_F(ToolParams, BadLinesStopTheReadingWithNoTool) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  // Three good lines come first in each case, so the fault falls on parameter 4. In the third case
  // the number itself is valid; the missing line end alone makes the read fail.
  const std::string head =
      crlf_lines({number_line("       2.00000", 1), number_line("       3.00000", 2),
                  number_line("       4.00000", 3)});
  const std::vector<Case> cases = {
      {"a number line that is not a number", head + crlf_lines({"      12.5x", "5"})},
      {"two points", head + crlf_lines({"   1.2.3"})},
      {"a last line without its line end", head + "       5.00000"},
      {"a line too long for the channel", head + crlf_lines({std::string(1500, '1')})},
  };
  for (const Case& c : cases) {
    write_file(file("outil.par"), c.bytes);
    Tool tool;
    read_tool_params(0, tool.values, tool.texts);
    EXPECT_EQ(tool.v(1), 0.0f) << c.what;
    EXPECT_EQ(tool.v(2), 3.0f) << c.what;  // read before the bad line
    EXPECT_EQ(tool.v(3), 4.0f) << c.what;
    EXPECT_EQ(tool.v(4), 0.0f) << c.what;  // the rest cleared
    EXPECT_EQ(tool.t(61), padded("")) << c.what;
  }
}

// The byte 0x1a in a number field ends the reading as the end of the file would, not as a bad
// line: parameter 1 keeps its 2, and parameter 3 stays 0 although its line follows.
TEST_F(ToolParams, EndOfFileByteInANumberField) {
  write_file(file("outil.par"), crlf_lines({number_line("       2.00000", 1), "   \x1a",
                                            number_line("       4.00000", 3)}));
  Tool tool;
  read_tool_params(0, tool.values, tool.texts);
  EXPECT_EQ(tool.v(1), 2.0f);
  EXPECT_EQ(tool.v(3), 0.0f);
}

// Unlike a bad line, a file that cannot be found clears nothing but parameter 1. The marks in the
// other slots must survive, for the numbered and the named reader alike.
TEST_F(ToolParams, MissingFileMeansNoToolAndChangesNothingElse) {
  Tool tool;
  read_tool_params(0, tool.values, tool.texts);
  EXPECT_EQ(tool.v(1), 0.0f);
  EXPECT_EQ(tool.v(2), 7.0f);
  EXPECT_EQ(tool.t(61), std::string(80, '#'));
  read_params_file("$D/none.par", tool.values, tool.texts);
  EXPECT_EQ(tool.v(2), 7.0f);
}

// Tool 0 uses outil.par and tool 7 outil7.par, but 12345 is looked for as outil2345.1.par: its
// last four digits, a point, then the leading 1. The same Tool serves all three reads, so each
// value must come from the file just read.
TEST_F(ToolParams, FilesOfNumberedToolsAndNamedFiles) {
  write_file(file("outil7.par"), param_file({{2, number_line("       7.00000", 2)}}));
  write_file(file("outil2345.1.par"), param_file({{2, number_line("   12345.00000", 2)}}));
  write_file(file("mine.par"), param_file({{2, number_line("       3.00000", 2)}}));
  Tool tool;
  read_tool_params(7, tool.values, tool.texts);
  EXPECT_EQ(tool.v(2), 7.0f);
  read_tool_params(12345, tool.values, tool.texts);
  EXPECT_EQ(tool.v(2), 12345.0f);
  read_params_file("$D/mine.par", tool.values, tool.texts);
  EXPECT_EQ(tool.v(2), 3.0f);
}

// The label catalogue of the writer tests: line 70 (parameter 3), 84 (parameter 10), 197
// (parameter 1) and 258 (parameter 44); every other line blank.
void write_catalogue(const std::filesystem::path& path) {
  std::vector<std::string> lines(300, catalogue_line(""));
  lines[70 - 1] = catalogue_line("Diameter. . . . :");     // cut after the first "." of ". ."
  lines[84 - 1] = catalogue_line("Off.set . . x");         // the first ". ." decides
  lines[197 - 1] = catalogue_line("Tool number 1", "11");  // cut to its stored length
  lines[258 - 1] = catalogue_line("File version");         // blank length: the trimmed text
  write_file(path, crlf_lines(lines));
}

TEST_F(ToolParams, WriterLinesByteForByte) {
  write_catalogue(file("texte.fr"));
  Tool tool(0.0f);
  tool.texts.fill(padded(""));
  tool.v(1) = 1.0f;
  tool.v(3) = 12.5f;
  tool.v(10) = -0.25f;
  tool.v(44) = 9.0f;
  tool.v(80) = 1.0e9f;  // does not fit F14.5
  tool.t(61) = padded("AB");
  tool.t(131) = padded("  lead");
  write_tool_params(5, tool.values, tool.texts);
  // The writer replaces parameter 44 with 3 in the caller's array as well as in the file, whatever
  // was there before; here it was 9.
  EXPECT_EQ(tool.v(44), 3.0f);

  // Built from the format description: a number line is F14.5, "   : ", I3, " " and the label,
  // a text line I3, " :" and the text (one blank for a blank text); trailing blanks trimmed.
  std::vector<std::string> want;
  for (int i = 1; i <= kToolParamCount; ++i) {
    std::string line;
    if (tool_param_kind(i) == ToolParamKind::text) {
      line = i3(i) + " :";
    } else {
      // Eight blanks and .00000 fill the 14 columns. The files built by param_file write zero as
      // 0.00000 instead, and the reader must take both forms.
      line = number_line("        .00000", i);  // zero: no digit before the point
    }
    want.push_back(line);
  }
  want[1 - 1] = "       1.00000   :   1 Tool number";
  want[3 - 1] = "      12.50000   :   3 Diameter.";
  want[10 - 1] = "       -.25000   :  10 Off.set .";
  want[44 - 1] = "       3.00000   :  44 File version";
  // A value too wide for its field gives 14 asterisks instead of a shortened number. Parameter 80
  // has label 0, so nothing follows its number.
  want[80 - 1] = "**************   :  80";
  want[61 - 1] = " 61 :AB";
  want[131 - 1] = "131 :  lead";
  for (std::string& line : want) line.erase(line.find_last_not_of(' ') + 1);
  EXPECT_EQ(read_file(file("outil5.par")), crlf_lines(want));
}

// The catalogue is present, so a missing label shows that the named writer did not look for it.
// The line ends on both sides of the searched text prove that the line holds nothing after its
// number.
TEST_F(ToolParams, NamedFileWriterDoesNotLoadTheCatalogue) {
  write_catalogue(file("texte.fr"));
  Tool tool(0.0f);
  tool.v(3) = 12.5f;
  write_params_file("$D/p.par", tool.values, tool.texts);
  const std::string bytes = read_file(file("p.par"));
  EXPECT_NE(bytes.find("\r\n      12.50000   :   3\r\n"), std::string::npos);
  EXPECT_FALSE(label_texts().loaded);
}

// Only five decimals survive the file: 0.123456 is written as .12346 and comes back as that. The
// text with a colon must return whole, since only the first colon of the line separates.
TEST_F(ToolParams, WrittenFileReadsBack) {
  Tool tool(0.0f, 20);
  tool.texts.fill(padded("", 20));
  tool.v(1) = 3.0f;
  tool.v(11) = 0.123456f;
  tool.v(100) = -42.0f;
  tool.t(61) = padded("AB", 20);
  tool.t(62) = padded("with : colon", 20);
  write_tool_params(9, tool.values, tool.texts);
  Tool back(5.0f, 20);
  read_tool_params(9, back.values, back.texts);
  EXPECT_EQ(back.v(1), 3.0f);
  EXPECT_EQ(back.v(11), 0.12346f);  // five decimals written
  EXPECT_EQ(back.v(44), 3.0f);
  EXPECT_EQ(back.v(100), -42.0f);
  EXPECT_EQ(back.t(61), padded("AB", 20));
  EXPECT_EQ(back.t(62), padded("with : colon", 20));
  EXPECT_EQ(back.t(63), padded("", 20));
}

// The writer reports failure in the same way as the readers, by setting parameter 1 to 0; the
// other values stay as they were.
TEST_F(ToolParams, WriterThatCannotCreateItsFile) {
  Tool tool(2.0f);
  write_params_file("$D/no/such/dir/p.par", tool.values, tool.texts);
  EXPECT_EQ(tool.v(1), 0.0f);
  EXPECT_EQ(tool.v(2), 2.0f);
}

TEST_F(ToolParams, ScaleAndGapConvertTheLengths) {
  write_file(file("outil.par"), param_file({
                                    {1, number_line("       4.00000", 1)},    // plain
                                    {3, number_line("       4.00000", 3)},    // length
                                    {10, number_line("       3.00000", 10)},  // length and gap
                                }));
  make_zone(2.0f, 0.5f);
  Tool tool;
  read_tmp_params(tool.values, tool.texts);
  EXPECT_EQ(tool.v(1), 4.0f);
  EXPECT_EQ(tool.v(3), 8.0f);   // 4 x 2
  EXPECT_EQ(tool.v(10), 7.0f);  // (3 + 0.5) x 2
  EXPECT_FALSE(std::filesystem::exists(file("zone.lck")));

  // With zone.inf removed, the second scale and gap go into a new file. Scale 1 isolates the gap:
  // parameter 10 becomes 3 + 0.5 = 3.5, while the length 4 stays 4.
  std::filesystem::remove(file("zone.inf"));
  make_zone(1.0f, 0.5f);
  read_tmp_params(tool.values, tool.texts);
  EXPECT_EQ(tool.v(3), 4.0f);
  EXPECT_EQ(tool.v(10), 3.5f);  // only parameter 10 changes
}

// Every parameter at once: the lengths are the ones the programs scale, listed here by range
// apart from the kind table; the plain numbers and the texts keep what the file says. The
// fixture ends its lines with LF alone, as a host on this platform may write them.
TEST_F(ToolParams, ScaleReachesEveryLengthAndNothingElse) {
  const std::vector<std::pair<int, int>> length_ranges = {
      {3, 7},   {9, 20},  {36, 38}, {41, 41}, {43, 43}, {48, 49},   {56, 56},
      {58, 59}, {71, 72}, {75, 75}, {79, 79}, {91, 95}, {102, 105}, {108, 111}};
  const std::vector<std::pair<int, int>> text_ranges = {{61, 69}, {81, 90}, {131, 140}};
  auto in = [](const std::vector<std::pair<int, int>>& ranges, int i) {
    for (const auto& [first, last] : ranges)
      if (i >= first && i <= last) return true;
    return false;
  };
  std::string bytes;
  for (int i = 1; i <= kToolParamCount; ++i) {
    // Right-aligned in 14 columns, so each parameter's own number is its value: 140.00000 has 9
    // characters and gets 5 blanks in front.
    const std::string f14 = std::to_string(i) + ".00000";
    bytes += in(text_ranges, i) ? i3(i) + " :T" + std::to_string(i)
                                : number_line(std::string(14 - f14.size(), ' ') + f14, i);
    bytes += "\n";
  }
  write_file(file("outil.par"), bytes);
  make_zone(2.0f, 0.5f);
  Tool tool;
  read_tmp_params(tool.values, tool.texts);
  for (int i = 1; i <= kToolParamCount; ++i) {
    const float file_value = static_cast<float>(i);
    float want = file_value;
    if (in(text_ranges, i)) want = 0.0f;
    // Parameter 10 must be tested before the ranges, because it also lies in 9 to 20. It takes the
    // gap first and then the scale: (10 + 0.5) x 2 = 21, not 20.
    if (i == 10)
      want = (file_value + 0.5f) * 2.0f;
    else if (in(length_ranges, i))
      want = file_value * 2.0f;
    EXPECT_EQ(tool.v(i), want) << "parameter " << i;
    EXPECT_EQ(tool.t(i), padded(in(text_ranges, i) ? "T" + std::to_string(i) : ""))
        << "parameter " << i;
  }
  // And back to the file's units.
  params_to_file_units(tool.values);
  // Parameter 10 goes back by (21 - 0.5 x 2) / 2 = 10. Exact comparison works because a scale of 2
  // and a gap of 0.5 cause no rounding in a float.
  for (int i = 1; i <= kToolParamCount; ++i) {
    EXPECT_EQ(tool.v(i), in(text_ranges, i) ? 0.0f : static_cast<float>(i)) << "parameter " << i;
  }
}

// Without the file the scale acts as 1 and the gap as 0. Reading must not create zone.inf as a
// side effect, nor leave its lock file.
TEST_F(ToolParams, WithoutZoneInfNothingIsConvertedAndNothingLeftBehind) {
  write_file(file("outil.par"), param_file({{3, number_line("       4.00000", 3)},
                                            {10, number_line("       3.00000", 10)}}));
  Tool tool;
  read_tmp_params(tool.values, tool.texts);
  EXPECT_EQ(tool.v(3), 4.0f);
  EXPECT_EQ(tool.v(10), 3.0f);
  EXPECT_FALSE(std::filesystem::exists(file("zone.inf")));
  EXPECT_FALSE(std::filesystem::exists(file("zone.lck")));
}

// The read undoes the write in the opposite order. Parameter 10 is stored as 0.75 and returns as
// (0.75 + 0.5) x 2 = 2.5 exactly; parameter 3 needs more than five decimals and returns only
// nearly.
TEST_F(ToolParams, ScaledWriteThenScaledReadRestoresTheValues) {
  make_zone(2.0f, 0.5f);
  Tool tool(0.0f);
  tool.texts.fill(padded(""));
  tool.v(1) = 1.0f;
  tool.v(3) = 7.123456f;
  tool.v(10) = 2.5f;
  tool.v(21) = 1.5f;
  write_tool_params_scaled(3, tool.values, tool.texts);
  // The caller's values stay in file units: 7.123456 / 2, and (2.5 - 0.5 x 2) / 2.
  EXPECT_EQ(tool.v(3), 7.123456f / 2.0f);
  EXPECT_EQ(tool.v(10), 0.75f);
  EXPECT_EQ(tool.v(21), 1.5f);
  Tool back;
  read_tool_params_scaled(3, back.values, back.texts);
  EXPECT_NEAR(back.v(3), 7.123456f, 2 * 0.5e-5f);  // five decimals, times the scale
  EXPECT_EQ(back.v(10), 2.5f);
  EXPECT_EQ(back.v(21), 1.5f);
  EXPECT_EQ(back.v(1), 1.0f);
}

// The whole arrays are compared, so neither the conversion to file units nor the 3 that the writer
// puts in parameter 44 may reach the caller. The 100-character text is written with its first 80
// characters only.
TEST_F(ToolParams, TmpWriterWorksOnACopy) {
  make_zone(2.0f, 0.0f);
  Tool tool(0.0f, 100);
  tool.texts.fill(padded("", 100));
  tool.v(1) = 1.0f;
  tool.v(3) = 8.0f;
  tool.t(61) = std::string(100, 'z');
  const Tool before = tool;
  write_tmp_params(tool.values, tool.texts);
  EXPECT_EQ(tool.values, before.values);
  EXPECT_EQ(tool.texts, before.texts);
  const std::string bytes = read_file(file("outil.par"));
  EXPECT_NE(bytes.find("\r\n       4.00000   :   3\r\n"), std::string::npos);  // 8 / 2
  EXPECT_NE(bytes.find("\r\n 61 :" + std::string(80, 'z') + "\r\n"), std::string::npos);
}

// write_tmp_params wrote its failure into its copy only, so a caller could not tell that no
// file was written.
TEST_F(ToolParams, TmpWriterReportsAFileThatCannotBeCreated) {
  setenv("KVXTMPDIR", (dir_ / "missing").c_str(), 1);
  Tool tool(2.0f);
  write_tmp_params(tool.values, tool.texts);
  EXPECT_EQ(tool.v(1), 0.0f);
  EXPECT_EQ(tool.v(2), 2.0f);
}

// The texts are blanked at their own length, six here, and not resized to 80.
TEST_F(ToolParams, ClearParams) {
  Tool tool(4.0f, 6);
  clear_params(tool.values, tool.texts);
  for (int i = 1; i <= kToolParamCount; ++i) {
    EXPECT_EQ(tool.v(i), 0.0f);
    EXPECT_EQ(tool.t(i), "      ");
  }
}

}  // namespace
}  // namespace kvx
