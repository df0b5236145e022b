// The temporary directory and the zone numbers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "services/names/environment.h"
#include "services/names/names_test_support.h"
#include "testkit/child_process.h"
#include "testkit/hook_capture.h"
#include "testkit/scratch_dir.h"

namespace {

using kvx::testkit::HookCapture;
using kvx::testkit::literal;
using kvx::testkit::ScratchDir;

// Cleared before and after each test, so that values from the calling shell or an earlier test
// cannot leak in. A leftover KVXTMPDIR alone would bypass the zone number logic.
const char* const kVariables[] = {"KVXHOME", "KVXZONE", "KVXTMP", "KVXTMPDIR", "KVXCONF"};

class TmpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : kVariables) ::unsetenv(v);
    // The temporary directory is cached within the process, so without this reset a test would get
    // the directory of the one before it.
    kvx::reset_environment_for_tests();
    dir.write("home/config/environ.cfg", "[path]\nENV = " + dir.path("home/config") + "\n");
    set("KVXHOME", dir.path("home"));
    set("KVXZONE", dir.path("zone"));
    set("KVXTMP", dir.path("tmp"));
    set("KVXCONF", dir.path("conf"));
    // Just the zone directory is made here. The code under test creates the zone file but not its
    // parent, whereas it makes the directory below KVXTMP with its parents.
    std::filesystem::create_directories(dir.path("zone"));
  }
  void TearDown() override {
    for (const char* v : kVariables) ::unsetenv(v);
    kvx::reset_environment_for_tests();
  }
  void set(const char* name, const std::string& value) { ::setenv(name, value.c_str(), 1); }
  // The marker keeps an undefined TMP apart from one defined as empty text.
  std::string tmp() { return kvx::get_variable("TMP").value_or("<null>"); }

  ScratchDir dir;
  HookCapture hooks;
};

TEST_F(TmpTest, GivenDirectlyIsUsedAsItStands) {
  set("KVXTMPDIR", dir.path("given/not/there"));
  // KVXTMPDIR is returned before the cache or the zone file is looked at, so no directory is
  // created and no number is drawn.
  EXPECT_EQ(tmp(), dir.path("given/not/there"));
  EXPECT_FALSE(dir.exists("given"));
  EXPECT_FALSE(dir.exists("zone/workzone.num"));
  std::string origin;
  kvx::variable_origin(origin, "TMP", "");
  EXPECT_EQ(origin, "from environment variable KVXTMPDIR");
}

// The counter holds the last number given out: 2a is read, 2b is written back, and the same 2b
// goes into the zone file and names the directory.
TEST_F(TmpTest, NewZoneDrawsTheNextNumber) {
  dir.write("conf/workzone.num", "0000002a\n");
  EXPECT_EQ(tmp(), dir.path("tmp/0000002b"));
  EXPECT_TRUE(std::filesystem::is_directory(dir.path("tmp/0000002b")));
  EXPECT_EQ(dir.read("conf/workzone.num"), "0000002b\n");
  EXPECT_EQ(dir.read("zone/workzone.num"), "0000002b\n");
}

TEST_F(TmpTest, CounterReadAsHexadecimal) {
  // Each result is the parsed value plus one, in eight digits: 0x1F is 31, so 32 is written as
  // 00000020. Text without digits counts as 0 and gives 1, and ffffffff wraps to 0. The 15-digit
  // text is longer than its replacement, so the file must also be cut to its new length.
  const std::pair<const char*, const char*> cases[] = {
      {"zz\n", "00000001"},               // not hexadecimal: restarts
      {"0x1F\n", "00000020"},             // as "%x" reads it
      {"  ff  \r\n", "00000100"},         // blanks around it
      {"00000000000000a\n", "0000000b"},  // a longer text is rewritten whole
      {"ffffffff\n", "00000000"},         // 32-bit counter
  };
  for (const auto& [counter, number] : cases) {
    // Both the cache and the zone file must go, since either one would supply the previous case's
    // number and the counter would not be read.
    kvx::reset_environment_for_tests();
    std::filesystem::remove(dir.path("zone/workzone.num"));
    dir.write("conf/workzone.num", counter);
    EXPECT_EQ(tmp(), dir.path("tmp/") + number) << counter;
    EXPECT_EQ(dir.read("conf/workzone.num"), std::string(number) + "\n") << counter;
  }
}

TEST_F(TmpTest, ZoneNumberIsTheFirstLineWithoutTrailingBlanks) {
  dir.write("zone/workzone.num", "  12ab  \r\nsecond line\n");
  // Leading blanks stay and become part of the directory name. A zone number is taken as text and
  // is not parsed as hexadecimal.
  EXPECT_EQ(tmp(), dir.path("tmp/  12ab"));
  EXPECT_FALSE(dir.exists("conf/workzone.num"));  // nothing drawn
}

TEST_F(TmpTest, CachedDirectoryIsCreatedAgainWhenRemoved) {
  dir.write("zone/workzone.num", "00000007\n");
  EXPECT_EQ(tmp(), dir.path("tmp/00000007"));
  std::filesystem::remove_all(dir.path("tmp"));
  dir.write("zone/workzone.num", "00000008\n");  // the cache wins over the file
  EXPECT_EQ(tmp(), dir.path("tmp/00000007"));
  EXPECT_TRUE(std::filesystem::is_directory(dir.path("tmp/00000007")));
}

