// End-to-end tests of dorna: the real executable runs in a temporary directory, its questions
// answered on a pipe; the point-record file it writes is compared with bytes written out here.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "scan/point_record_test_support.h"
#include "testkit/file_bytes.h"
#include "testkit/program_run.h"
#include "testkit/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

using kvx::testkit::kHeader;
using kvx::testkit::kSeparator;
using kvx::testkit::ProgramRun;
using kvx::testkit::read_file;
using kvx::testkit::write_file;

// Nine header lines; line 7 carries the unit.
std::string dumpHeader(const std::string& unitLine) {
  return "DORNA MESH/STRIP DUMP\r\nPart : stem12\r\nDate : 3/30/98\r\nOperator : bench 2\r\n"
         "line five is skipped\r\nMeshes : 2\r\n" +
         unitLine + "\r\nline eight\r\nline nine\r\n";
}
// The six lines of a mesh head.
const std::string kMeshHead = "h1\r\nh2\r\nh3\r\nh4\r\nh5\r\nh6\r\n";

class DornaTest : public kvx::testkit::ScratchDirTest {
 protected:
  // Runs dorna in the test directory with `answers` on its standard input.
  ProgramRun run(const std::string& answers) const {
    return kvx::testkit::run_program(
        {.program = KVX_BIN_DIR "/dorna", .input = answers, .directory = dir_.string()});
  }
};

TEST_F(DornaTest, MillimetreDumpOfTwoMeshesOfTwoStrips) {
  write_file(dir_ / "part.dmp", dumpHeader("Units : MM") + kMeshHead +
                                    "P1: 1.0 2.0 3.0\r\n"
                                    "d2: 1.5 2.0 3.25\r\n"
                                    "D3: 2.0625 -2.0625 0.0005\r\n"
                                    "break\r\n"
                                    "P4: 10 20 30\r\n"
                                    ": mesh 2\r\n" +
                                    kMeshHead +
                                    "P5:-1.25 0.5 7\r\n"
                                    "S\r\n"
                                    "P6: 100.1 200.2 300.3\r\n"
                                    "d7: 4 5 6\r\n");
  const ProgramRun r = run("part.dmp\npart.res\n");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(read_file(dir_ / "part.res"),
            kHeader + kSeparator +
                "     1.000     2.000     3.000 -1003\r\n"
                "     1.500     2.000     3.250 -1003\r\n"
                "     2.063    -2.063     0.001 -1003\r\n" +  // the tie 2.0625 goes away from zero
                kSeparator +
                "    10.000    20.000    30.000 -1003\r\n" + kSeparator +
                "    -1.250     0.500     7.000 -1003\r\n" + kSeparator +
                "   100.100   200.200   300.300 -1003\r\n"
                "     4.000     5.000     6.000 -1003\r\n");
  const std::string stars(53, '*');
  const std::string equals(58, '=');
  EXPECT_EQ(r.out, "\a" + stars +
                       "\n"
                       "*     Converting the Dorna's Mesh/Strip format\n"
                       "*      to the Karvex outil.res format\n"
                       "*        Version : 1.1 3/30/98\n" +
                       stars +
                       "\n\n"
                       "*** Input filename [stem12.dmp] : "
                       "*** output filename [stem12.res] : \n" +
                       equals +
                       "\n"
                       "*** DORNA MESH/STRIP DUMP\n\n"
                       "*** Part : stem12\n\n"
                       "*** Date : 3/30/98\n\n"
                       "*** Operator : bench 2\n\n"
                       "*** Meshes : 2\n\n"
                       "*** Units : MM\n\n" +
                       equals +
                       "\n"
                       "*** Mesh :   1 Strip :   1\r"
                       "*** Mesh :   1 Strip :   2\r"
                       "*** Mesh :   2 Strip :   1\r"
                       "*** Mesh :   2 Strip :   2\r"
                       "\a\n*** DONE\n");
}

TEST_F(DornaTest, InchDumpIsConvertedToMillimetres) {
  // "M" before the ':' of line 7 does not count: the values are inches, times 25.4.
  write_file(dir_ / "part.dmp", dumpHeader("MEASURES : inch") + kMeshHead +
                                    "P1: 1 0.5 -0.125\n"
                                    "d2: 3.937008 0 1e1\n");
  const ProgramRun r = run("part.dmp\nout.txt\n");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(read_file(dir_ / "out.txt"), kHeader + kSeparator +
                                             "    25.400    12.700    -3.175 -1003\r\n"
                                             "   100.000     0.000   254.000 -1003\r\n");
}

