#include "progsvc/protocol/error_protocol.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "progsvc/protocol/protocol_test_support.h"
#include "testkit/file_bytes.h"

namespace {

using kvx::testkit::ProgramRun;
using kvx::testkit::ProtocolTest;
using kvx::testkit::read_file;
using kvx::testkit::write_file;

const std::string kStamp = "@(#)stockenv\t1.17  6/2/99 KARVEX VERSION \"";
const std::string kStop = "Stop - Program terminated.\n";
// erreur.tmp as a run of kStamp writes it: a blank, the identification, CR LF.
const std::string kStored = " " + kStamp + "\r\n";

// Every file of the directory with its bytes, to show that a run left them alone.
std::vector<std::pair<std::string, std::string>> snapshot(const std::filesystem::path& dir) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    files.emplace_back(e.path().filename().string(),
                       e.is_regular_file() ? read_file(e.path()) : std::string("<dir>"));
  }
  std::sort(files.begin(), files.end());
  return files;
}

using ErrorProtocol = ProtocolTest;

TEST_F(ErrorProtocol, StartDeletesJournalAndWritesIdentification) {
  write_file(file("journal"), "old journal\r\n");
  const ProgramRun r = run({"stamp", kStamp, "init", "0", "stop"});
  EXPECT_EQ(r.out, kStop);
  EXPECT_EQ(r.code, 0);
  EXPECT_FALSE(exists("journal"));
  EXPECT_EQ(read_file(file("erreur.tmp")), kStored);
}

TEST_F(ErrorProtocol, NormalEndDeletesErreurTmp) {
  const ProgramRun r = run({"stamp", kStamp, "init", "0", "end", "stop"});
  EXPECT_EQ(r.out, kStop);
  EXPECT_EQ(r.code, 0);
  EXPECT_FALSE(exists("erreur.tmp"));
  const ProgramRun f = run({"stamp", kStamp, "init", "0", "finish"});
  EXPECT_EQ(f.code, 0);
  EXPECT_FALSE(exists("erreur.tmp"));
}

TEST_F(ErrorProtocol, LeftOverErreurTmpRefusesTheRunAndTouchesNothing) {
  struct Case {
    const char* what;
    std::string stored;  // the left-over erreur.tmp
    std::string shown;   // what follows the dash on the console
  };
  const std::vector<Case> cases = {
      // The stored line keeps its blank: the name shows after the dash and two blanks.
      {"stored identification", " @(#)zlevsort\t1.9  3/12/99 KARVEX VERSION \"\r\n",
       " -  @(#)zlevsort\t1.9  3/12/99 KARVEX VERSION \""},
      {"empty first line", "\r\nsecond line\r\n", " - <unknown>"},
      {"blank first line, no line end", "     ", " - <unknown>"},
      {"empty file", "", " - <unknown>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(file("erreur.tmp"), c.stored);
    write_file(file("kvxerror.prg"), "log\r\n");
    std::filesystem::last_write_time(
        file("erreur.tmp"), std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    const auto time = std::filesystem::last_write_time(file("erreur.tmp"));
    const auto before = snapshot(dir_);
    const ProgramRun r = run({"stamp", kStamp, "init", "0", "say", "still running", "stop"});
    EXPECT_EQ(r.out, " A previous error has been detected. Previous program was:\n" + c.shown +
                         "\n" + kStop);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(snapshot(dir_), before);
    EXPECT_EQ(std::filesystem::last_write_time(file("erreur.tmp")), time);
  }
}

TEST_F(ErrorProtocol, RefusalStillDeletesTheJournal) {
  write_file(file("erreur.tmp"), kStored);
  write_file(file("journal"), "j\r\n");
  const ProgramRun r = run({"stamp", kStamp, "init", "0"});
  EXPECT_EQ(r.code, 0);
  EXPECT_FALSE(exists("journal"));
  EXPECT_EQ(read_file(file("erreur.tmp")), kStored);
}

// A left-over erreur.tmp that cannot be opened is not read: its name shows as "<unknown>".
TEST_F(ErrorProtocol, UnreadableLeftOverShowsUnknown) {
  std::filesystem::create_directory(file("erreur.tmp"));
  write_file(file("erreur.tmp") / "inside", "x");
  const auto before = snapshot(dir_);
  const ProgramRun r = run({"stamp", kStamp, "init", "0", "say", "still running"});
  EXPECT_EQ(r.out,
            " A previous error has been detected. Previous program was:\n - <unknown>\n" + kStop);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(snapshot(dir_), before);
  EXPECT_EQ(read_file(file("erreur.tmp") / "inside"), "x");
}

// A start that cannot create erreur.tmp did nothing: the messages, the stop line, exit code 1.
TEST_F(ErrorProtocol, ErreurTmpCannotBeCreatedEndsWithExitCodeOne) {
  const std::string missing = (dir_ / "no" / "such").string();
  const ProgramRun r = kvx::testkit::run_probe(missing, {"stamp", kStamp, "init", "0", "stop"});
  // The whole 80-character identification as one list-directed item: 79 columns, then the
  // last one in a record of its own.
  const std::string field = kStamp + std::string(80 - kStamp.size(), ' ');
  EXPECT_EQ(r.out,
            field.substr(0, 79) + "\n" + field.substr(79) + "\nCannot open erreur.tmp\n" + kStop);
  EXPECT_EQ(r.code, 1);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "no"));
}

