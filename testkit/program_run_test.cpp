/*
 * Runs small shell scripts through run_program and checks the captured streams, exit code and
 * deadline handling. The scripts echo what they were given, so arguments, environment and input
 * are checked from the child's side.
 */
#include "testkit/program_run.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>

#include "testkit/scratch_dir.h"

namespace kvx::testkit {
namespace {

const char* const kShell = "/bin/sh";

TEST(RunProgram, CapturesCodeOutputAndErrorAndFeedsTheInput) {
  const ProgramRun r = run_program({.program = kShell,
                                    .args = {"-c", "read a; echo \"$a-$X\"; echo oops >&2; exit 3"},
                                    .environment = std::vector<std::string>{"X=y"},
                                    .input = "line\n"});
  EXPECT_TRUE(r.ended);
  EXPECT_EQ(r.code, 3);
  EXPECT_EQ(r.out, "line-y\n");
  EXPECT_EQ(r.err, "oops\n");
}

// The working directory compares equal to the output of pwd because root() has no symbolic links.
// "e" comes before "o" because both streams share one pipe, which keeps the order of writing.
TEST(RunProgram, NameDirectoryAndMergedError) {
  ScratchDir dir;
  const ProgramRun r = run_program({.program = kShell,
                                    .args = {"-c", "echo $0; pwd; echo e >&2; echo o"},
                                    .name = "probe",
                                    .directory = dir.root(),
                                    .error_to_output = true});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "probe\n" + dir.root() + "\ne\no\n");
  EXPECT_EQ(r.err, "");
}

TEST(RunProgram, ChangedEnvironmentKeepsTheRest) {
  // Set in this process, since environment_with starts from its environment; both are removed
  // again after the run.
  setenv("KVX_KIT_KEPT", "kept", 1);
  setenv("KVX_KIT_CHANGED", "old", 1);
  const ProgramRun r = run_program(
      {.program = kShell,
       .args = {"-c", "echo $KVX_KIT_KEPT $KVX_KIT_CHANGED $KVX_KIT_NEW"},
       .environment = environment_with({{"KVX_KIT_CHANGED", "new"}, {"KVX_KIT_NEW", "added"}})});
  unsetenv("KVX_KIT_KEPT");
  unsetenv("KVX_KIT_CHANGED");
  EXPECT_EQ(r.out, "kept new added\n");
}

// A program waiting for console input never sees the end of its input: it is killed at the
// deadline and the test fails.
TEST(RunProgram, ProgramWaitingForInputFailsAtTheDeadline) {
  ProgramRun r;
  // The macro expects the failure that run_program reports, so this test passes; `r` is declared
  // outside to be checked afterwards.
  EXPECT_NONFATAL_FAILURE(r = run_program({.program = kShell,
                                           .args = {"-c", "echo start; read a; echo never"},
                                           .deadline_seconds = 1}),
                          "did not end within 1 s");
  EXPECT_FALSE(r.ended);
  EXPECT_EQ(r.code, -1);
  // Output captured before the kill is kept.
  EXPECT_EQ(r.out, "start\n");
}

TEST(RunProgram, InputLargerThanAPipeAndAProgramThatStopsReadingIt) {
  // 1 << 20 is 1048576 bytes, more than a pipe holds by default, so feeding it takes many partial
  // writes.
  const std::string big(1 << 20, 'x');
  ProgramRun r = run_program({.program = kShell, .args = {"-c", "wc -c"}, .input = big});
  // Some versions of wc pad the count with spaces, so the number must only be the first thing
  // after them.
  EXPECT_EQ(r.out.find_first_not_of(' '), r.out.find("1048576"));
  r = run_program({.program = kShell, .args = {"-c", "exit 5"}, .input = big});
  EXPECT_EQ(r.code, 5);
}

}  // namespace
}  // namespace kvx::testkit
