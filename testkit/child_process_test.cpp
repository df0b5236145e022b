/*
 * Exercises the child helpers and the scratch directory with real processes and real permissions.
 * Failures expected from a child are caught in the parent by gtest's failure-expecting macros,
 * which also shows that they crossed the process boundary.
 */
#include "testkit/child_process.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "testkit/file_bytes.h"
#include "testkit/scratch_dir.h"

namespace kvx::testkit {
namespace {

namespace fs = std::filesystem;

TEST(RunUnprivileged, TheCheckRunsWithoutRootInAHandedOverDirectory) {
  ScratchDir dir;
  const std::string locked = dir.make_dir("locked");
  // Root would write here regardless of the mode, so the refused write to locked/f shows that the
  // check runs without root's rights.
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  run_unprivileged(
      [&] {
        EXPECT_NE(geteuid(), 0u);
        EXPECT_NE(getegid(), 0u);
        EXPECT_TRUE(write_file(dir.path("mine"), "x"));
        EXPECT_FALSE(write_file(dir.path("locked/f"), "x"));
      },
      {dir.root()});
  EXPECT_EQ(dir.read("mine"), "x");
  EXPECT_FALSE(dir.exists("locked/f"));
}

TEST(RunUnprivileged, FailuresOfTheChildAreReportedHere) {
  EXPECT_NONFATAL_FAILURE(run_unprivileged([] { EXPECT_EQ(1 + 1, 3) << "sum"; }), "sum");
  // A fatal failure ends the check, not the child.
  EXPECT_NONFATAL_FAILURE(run_unprivileged([] { ASSERT_TRUE(false) << "first"; }), "first");
  // Exit code 0 is not enough: the report lacks its closing mark, so the parent still records a
  // failure.
  EXPECT_NONFATAL_FAILURE(run_unprivileged([] { _exit(0); }), "did not come back");
}

TEST(RunUnprivileged, StateChangedByTheCheckStaysInTheChild) {
  static int value = 1;
  run_unprivileged([] { value = 2; });
  EXPECT_EQ(value, 1);
}

TEST(Children, ExitCodesAndTheStartGate) {
  EXPECT_EQ(wait_child(start_child([] { return 7; })), 7);
  // abort() ends the child by a signal, which wait_child turns into -1.
  EXPECT_EQ(wait_child(start_child([]() -> int { abort(); })), -1);
  ScratchDir dir;
  StartGate gate;
  const pid_t child = start_child([&] {
    gate.pass();
    return dir.exists("flag") ? 0 : 1;
  });
  // Gives a child that wrongly runs ahead time to look before the flag exists; it would then exit
  // with 1.
  usleep(100'000);
  dir.write("flag", "");
  gate.open();
  EXPECT_EQ(wait_child(child), 0) << "the child went on before the gate opened";
}

TEST(ScratchDirs, FreshAndRemovedEvenWhenLocked) {
  std::string root;
  {
    ScratchDir dir;
    root = dir.root();
    EXPECT_TRUE(fs::is_empty(root));
    EXPECT_EQ(dir.write("a/b/c", std::string("\0\r\n", 3)), root + "/a/b/c");
    EXPECT_EQ(read_bytes(root + "/a/b/c"), (Bytes{0, '\r', '\n'}));
    // Without write permission on "a", an ordinary user cannot delete "a/b", so the removal at the
    // end of the scope has to cope with that.
    fs::permissions(dir.path("a"), fs::perms::owner_read | fs::perms::owner_exec);
    ScratchDir other;
    EXPECT_NE(other.root(), root);
  }
  EXPECT_FALSE(fs::exists(root));
}

}  // namespace
}  // namespace kvx::testkit