// The expansion of $KVXCONF fails with -43, which is traced, and the counter below KVXHOME is used
// instead.
TEST_F(TmpTest, CounterOfTheInstallationWithoutKvxconf) {
  ::unsetenv("KVXCONF");
  dir.write("home/client/kvxconf/workzone.num", "00000010\n");
  EXPECT_EQ(tmp(), dir.path("tmp/00000011"));
  EXPECT_EQ(dir.read("home/client/kvxconf/workzone.num"), "00000011\n");
  EXPECT_TRUE(hooks.has("T:$KVXCONF/workzone.num expansion error : -43"));
}

// The zone number is read, but the path built from $KVXTMP cannot be expanded. That leaves TMP
// without a value, whereas a missing KVXZONE ends the program.
TEST_F(TmpTest, UndefinedKvxtmpLeavesTmpUndefined) {
  ::unsetenv("KVXTMP");
  dir.write("zone/workzone.num", "00000007\n");
  EXPECT_EQ(tmp(), "<null>");
}

using TmpDeathTest = TmpTest;

TEST_F(TmpDeathTest, UnusableZoneNumbersAreRefused) {
  const std::string zone_file = dir.path("zone/workzone.num");
  // The number becomes one path component, so empty text, "." and "..", separators and control
  // characters are refused. The last literal is split because a 'b' directly after \x7f would be
  // read as another hexadecimal digit.
  for (const char* bytes : {"", "\n", "   \n", ".\n", "..\n", "a/b\n", "a\\b\n", "a\tb\n",
                            "a\x7f"
                            "b\n"}) {
    dir.write("zone/workzone.num", bytes);
    // The statement runs in a child process, so nothing is cached in this one between cases.
    EXPECT_EXIT(tmp(), ::testing::ExitedWithCode(255),
                literal("Error reading file '" + zone_file + "'\n"))
        << "zone file bytes: '" << bytes << "'";
  }
}

TEST_F(TmpDeathTest, MissingPiecesAreFatal) {
  // With neither a zone file nor a counter file present, drawing a number fails when the counter
  // is opened.
  EXPECT_EXIT(tmp(), ::testing::ExitedWithCode(255),
              literal("Error reading '" + dir.path("conf/workzone.num") + "' file\n"));
  ::unsetenv("KVXZONE");
  EXPECT_EXIT(tmp(), ::testing::ExitedWithCode(255), "KVXZONE is not defined\n");
}

TEST_F(TmpDeathTest, ZoneFileAndDirectoryThatCannotBeMadeAreFatal) {
  // The counter must exist here so that drawing gets past it and fails at the zone file.
  dir.write("conf/workzone.num", "00000001\n");
  set("KVXZONE", dir.path("no/zone"));  // the zone's directory is missing
  EXPECT_EXIT(tmp(), ::testing::ExitedWithCode(255),
              literal("Error creating '" + dir.path("no/zone/workzone.num") + "' file\n"));
  set("KVXZONE", dir.path("zone"));
  // An existing zone file skips the drawing, which leaves creating the directory as the step that
  // fails.
  dir.write("zone/workzone.num", "00000007\n");
  dir.write("file", "x");
  set("KVXTMP", dir.path("file"));  // a plain file where the parent directory should be
  EXPECT_EXIT(tmp(), ::testing::ExitedWithCode(255),
              literal("Could not create temporary directory '" + dir.path("file/00000007") + "'"));
}

// Programs that start in new zones at the same moment each draw their own number: the counter
// is read, increased and rewritten under a lock. Every child process waits on a pipe so that
// all of them start together, then draws numbers for several fresh zones of its own.
TEST_F(TmpTest, ProcessesStartingTogetherDrawDistinctNumbers) {
  constexpr int kProcesses = 8;
  constexpr int kZonesEach = 12;
  dir.write("conf/workzone.num", "00000000\n");
  for (int p = 0; p < kProcesses; ++p)
    for (int z = 0; z < kZonesEach; ++z)
      std::filesystem::create_directories(
          dir.path("z" + std::to_string(p) + "_" + std::to_string(z)));
  kvx::testkit::StartGate gate;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    children.push_back(kvx::testkit::start_child([&, p] {
      gate.pass();
      for (int z = 0; z < kZonesEach; ++z) {
        // Without the reset, each later zone would get the cached directory of the first and draw
        // nothing.
        kvx::reset_environment_for_tests();
        ::setenv("KVXZONE", dir.path("z" + std::to_string(p) + "_" + std::to_string(z)).c_str(), 1);
        // A failure is reported through the exit code, because a test expectation failing in the
        // child would not reach the parent.
        if (!kvx::get_variable("TMP")) return 2;
      }
      return 0;
    }));
  }
  gate.open();  // every child starts now
  // The files may be read only after all children have ended.
  for (pid_t pid : children) EXPECT_EQ(kvx::testkit::wait_child(pid), 0);
  std::set<std::string> numbers;
  for (int p = 0; p < kProcesses; ++p)
    for (int z = 0; z < kZonesEach; ++z)
      numbers.insert(dir.read("z" + std::to_string(p) + "_" + std::to_string(z) + "/workzone.num"));
  // The set drops duplicates, so a full count of 96 means that no two zones share a number.
  EXPECT_EQ(numbers.size(), static_cast<std::size_t>(kProcesses * kZonesEach));
  char last[16];
  // The counter started at 0, so after 96 draws it must read 00000060. A lower value would mean a
  // lost increase.
  std::snprintf(last, sizeof last, "%08x\n", kProcesses * kZonesEach);
  EXPECT_EQ(dir.read("conf/workzone.num"), last);
  // The set holds whole file contents, line end included, which is why `last` ends with one too.
  EXPECT_EQ(numbers.count(last), 1u);
}

}  // namespace
