// Every way out of a process closes the units (end bytes written) and ends the console line.
// Each case runs in a child process; the child sends standard output and standard error to
// files that the parent then reads.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <span>

#include "progsvc/numio/numeric_io.h"
#include "progsvc/numio/numio_test_support.h"
#include "services/base/exit_handlers.h"
#include "services/base/status.h"

namespace kvx::numio {
namespace {

using testkit::Bytes;
using testkit::read_bytes;
using testkit::read_file;

class ExitPaths : public testkit::NumioTest {
 protected:
  // In the child: redirect both streams, open unit 10 on "data" with one record written and
  // no end byte yet, and unit 11 on a created file that stays empty.
  void child_setup() {
    std::freopen(path("stdout").c_str(), "w", stdout);
    std::freopen(path("stderr").c_str(), "w", stderr);
    OpenSpec how{"", FileStatus::new_file, Access::sequential, Form::unformatted};
    std::string data = path("data"), empty = path("empty");
    how.file = data;
    open(10, how);
    write_record(10, {std::int32_t{3}});
    how.file = empty;
    open(11, how);
    console_write(" pending line");
  }
  void expect_units_closed() {
    EXPECT_EQ(read_bytes(path("data")), (Bytes{0x4B, 0x04, 3, 0, 0, 0, 0x04, 0x82}));
    EXPECT_EQ(read_bytes(path("empty")), (Bytes{0x4B, 0x82}));
  }
  std::string out() { return read_file(path("stdout")); }
  std::string err() { return read_file(path("stderr")); }
};

TEST_F(ExitPaths, ProgramStop) {
  EXPECT_EXIT(
      {
        child_setup();
        program_stop();
      },
      ::testing::ExitedWithCode(0), "");
  expect_units_closed();
  EXPECT_EQ(out(), "pending line\nStop - Program terminated.\n");
  EXPECT_EQ(err(), "");
}

TEST_F(ExitPaths, RunTimeErrorOnAUnitNotOpen) {
  EXPECT_EXIT(
      {
        child_setup();
        float x;
        read_record(12, {x});
        std::exit(7);  // not reached
      },
      ::testing::ExitedWithCode(1), "");
  expect_units_closed();
  EXPECT_EQ(out(), "pending line\n");
  EXPECT_EQ(err(), "\nrun-time error F6701: READ(12)\n- unit not open\n");
}

TEST_F(ExitPaths, RunTimeErrorNamesTheFile) {
  std::string missing = path("missing.bin");
  EXPECT_EXIT(
      {
        child_setup();
        open(13, {missing, FileStatus::old});
        std::exit(7);
      },
      ::testing::ExitedWithCode(1), "");
  expect_units_closed();
  EXPECT_EQ(err(), "\nrun-time error F6416: OPEN(" + missing + ")\n- file not found\n");
}

TEST_F(ExitPaths, EndOfFileWithoutStatusIsF6501) {
  EXPECT_EXIT(
      {
        child_setup();
        rewind(10);
        std::int32_t v;
        read_record(10, {v});
        read_record(10, {v});
        std::exit(7);
      },
      ::testing::ExitedWithCode(1), "");
  expect_units_closed();
  EXPECT_EQ(err(),
            "\nrun-time error F6501: READ(" + path("data") + ")\n- end of file encountered\n");
}

// The statement text and the unit or file of the error line, for the other statements.
TEST_F(ExitPaths, RunTimeErrorLinesOfOtherStatements) {
  const std::string table = path("table");
  struct Case {
    const char* what;
    void (*statement)();
    std::string line;
  };
  const std::vector<Case> cases = {
      {"direct write longer than the record",
       [] {
         write_direct(14, 1, {1.0, 2.0});
       },
       "\nrun-time error F6601: WRITE(" + table + ")\n- record too long\n"},
      {"record number 0", [] { write_direct(14, 0, {1.0f}); },
       "\nrun-time error F6311: WRITE(" + table + ")\n- invalid record number or record length\n"},
      {"backspace on a unit not open", [] { backspace(15); },
       "\nrun-time error F6701: BACKSPACE(15)\n- unit not open\n"},
      {"rewind of a direct unit", [] { rewind(14); },
       "\nrun-time error F6703: REWIND(" + table +
           ")\n- statement does not suit the access or form of the unit\n"},
  };
  for (const Case& c : cases) {
    for (const char* f : {"data", "empty", "table"}) std::remove(path(f).c_str());
    EXPECT_EXIT(
        {
          child_setup();
          open(14, {table, FileStatus::unknown, Access::direct, Form::by_access, 8});
          c.statement();
          std::exit(7);
        },
        ::testing::ExitedWithCode(1), "")
        << c.what;
    expect_units_closed();
    EXPECT_EQ(out(), "pending line\n") << c.what;
    EXPECT_EQ(err(), c.line) << c.what;
  }
}

// Check::eof hands back the end of the file but never a damaged record: a record shorter than
// the statement asks for ends the program.
TEST_F(ExitPaths, EndOfFileCheckReturnsEndButStopsOnDamage) {
  EXPECT_EXIT(
      {
        child_setup();
        rewind(10);
        std::int32_t v = 0;
        if (read_record(10, {v}, Check::eof) != kIoOk || v != 3) std::exit(5);
        if (read_record(10, {v}, Check::eof) != kIoEof) std::exit(6);
        rewind(10);
        std::int32_t w[2];
        read_record(10, {std::span<std::int32_t>(w)}, Check::eof);
        std::exit(7);
      },
      ::testing::ExitedWithCode(1), "");
  expect_units_closed();
  EXPECT_EQ(err(), "\nrun-time error F6508: READ(" + path("data") +
                       ")\n- attempt to read past end of record\n");
}

TEST_F(ExitPaths, FatalMessageOfTheServices) {
  EXPECT_EXIT(
      {
        child_setup();
        kvx_fatal("library failure");
      },
      ::testing::ExitedWithCode(255), "");
  expect_units_closed();
  EXPECT_EQ(out(), "pending line\n");
  EXPECT_EQ(err(), "library failure\n");
}

TEST_F(ExitPaths, ExitFromMain) {
  EXPECT_EXIT(
      {
        child_setup();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  expect_units_closed();
  EXPECT_EQ(out(), "pending line\n");
}

TEST_F(ExitPaths, ConsoleCarriageControl) {
  EXPECT_EXIT(
      {
        std::freopen(path("stdout").c_str(), "w", stdout);
        console_write(" first");
        console_write("+over");
        console_write("0after empty");
        console_write("1new page");
        console_write("xany other");
        console_write("");
        console_write(" last");
        program_stop();
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(out(),
            "first\rover\n\nafter empty\n\fnew page\nany other\n\nlast\n"
            "Stop - Program terminated.\n");
}

// The first record of the run: nothing is pending, so only "0" and "1" write anything before
// the text; "+" has no line to return to.
TEST_F(ExitPaths, CarriageControlOfTheFirstRecord) {
  struct Case {
    const char* record;
    const char* shown;
  };
  const std::vector<Case> cases = {
      {" a", "a"}, {"+a", "a"}, {"0a", "\na"}, {"1a", "\fa"}, {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(
        {
          std::freopen(path("stdout").c_str(), "w", stdout);
          console_write(c.record);
          program_stop();
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(out(), std::string(c.shown) + "\nStop - Program terminated.\n") << c.record;
  }
}

}  // namespace
}  // namespace kvx::numio
