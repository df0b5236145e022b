/*
 * Checks the opening routines from inside and from outside. The FichFuns tests call them in the
 * test's own process and look at the returned codes, the unit table and the bytes left in the
 * files. The OpensqFatal tests run the probe as a child process, because the failures they provoke
 * end the process. Tests that write through a unit close it before they compare the file's
 * contents.
 */
#include "progsvc/protocol/open_by_pattern.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "progsvc/numio/numeric_io.h"
#include "progsvc/numio/text_records.h"
#include "progsvc/protocol/protocol_test_support.h"
#include "services/base/status.h"
#include "testkit/child_process.h"
#include "testkit/file_bytes.h"

namespace {

using kvx::testkit::ProgramRun;
using kvx::testkit::ProtocolTest;
using kvx::testkit::read_file;
using kvx::testkit::write_file;
namespace numio = kvx::numio;

const std::string kStop = "Stop - Program terminated.\n";

// In-process tests: $TMP is the test's directory, the unit table is emptied around each test.
class FichFuns : public ProtocolTest {
 protected:
  FichFuns() : ProtocolTest(/*name_as_tmp=*/true) {}
  // A unit left open by one test would otherwise still be taken in the next, and free_unit, for
  // one, would then return a different number.
  void reset_state() override { numio::reset_numio_for_tests(); }
  int open_code(int unit, const std::string& name, int mode) {
    // -99 is none of the codes 0 to 5, so a call that left the code unset would not pass for a
    // result.
    int code = -99;
    kvx::opensq(unit, name, mode, code);
    return code;
  }
};

TEST_F(FichFuns, OpensqCodes) {
  write_file(file("present"), "line\r\n");
  struct Case {
    const char* what;
    std::string name;
    int mode;
    int code;
    bool open;
  };
  // A blank name counts as a missing file in mode 1 (code 3) and as a failed open in modes 2 and 3
  // (code 1). The directory passes the existence check of mode 1 and fails only at the open, hence
  // 1 and not 3.
  const std::vector<Case> cases = {
      {"read a missing file", path("missing"), 1, 3, false},
      {"read an existing file", path("present"), 1, 0, true},
      {"blank name, read", "   ", 1, 3, false},
      {"blank name, write", "   ", 2, 1, false},
      {"blank name, append", "", 3, 1, false},
      {"write in a missing directory", path("no/such"), 2, 1, false},
      {"append in a missing directory", path("no/such"), 3, 1, false},
      {"a directory cannot be opened", dir_.string(), 1, 1, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(open_code(10, c.name, c.mode), c.code) << c.what;
    EXPECT_EQ(numio::is_open(10), c.open) << c.what;
    numio::close(10);
  }
  EXPECT_FALSE(exists("missing"));
  EXPECT_FALSE(exists("no"));
}

TEST_F(FichFuns, FailureClosesTheUnit) {
  write_file(file("other"), "");
  ASSERT_EQ(numio::open(7, {path("other"), numio::FileStatus::old}), 0);
  // Mode 1 returns 3 for a missing file before it opens anything, so unit 7 is still connected to
  // the other file at that point. The closing step of opensq after a failure is what frees it.
  EXPECT_EQ(open_code(7, path("missing"), 1), 3);
  EXPECT_FALSE(numio::is_open(7));
  EXPECT_EQ(read_file(file("other")), "");
}

TEST_F(FichFuns, ReadPositionsAtTheStart) {
  write_file(file("f"), "first\r\nsecond\r\n");
  ASSERT_EQ(open_code(3, path("f"), 1), 0);
  std::string line;
  ASSERT_EQ(numio::read_line(3, line), 0);
  EXPECT_EQ(line, "first");
}

TEST_F(FichFuns, WriteReplacesAnExistingFile) {
  write_file(file("f"), "old contents\r\nmore\r\n");
  ASSERT_EQ(open_code(3, path("f"), 2), 0);
  // The old contents are gone as soon as the open returns, before anything is written, because
  // mode 2 deletes the file and creates it again.
  EXPECT_EQ(read_file(file("f")), "");
  numio::write_line(3, "new");
  numio::close(3);
  EXPECT_EQ(read_file(file("f")), "new\r\n");
}

// The old file cannot be deleted when its directory refuses it: code 2, the file kept.
TEST_F(FichFuns, WriteOverAFileThatCannotBeDeleted) {
  std::filesystem::create_directory(file("locked"));
  write_file(file("locked") / "f", "kept\r\n");
  // Read and execute permission let a process reach the file, but removing a file needs write
  // permission on its directory.
  std::filesystem::permissions(
      file("locked"), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  // Root may write in every directory: the open runs in a process that is not root.
  kvx::testkit::run_unprivileged(
      [&] {
        EXPECT_EQ(open_code(3, (file("locked") / "f").string(), 2), 2);
        EXPECT_FALSE(numio::is_open(3));
      },
      {dir_});
  // Without write permission on the directory, the file in it could not be removed later either.
  std::filesystem::permissions(file("locked"), std::filesystem::perms::owner_all);
  EXPECT_EQ(read_file(file("locked") / "f"), "kept\r\n");
}

TEST_F(FichFuns, AppendPositionsAfterTheLastLine) {
  write_file(file("three"), "one\r\ntwo\r\nthree\r\n");
  // Mode 3 reads the three lines, meets the end of the file and backspaces over that condition, so
  // the next line written becomes the fourth.
  ASSERT_EQ(open_code(4, path("three"), 3), 0);
  numio::write_line(4, "four");
  numio::close(4);
  EXPECT_EQ(read_file(file("three")), "one\r\ntwo\r\nthree\r\nfour\r\n");

  // A missing file is created empty; the pattern goes through the resolver.
  ASSERT_EQ(open_code(4, "$TMP/created", 3), 0);
  EXPECT_TRUE(exists("created"));
  numio::close(4);
  EXPECT_EQ(read_file(file("created")), "");
  // In an empty file the very first read already meets the end, and the backspace after it must
  // still succeed for the code to be 0.
  ASSERT_EQ(open_code(4, "$TMP/created", 3), 0);
  numio::write_line(4, "x");
  numio::close(4);
  EXPECT_EQ(read_file(file("created")), "x\r\n");
}

// Regression: appending to a file whose last line has no line end (a log saved by an editor)
// glued the new line onto that last line. The last line stays a line of its own.
TEST_F(FichFuns, AppendAfterALastLineWithoutLineEnd) {
  struct Case {
    const char* what;
    std::string before;
    std::string after;  // once "new" is written
  };
  // An unfinished last line gets its CR LF before the new line goes in. Lines ended by LF alone
  // are not converted, and an empty file gets no empty line in front.
  const std::vector<Case> cases = {
      {"last line without CR LF", "one\r\ntwo", "one\r\ntwo\r\nnew\r\n"},
      {"only line without CR LF", "solo", "solo\r\nnew\r\n"},
      {"last line ended by LF alone", "one\ntwo\n", "one\ntwo\nnew\r\n"},
      {"empty file", "", "new\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(file("log"), c.before);
    ASSERT_EQ(open_code(4, path("log"), 3), 0);
    numio::write_line(4, "new");
    numio::close(4);
    EXPECT_EQ(read_file(file("log")), c.after);
  }
}

TEST_F(FichFuns, OpenTextFileIsOpensq) {
  int code = -99;
  kvx::open_text_file(5, path("missing"), 1, code);
  EXPECT_EQ(code, 3);
  // With no file to replace, mode 2 skips the delete and the second open and goes straight on to
  // the rewind.
  kvx::open_text_file(5, path("made"), 2, code);
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(numio::is_open(5));
}

TEST_F(FichFuns, FreeUnitIsTheLowestClosedFromThree) {
  EXPECT_EQ(kvx::free_unit(), 3);
  ASSERT_EQ(numio::open(3, {path("a")}), 0);
  ASSERT_EQ(numio::open(4, {path("b")}), 0);
  ASSERT_EQ(numio::open(6, {path("c")}), 0);
  // Units 3, 4 and 6 are taken, so the gap at 5 comes first. The search starts at 3 on each call,
  // which is why closing 3 brings it back.
  EXPECT_EQ(kvx::free_unit(), 5);
  numio::close(3);
  EXPECT_EQ(kvx::free_unit(), 3);
}

TEST_F(FichFuns, CheckFileExists) {
  write_file(file("here"), "");
  int exists = -1;
  kvx::check_file_exists("$TMP/here", exists);
  EXPECT_EQ(exists, 1);
  kvx::check_file_exists("$TMP/gone", exists);
  EXPECT_EQ(exists, 0);
  kvx::check_file_exists(path("here") + "   ", exists);
  EXPECT_EQ(exists, 1);
}

TEST_F(FichFuns, OpenUnformattedStatuses) {
  int status = 0;
  kvx::open_unformatted(10, "$TMP/missing.bin", 1, status);
  EXPECT_EQ(status, kvx::KF_NOFILE);
  EXPECT_FALSE(numio::is_open(10));
  EXPECT_FALSE(exists("missing.bin"));

  // Mode 2 creates the file; the status tells that it did not exist.
  kvx::open_unformatted(10, "$TMP/points.bin", 2, status);
  // The name is resolved before the file is created, so the status describes the state before the
  // call.
  EXPECT_EQ(status, kvx::KF_NOFILE);
  numio::write_record(10, {std::int32_t{7}});
  numio::close(10);
  // The length is passed because the bytes include zeros, and a string built from the pointer
  // alone would end at the first one.
  const std::string one_record = std::string("\x4b\x04\x07\x00\x00\x00\x04\x82", 8);
  EXPECT_EQ(read_file(file("points.bin")), one_record);

  // Mode 2 on an existing file replaces it.
  kvx::open_unformatted(10, "$TMP/points.bin", 2, status);
  EXPECT_EQ(status, 0);
  numio::close(10);
  EXPECT_EQ(read_file(file("points.bin")), std::string("\x4b\x82", 2));

  // Any other mode opens an existing file at its start.
  write_file(file("points.bin"), one_record);
  kvx::open_unformatted(11, "$TMP/points.bin", 1, status);
  EXPECT_EQ(status, 0);
  std::int32_t value = 0;
  EXPECT_EQ(numio::read_record(11, {value}), 0);
  EXPECT_EQ(value, 7);
  numio::close(11);
  EXPECT_EQ(read_file(file("points.bin")), one_record);
}

TEST(FichFunsConstant, Is960) {
  int value = 0;
  kvx::get_constant_960(value);
  EXPECT_EQ(value, 960);
}

// The console shows a list-directed record of a 200-character fatal text as three records.
std::string shown_text(const std::string& text) {
  const std::string w = text + std::string(200 - text.size(), ' ');
  return w.substr(0, 79) + "\n" + w.substr(79, 79) + "\n" + w.substr(158) + "\n";
}

using OpensqFatal = ProtocolTest;

TEST_F(OpensqFatal, NegativeModesAndBadModes) {
  // The expected texts contain this path and the next one whole, so neither may exceed the 64
  // characters that messages show; the scratch directory needs a short path.
  const std::string missing = file("missing.dat").string();
  // If the name went in before the substitution, its sign would take the 1, iomode would show 3
  // and the sign after err= would stay.
  const std::string percent = file("a%b").string();
  // The 70 letters alone take the path past 64 characters, whatever the length of the directory's
  // path.
  const std::string long_name = file(std::string(70, 'L')).string();
  struct Case {
    const char* what;
    std::vector<std::string> steps;
    std::string out;
  };
  // The text shows the absolute mode, so -1 appears as 1, and err= 3 is the code mode 1 would have
  // returned. A blank name leaves two blanks between "Fichier" and "iomode".
  const std::vector<Case> cases = {
      {"fatal read of a missing file",
       {"opensq", missing, "-1"},
       "Fatal error in opensq : \n" + shown_text("Fichier " + missing + " iomode= 1, err= 3")},
      {"mode 4",
       {"opensq", missing, "4"},
       "Fatal error in opensq(" + missing + ") : \n" + shown_text("mode=4")},
      {"mode 0",
       {"opensq", missing, "0"},
       "Fatal error in opensq(" + missing + ") : \n" + shown_text("mode=0")},
      {"mode -5 shows its absolute value",
       {"opensq", missing, "-5"},
       "Fatal error in opensq(" + missing + ") : \n" + shown_text("mode=5")},
      // The values go into the fixed text before the name is inserted.
      {"a percent sign in the name stays",
       {"opensq", percent, "-1"},
       "Fatal error in opensq : \n" + shown_text("Fichier " + percent + " iomode= 1, err= 3")},
      {"long names are cut to 64 characters",
       {"opensq", long_name, "-1"},
       "Fatal error in opensq : \n" +
           shown_text("Fichier " + long_name.substr(0, 64) + " iomode= 1, err= 3")},
      {"blank name, fatal write",
       {"opensq", " ", "-2"},
       "Fatal error in opensq : \n" + shown_text("Fichier  iomode= 2, err= 1")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> steps = c.steps;
    steps.insert(steps.end(), {"say", "not reached"});
    const ProgramRun r = run(steps);
    EXPECT_EQ(r.out, c.out + "Program terminated.\n" + kStop);
    EXPECT_EQ(r.code, 0);
  }
  // A fatal mode that succeeds returns code 0.
  const ProgramRun ok = run({"opensq", missing, "-3", "stop"});
  EXPECT_EQ(ok.out, " opensq          0\n" + kStop);
  EXPECT_TRUE(exists("missing.dat"));
}

TEST_F(OpensqFatal, OpenUnformattedThatCannotCreateIsARunTimeError) {
  const ProgramRun r =
      run({"unformatted", file("no/such.bin").string(), "2", "say", "not reached"});
  // Mode 2 opens the file without asking for a status, so the failure ends the program in the
  // numeric layer with exit code 1 and a line on the error stream. The fatal messages of opensq go
  // to the console and exit with 0.
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  // Searching backwards from position 0 can match only at the very start, so nothing may come
  // before this line.
  EXPECT_EQ(r.err.rfind("\nrun-time error F", 0), 0u) << r.err;
  EXPECT_NE(r.err.find(": OPEN("), std::string::npos) << r.err;
}

}  // namespace