TEST_F(DornaTest, UnitLineTable) {
  struct Case {
    const char* line7;
    const char* record;
  };
  const Case cases[] = {
      {"Units : mm", "     2.000     0.000     0.000 -1003\r\n"},              // lower case m
      {"Units : in millimetres", "     2.000     0.000     0.000 -1003\r\n"},  // m anywhere
      {"Units : INCH", "    50.800     0.000     0.000 -1003\r\n"},
      {"Mode: ", "    50.800     0.000     0.000 -1003\r\n"},  // empty after ':'
  };
  for (const Case& c : cases) {
    write_file(dir_ / "u.dmp", dumpHeader(c.line7) + kMeshHead + "P: 2 0 0\r\n");
    const ProgramRun r = run("u.dmp\nu.res\n");
    EXPECT_EQ(r.code, 0) << c.line7;
    EXPECT_EQ(read_file(dir_ / "u.res"), kHeader + kSeparator + c.record) << c.line7;
  }
}

TEST_F(DornaTest, EmptyRepliesConvertTheDefaultNames) {
  write_file(dir_ / "stem12.dmp", dumpHeader("Units: MM") + kMeshHead + "P: 1 2 3\r\n");
  const ProgramRun r = run("\n\n");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(read_file(dir_ / "stem12.res"),
            kHeader + kSeparator + "     1.000     2.000     3.000 -1003\r\n");
}

TEST_F(DornaTest, LongLinesAreReadWhole) {
  // A point line of 300 characters stays one line: its tail is not taken for a strip break.
  const std::string tail(280, '#');
  write_file(dir_ / "l.dmp", dumpHeader("Units: MM") + kMeshHead + "P: 1 2 3 " + tail + "\r\n" +
                                 "d: 4 5 6 " + tail + "\r\n");
  const ProgramRun r = run("l.dmp\nl.res\n");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(read_file(dir_ / "l.res"), kHeader + kSeparator +
                                           "     1.000     2.000     3.000 -1003\r\n"
                                           "     4.000     5.000     6.000 -1003\r\n");
}

TEST_F(DornaTest, InputEndingAfterAStripBreakOrInAMeshHeadEndsNormally) {
  // Neither leaves a separator line at the end of the file.
  const std::string expected = kHeader + kSeparator + "     1.000     2.000     3.000 -1003\r\n";
  write_file(dir_ / "a.dmp", dumpHeader("Units: MM") + kMeshHead + "P: 1 2 3\r\nbreak\r\n");
  ProgramRun r = run("a.dmp\na.res\n");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(read_file(dir_ / "a.res"), expected);
  write_file(dir_ / "b.dmp", dumpHeader("Units: MM") + kMeshHead + "P: 1 2 3\r\n:\r\nh1\r\n");
  r = run("b.dmp\nb.res\n");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(read_file(dir_ / "b.res"), expected);
}

TEST_F(DornaTest, FailuresTable) {
  struct Case {
    const char* what;
    std::string dump;     // written to in.dmp unless empty
    std::string answers;  // the two replies
    std::string message;  // the last console line
  };
  const std::string good = dumpHeader("Units: MM") + kMeshHead + "P: 1 2 3\r\n";
  const Case cases[] = {
      {"missing input", "", "nothere.dmp\nout.res\n", "\a*** ERROR : fopen( nothere.dmp, r )\n"},
      {"output cannot be created", good, "in.dmp\nno/such/dir/out.res\n",
       "\a*** ERROR : fopen( no/such/dir/out.res, w )\n"},
      {"output is the input", good, "in.dmp\n./in.dmp\n",
       "\a*** ERROR : output file ./in.dmp is the input file\n"},
      {"write error", good, "in.dmp\n/dev/full\n", "\a*** ERROR : cannot write file /dev/full\n"},
      {"header cut short", "one\r\ntwo\r\n", "in.dmp\nout.res\n",
       "\a*** ERROR : in.dmp ends inside its header\n"},
      {"unit line without ':'", dumpHeader("Units MM") + kMeshHead + "P: 1 2 3\r\n",
       "in.dmp\nout.res\n", "\a*** ERROR : in.dmp line 7 : no ':' before the unit\n"},
      {"point line without ':'", good + "d 4 5 6\r\n", "in.dmp\nout.res\n",
       "\a*** ERROR : in.dmp line 17 : a point line without ':'\n"},
      {"point line of two numbers", good + "d: 4 5\r\n", "in.dmp\nout.res\n",
       "\a*** ERROR : in.dmp line 17 : fewer than three numbers after ':'\n"},
  };
  for (const Case& c : cases) {
    fs::remove(dir_ / "in.dmp");
    if (!c.dump.empty()) write_file(dir_ / "in.dmp", c.dump);
    const ProgramRun r = run(c.answers);
    EXPECT_EQ(r.code, 255) << c.what;
    ASSERT_GE(r.out.size(), c.message.size()) << c.what;
    EXPECT_EQ(r.out.substr(r.out.size() - c.message.size()), c.message) << c.what << "\n" << r.out;
    EXPECT_EQ(r.out.find("*** DONE"), std::string::npos) << c.what;
    if (!c.dump.empty()) {
      EXPECT_EQ(read_file(dir_ / "in.dmp"), c.dump) << c.what;
    }
  }
}

}  // namespace

