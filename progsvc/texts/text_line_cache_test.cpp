/*
 * Exercises the line cache and the whole-file readers on files written into the test's directory.
 * The cache tests often rewrite or add a file between two calls, so that an answer shows whether
 * it came from the cache or from the disk. Limits that stop the program are tried in a child
 * process, whose console output is captured in a file and compared. The last tests call
 * read_text_file and read_cfg_file directly and check the count, the status and the elements left
 * untouched.
 */
#include "progsvc/texts/text_line_cache.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "progsvc/texts/texts_test_support.h"
#include "testkit/file_bytes.h"

namespace kvx {
namespace {

using testkit::crlf_lines;
using testkit::read_file;
using testkit::write_file;
using TextCache = testkit::TextsTest;

// The trailing blanks of the second line are there to show that the reported length is the trimmed
// one, 3 and not 5.
const std::vector<std::string> kFive = {"one", "two  ", "three is longer", "four", "five"};

// The answer for a line outside the file, from its description: the fixed words, the name, the
// line number left-justified in 30 columns, the suffix for a missing file, cut to 70.
std::string no_text(const std::string& name, const std::string& number, bool missing) {
  std::string n = number;
  n.resize(30, ' ');
  std::string line = "No text in file \"" + name + "\" at line " + n;
  if (missing) line += "(file not found)";
  line.resize(70, ' ');
  return line;
}

// Computed apart from trimmed_length, so an error there cannot also slip into the expected
// lengths.
int trimmed(const std::string& s) {
  const std::size_t end = s.find_last_not_of(' ');
  return end == std::string::npos ? 0 : static_cast<int>(end + 1);
}

TEST_F(TextCache, LineOfAFile) {
  write_file(file("five"), crlf_lines(kFive));
  // The filling shows that the whole field is written: 15 characters of text and 65 blanks.
  std::string text(80, '#');
  int length = -1;
  chtext("$D/five", 3, text, length);
  EXPECT_EQ(text, "three is longer" + std::string(65, ' '));
  EXPECT_EQ(length, 15);
  std::string short_field(4, '#');
  chtext("$D/five", 3, short_field, length);
  EXPECT_EQ(short_field, "thre");
  EXPECT_EQ(length, 15);  // the line's own trimmed length
  chtext("$D/five", 2, text, length);
  EXPECT_EQ(length, 3);
}

TEST_F(TextCache, LongLineIsKeptToSeventyCharacters) {
  // The line has 78 characters, and column 70 holds the "b", the last one to be kept.
  const std::string line = std::string(69, 'a') + "bcdefghij";
  write_file(file("long"), crlf_lines({line}));
  std::string text(80, '#');
  int length = -1;
  chtext("$D/long", 1, text, length);
  EXPECT_EQ(text, std::string(69, 'a') + "b" + std::string(10, ' '));
  EXPECT_EQ(length, 70);
}

TEST_F(TextCache, LinesOutsideTheFile) {
  write_file(file("five"), crlf_lines(kFive));
  struct Case {
    int n;
    std::string number;
  };
  // The values 0 and 6 lie just outside the five lines, -3 brings a sign, and 2000000000 uses all
  // ten characters of the number text.
  for (const Case& c :
       std::vector<Case>{{0, "0"}, {6, "6"}, {-3, "-3"}, {2000000000, "2000000000"}}) {
    std::string text(70, '#');
    int length = -1;
    chtext("$D/five", c.n, text, length);
    const std::string want = no_text("$D/five", c.number, false);
    EXPECT_EQ(text, want) << "line " << c.n;
    EXPECT_EQ(length, trimmed(want)) << "line " << c.n;
  }
}

TEST_F(TextCache, MissingFileIsSaidOnlyByTheCallThatTriedIt) {
  std::string text(70, ' ');
  int length = 0;
  // The words and the name take 31 characters and the number 30, so 9 columns are left for the
  // suffix.
  chtext("$D/x", 1, text, length);
  const std::string first = no_text("$D/x", "1", true);
  EXPECT_EQ(text, first);
  EXPECT_EQ(text.substr(61), "(file not");  // the suffix runs past the 70 columns
  EXPECT_EQ(length, 70);
  // Cached with no lines: written now, it stays unseen.
  write_file(file("x"), crlf_lines({"now here"}));
  // The name is now found in the cache, so this call tries no file and the suffix is gone.
  chtext("$D/x", 1, text, length);
  EXPECT_EQ(text, no_text("$D/x", "1", false));
}

TEST_F(TextCache, FilesStayAsFirstRead) {
  write_file(file("a"), crlf_lines({"a1", "a2"}));
  write_file(file("b"), crlf_lines({"b1"}));
  std::string text(10, ' ');
  int length = 0;
  chtext("$D/a", 2, text, length);
  chtext("$D/b", 1, text, length);
  EXPECT_EQ(text, "b1        ");
  write_file(file("a"), crlf_lines({"new1", "new2", "new3"}));
  chtext("$D/a  ", 2, text, length);  // trailing blanks of the name are ignored
  EXPECT_EQ(text, "a2        ");
  chtext("$D/a", 3, text, length);
  EXPECT_EQ(text, std::string(no_text("$D/a", "3", false), 0, 10));
  // Shows that asking for the longer new version did not overwrite the neighbouring lines.
  chtext("$D/b", 1, text, length);
  EXPECT_EQ(text, "b1        ");
}

TEST_F(TextCache, CataloguesByTheirResolvedNames) {
  write_file(file("texte.fr"), crlf_lines({"label one", "label two"}));
  write_file(file("textg.fr"), crlf_lines({"general one"}));
  std::string text(20, ' ');
  int length = 0;
  chtext_texte(2, text, length);
  EXPECT_EQ(text, "label two           ");
  chtext_textg(1, text, length);
  EXPECT_EQ(text, "general one         ");
  // The names were resolved once: another TXT path is not looked at.
  const std::filesystem::path other = dir_ / "other";
  std::filesystem::create_directories(other);
  // A second lookup along the changed path would find this file and answer "other two".
  write_file(other / "texte.fr", crlf_lines({"other one", "other two"}));
  setenv("TXTPATH", other.c_str(), 1);
  chtext_texte(2, text, length);
  EXPECT_EQ(text, "label two           ");
}

// Runs `body` in a child process whose standard output goes to a file; returns that output.
template <typename Body>
std::string fatal_output(const std::filesystem::path& out, Body body) {
  // The body runs in a child process, so the files it caches do not fill the cache of the test
  // itself. The expected exit code is 0, which a failed redirection, ending with 99, cannot be
  // mistaken for. The empty pattern accepts anything on the error output.
  EXPECT_EXIT(
      {
        std::fflush(stdout);
        if (std::freopen(out.c_str(), "w", stdout) == nullptr) std::_Exit(99);
        body();
      },
      ::testing::ExitedWithCode(0), "");
  return read_file(out);
}

TEST_F(TextCache, EleventhFileStopsTheProgram) {
  const std::string out = fatal_output(file("out"), [] {
    std::string text(70, ' ');
    int length = 0;
    // The test writes none of these files. Missing names take places too, so f0 to f9 fill the ten
    // places and f10 stops the program.
    for (int k = 0; k < 11; ++k) chtext("$D/f" + std::to_string(k), 1, text, length);
  });
  // The working text is 200 columns; the console shows it as records of 79, 79 and 42.
  std::string working = "Cannot load \"$D/f10\" - maximum of 10 files only.";
  working.resize(200, ' ');
  EXPECT_EQ(out, "Fatal error in chtext (chtexg) : \n" + working.substr(0, 79) + "\n" +
                     working.substr(79, 79) + "\n" + working.substr(158) + "\n" +
                     "Program terminated.\nStop - Program terminated.\n");
}

TEST_F(TextCache, LinesRunOutStopsTheProgram) {
  // As many lines as the shared array has for all files together.
  std::vector<std::string> thousand(1000, "x");
  write_file(file("big"), crlf_lines(thousand));
  write_file(file("one"), crlf_lines({"y"}));
  write_file(file("empty"), "");
  const std::string out = fatal_output(file("out"), [] {
    std::string text(70, ' ');
    int length = 0;
    chtext("$D/big", 1000, text, length);  // exactly fills the lines
    chtext("$D/empty", 1, text, length);   // takes none
    // No line is free any more, so the single line of this file is already one too many.
    chtext("$D/one", 1, text, length);
  });
  const std::string message = "Internal array \"texte\" too small (1000) to load file \"$D/one\".";
  // The message has 62 characters and so fits the first console record of 79; a longer one would
  // be split and not be found as a whole.
  EXPECT_NE(out.find("Fatal error in chtext (chtexg) : \n" + message), std::string::npos) << out;
  EXPECT_NE(out.find("Program terminated.\nStop - Program terminated.\n"), std::string::npos);
}

TEST_F(TextCache, PercentInANameStaysAsItIs) {
  const std::string out = fatal_output(file("out"), [] {
    std::string text(70, ' ');
    int length = 0;
    // Ten names fill the cache, so the next one gives the message whatever its file holds.
    for (int k = 0; k < 10; ++k) chtext("$D/g" + std::to_string(k), 1, text, length);
    // The name's own "%" comes before the one that stands for the number. Replacing the first sign
    // in the message would damage the name and leave the number out.
    chtext("$D/100%", 1, text, length);
  });
  EXPECT_NE(out.find("Cannot load \"$D/100%\" - maximum of 10 files only."), std::string::npos)
      << out;
}

TEST_F(TextCache, ReadTextFile) {
  const std::string long_line(150, 'L');
  // The third line has no line end and still counts as a line here.
  write_file(file("t"), crlf_lines({"ab", long_line}) + "last without end");
  std::vector<std::string> lines(4, std::string(200, '#'));
  int count = -1;
  int status = -9;
  read_text_file("$D/t", lines, 4, count, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(lines[0], "ab" + std::string(198, ' '));
  EXPECT_EQ(lines[1], std::string(128, 'L') + std::string(72, ' '));  // read through 128 columns
  EXPECT_EQ(lines[2], "last without end" + std::string(184, ' '));
  // Elements past the last line read are left as they were, not blanked.
  EXPECT_EQ(lines[3], std::string(200, '#'));

  std::vector<std::string> small(3, std::string(2, ' '));
  // The array has three elements, but the lower maximum of 2 decides: the third line is counted
  // and not stored.
  read_text_file("$D/t", small, 2, count, status);
  EXPECT_EQ(status, -1);
  EXPECT_EQ(count, 3);  // maximum + 1
  EXPECT_EQ(small[0], "ab");
  EXPECT_EQ(small[1], "LL");
  EXPECT_EQ(small[2], "  ");

  // The count still holds 3 from the call before, so this also shows that it is set back to 0.
  read_text_file("$D/none", lines, 4, count, status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(count, 0);

  write_file(file("empty"), "");
  read_text_file("$D/empty", lines, 4, count, status);
  // An empty file and a missing one both give a count of 0; only the status tells them apart.
  EXPECT_EQ(status, 0);
  EXPECT_EQ(count, 0);
}

TEST_F(TextCache, ReadTextFileLeavesNoUnitOpen) {
  write_file(file("t"), crlf_lines({"a"}));
  std::vector<std::string> lines(1, std::string(5, ' '));
  int count = 0;
  int status = 0;
  // With a maximum of 0 the first line is already too many, so each call leaves its reading loop
  // early. Repeating it would leave several units open if that way out skipped the close.
  for (int k = 0; k < 3; ++k) read_text_file("$D/t", lines, 0, count, status);
  EXPECT_EQ(status, -1);
  for (int unit = 3; unit < 10; ++unit) EXPECT_FALSE(numio::is_open(unit)) << unit;
}

TEST_F(TextCache, ReadCfgFileSearchesTheCfgPath) {
  const std::filesystem::path a = dir_ / "a";
  const std::filesystem::path b = dir_ / "b";
  std::filesystem::create_directories(a);
  std::filesystem::create_directories(b);
  // Only the second directory of the path has the file, so the search must go on after failing in
  // the first.
  write_file(b / "pauser.dat", crlf_lines({"found in b"}));
  setenv("CFGPATH", (a.string() + ";" + b.string()).c_str(), 1);
  std::vector<std::string> lines(2, std::string(12, ' '));
  int count = 0;
  int status = -9;
  // The blanks after the name must be dropped before it is joined to the search prefix.
  read_cfg_file("pauser.dat   ", lines, 2, count, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(lines[0], "found in b  ");
  read_cfg_file("absent.dat", lines, 2, count, status);
  EXPECT_EQ(status, 1);
}

}  // namespace
}  // namespace kvx