TEST_F(ErrorProtocol, FatalErrorReportsOnConsoleAndAppendsThreeLogLines) {
  struct Case {
    const char* what;
    std::vector<std::string> clock;
    std::string number;
    std::string date;  // the date line, with its padding blanks
    std::string number_field;
  };
  const std::vector<Case> cases = {
      {"one-digit fields are blank-padded",
       {"2026", "3", "5", "7", "8", "9"},
       "100",
       " 5/ 3/2026 -  7: 8: 9",
       " 100"},
      {"two-digit fields",
       {"1999", "12", "25", "23", "59", "58"},
       "11",
       "25/12/1999 - 23:59:58",
       "  11"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(file("kvxerror.prg"), "earlier line\r\n");
    std::vector<std::string> steps = {"stamp", kStamp, "init", "0", "clock"};
    steps.insert(steps.end(), c.clock.begin(), c.clock.end());
    steps.insert(steps.end(), {"fatal", c.number, "Too many points   ", "say", "not reached"});
    const ProgramRun r = run(steps);
    EXPECT_EQ(r.out, " *** The following error(s) occurred ***\n" + c.date + "\nError number " +
                         c.number_field + " : Too many points\nin program : " + kStamp + "\n" +
                         kStop);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(read_file(file("kvxerror.prg")), "earlier line\r\n" + c.date + "\r\n Error number " +
                                                   c.number_field + " : Too many points\r\n" +
                                                   " in program : " + kStamp + "\r\n");
    EXPECT_EQ(read_file(file("erreur.tmp")), kStored);
    std::filesystem::remove(file("erreur.tmp"));
  }
}

// Without a start, fatal_error starts the protocol itself without the left-over check: an old
// erreur.tmp is replaced, and a missing log is created.
TEST_F(ErrorProtocol, FatalErrorBeforeAnyStartWritesErreurTmpAndCreatesTheLog) {
  write_file(file("erreur.tmp"), " @(#)old program\r\n");
  write_file(file("journal"), "j");
  const ProgramRun r = run({"stamp", kStamp, "clock", "2026", "1", "2", "3", "4", "5", "fatal",
                            "100", "No more memory"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out.find("A previous error"), std::string::npos) << r.out;
  EXPECT_EQ(read_file(file("erreur.tmp")), kStored);
  EXPECT_FALSE(exists("journal"));
  EXPECT_EQ(read_file(file("kvxerror.prg")),
            " 2/ 1/2026 -  3: 4: 5\r\n Error number  100 : No "
            "more memory\r\n in program : " +
                kStamp + "\r\n");
}

TEST_F(ErrorProtocol, LogThatCannotBeOpenedIsReportedAndTheStopGoesOn) {
  std::filesystem::create_directory(file("kvxerror.prg"));
  const ProgramRun r = run({"stamp", kStamp, "init", "0", "clock", "2026", "3", "5", "7", "8", "9",
                            "fatal", "100", "Text"});
  // The code and the unit as list-directed integers after the text.
  EXPECT_EQ(r.out,
            " *** The following error(s) occurred ***\n 5/ 3/2026 -  7: 8: 9\n"
            "Error number  100 : Text\nin program : " +
                kStamp + "\n Error opening kvxerror.prg.           1           3\n" + kStop);
  EXPECT_EQ(r.code, 0);
  EXPECT_TRUE(std::filesystem::is_empty(file("kvxerror.prg")));
}

// The started flag: a second start neither checks nor creates erreur.tmp, not even after the
// normal end.
TEST_F(ErrorProtocol, SecondStartIsANoOp) {
  const ProgramRun r = run({"stamp", kStamp, "init", "0", "init", "0", "say", "second start passed",
                            "end", "init", "0", "stop"});
  EXPECT_EQ(r.out, "second start passed\n" + kStop);
  EXPECT_EQ(r.code, 0);
  EXPECT_FALSE(exists("erreur.tmp"));
}

// A program that brackets each of its phases protects only the first: after the first end no
// fatal stop leaves erreur.tmp, while fatal_error still logs.
TEST_F(ErrorProtocol, RepeatedBracketsProtectOnlyTheFirstPhase) {
  const std::vector<std::string> phases = {"stamp", kStamp, "init", "0",    "end",
                                           "init",  "0",    "end",  "init", "0"};
  std::vector<std::string> fatal = phases;
  fatal.insert(fatal.end(), {"clock", "2026", "3", "5", "7", "8", "9", "fatal", "100", "Pass"});
  const ProgramRun r = run(fatal);
  EXPECT_EQ(r.code, 0);
  EXPECT_FALSE(exists("erreur.tmp"));
  EXPECT_EQ(
      read_file(file("kvxerror.prg")),
      " 5/ 3/2026 -  7: 8: 9\r\n Error number  100 : Pass\r\n in program : " + kStamp + "\r\n");

  std::vector<std::string> message = phases;
  message.insert(message.end(), {"message", "r", "m", "0"});
  EXPECT_EQ(run(message).code, 0);
  EXPECT_FALSE(exists("erreur.tmp"));

  // Inside the first phase a fatal stop leaves erreur.tmp behind.
  const ProgramRun first = run({"stamp", kStamp, "init", "0", "message", "r", "m", "0"});
  EXPECT_EQ(first.code, 0);
  EXPECT_EQ(read_file(file("erreur.tmp")), kStored);
}

TEST_F(ErrorProtocol, SetProgramNameStoresAtMostEightyCharactersThenStarts) {
  const std::string long_name = std::string(85, 'n') + "   ";
  const ProgramRun r = run({"name", "0", long_name, "stop"});
  EXPECT_EQ(r.code, 0);
  // A list-directed record holds 79 columns after its blank: the 80th character goes on a line
  // of its own.
  EXPECT_EQ(read_file(file("erreur.tmp")), " " + std::string(79, 'n') + "\r\n n\r\n");

  // Mode 1 skips the left-over check.
  write_file(file("erreur.tmp"), " old\r\n");
  const ProgramRun m = run({"name", "1", "prog  ", "stop"});
  EXPECT_EQ(m.out, kStop);
  EXPECT_EQ(read_file(file("erreur.tmp")), " prog\r\n");
}

TEST_F(ErrorProtocol, ErrorLineGoesToConsoleAndLog) {
  write_file(file("kvxerror.prg"), "a\r\n");
  const ProgramRun r = run({"line", "Some detail   ", "say", "goes on", "stop"});
  EXPECT_EQ(r.out, "Some detail\ngoes on\n" + kStop);
  EXPECT_EQ(read_file(file("kvxerror.prg")), "a\r\n Some detail\r\n");
}

TEST(ProgramIdentification, StoredBlankPaddedAndCut) {
  kvx::reset_error_protocol_for_tests();
  EXPECT_EQ(kvx::program_identification(), std::string(80, ' '));
  kvx::store_program_identification("@(#)point\t1.1 4/28/97 KARVEX  \"   ");
  EXPECT_EQ(kvx::program_identification_trimmed(), "@(#)point\t1.1 4/28/97 KARVEX  \"");
  EXPECT_EQ(kvx::program_identification().size(), 80u);
  kvx::store_program_identification("short");
  EXPECT_EQ(kvx::program_identification(), "short" + std::string(75, ' '));
  kvx::store_program_identification(std::string(81, 'x'));
  EXPECT_EQ(kvx::program_identification(), std::string(80, 'x'));
  kvx::reset_error_protocol_for_tests();
  EXPECT_FALSE(kvx::error_protocol_state().started);
}

}  // namespace