namespace {

// A value the reader could not read back as written: not finite (nan, inf, beyond a double),
// or a y or z whose "%10.3f" field has no blank before it and would run into the field before
// it. Each is refused like a line of too few numbers, naming the line, and nothing reports
// "*** DONE".
TEST_F(DornaTest, NonFiniteOrColumnFillingValuesAreRefusedNamingTheLine) {
  struct Case {
    const char* unit;
    const char* point;
    const char* what;  // empty: the line converts
  };
  const Case cases[] = {
      {"Units: MM", "P: nan 2 3", "a number that is not finite after ':'"},
      {"Units: MM", "P: 1 inf 3", "a number that is not finite after ':'"},
      {"Units: MM", "P: 1 2 -inf", "a number that is not finite after ':'"},
      {"Units: MM", "P: 1 2 1e400", "a number that is not finite after ':'"},
      {"Units: MM", "P: 1e39 2 3", "a number that is not finite after ':'"},
      {"Units: MM", "P: 1 100000 3", "a number too large for its column"},
      {"Units: MM", "P: 1 2 1000000", "a number too large for its column"},
      {"Units: MM", "P: 1 99999.9996 3", "a number too large for its column"},
      {"Units: inch", "P: 1 2 3937.1", "a number too large for its column"},
      {"Units: MM", "P: 100000 99999.5 -99999.5", ""},  // x starts its line; the rest fits
  };
  for (const Case& c : cases) {
    const std::string dump = dumpHeader(c.unit) + kMeshHead + c.point + "\r\n";
    write_file(dir_ / "in.dmp", dump);
    fs::remove(dir_ / "out.res");
    const ProgramRun r = run("in.dmp\nout.res\n");
    if (*c.what == '\0') {
      EXPECT_EQ(r.code, 0) << c.point << r.out;
      EXPECT_EQ(read_file(dir_ / "out.res"),
                kHeader + kSeparator + "100000.000 99999.500-99999.500 -1003\r\n");
      continue;
    }
    const std::string message = "\a*** ERROR : in.dmp line 16 : " + std::string(c.what) + "\n";
    EXPECT_EQ(r.code, 255) << c.point;
    EXPECT_TRUE(r.out.ends_with(message)) << c.point << "\n" << r.out;
    EXPECT_EQ(r.out.find("*** DONE"), std::string::npos) << c.point;
  }
}

// An input that is a FIFO would wait for ever, a device read without end: both are refused at
// once, naming them.
TEST_F(DornaTest, AnInputThatIsAFifoOrADeviceIsRefusedNamingIt) {
  ASSERT_EQ(mkfifo((dir_ / "pipe.dmp").c_str(), 0600), 0);
  for (const std::string name : {"pipe.dmp", "/dev/zero", "."}) {
    const ProgramRun r = kvx::testkit::run_program({.program = KVX_BIN_DIR "/dorna",
                                                    .input = name + "\nout.res\n",
                                                    .directory = dir_.string(),
                                                    .deadline_seconds = 10});
    EXPECT_TRUE(r.ended) << name;
    EXPECT_EQ(r.code, 255) << name;
    EXPECT_TRUE(r.out.ends_with("\a*** ERROR : " + name + " is not a regular file\n")) << r.out;
    EXPECT_FALSE(fs::exists(dir_ / "out.res")) << name;
  }
}

}  // namespace

namespace {

// A failed allocation under a memory limit (one 60 MB line, 60 MB of address space) ends with
// "*** ERROR : out of memory" and exit -1, not an uncaught exception. The sanitizer build skips
// it: an address-space limit leaves no room for their shadow memory.
TEST_F(DornaTest, AFailedAllocationUnderAMemoryLimitEndsWithOutOfMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an address-space limit cannot hold the sanitizers' shadow memory";
#endif
  write_file(dir_ / "big.dmp", dumpHeader("Units: MM") + kMeshHead + "P: 1 2 3 " +
                                   std::string(60000000, 'x') + "\r\n");
  const ProgramRun r = kvx::testkit::run_program(
      {.program = "/bin/sh",
       .args = {"-c", "ulimit -v 60000 && exec \"$0\"", KVX_BIN_DIR "/dorna"},
       .input = "big.dmp\nbig.res\n",
       .directory = dir_.string()});
  EXPECT_EQ(r.code, 255) << r.err;
  EXPECT_TRUE(r.out.ends_with("\a*** ERROR : out of memory\n")) << r.out.substr(0, 400);
  EXPECT_EQ(r.err.find("bad_alloc"), std::string::npos) << r.err;
}

}  // namespace
