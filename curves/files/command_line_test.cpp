/*
 * Runs a probe program with chosen arguments and compares its printed output with the expected
 * text; each case needs a process of its own, as the command line is read once per process. The
 * cases cover no arguments, short and overlong ones, and an empty one.
 */
#include "curves/files/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/program_run.h"

namespace {

// Runs the probe with argv = {name, args...} and returns its standard output.
std::string run_probe(const std::string& name, const std::vector<std::string>& args) {
  const kvx::testkit::ProgramRun r =
      kvx::testkit::run_program({.program = KVX_ARGV_PROBE, .args = args, .name = name});
  EXPECT_EQ(r.code, 0);
  return r.out;
}

const char* const kUnchanged = "############";

TEST(Argv, NoArgument) {
  // With no arguments count + 1 is 1, so number 1 is asked twice and its line appears twice.
  const std::string want = std::string("count=0\n") + "-1:[" + kUnchanged + "]\n" +
                           "0:[zlevsort    ]\n" + "1:[" + kUnchanged + "]\n" + "2:[" + kUnchanged +
                           "]\n" + "1:[" + kUnchanged + "]\n" +
                           // 65537 taken as a 16-bit number is 1.
                           "65537:[" + kUnchanged + "]\n";
  EXPECT_EQ(run_probe("zlevsort", {}), want);
}

TEST(Argv, ArgumentsArePaddedOrCut) {
  const std::string want = std::string("count=2\n") + "-1:[" + kUnchanged + "]\n" +
                           "0:[restloop    ]\n" + "1:[curve       ]\n" + "2:[a long argum]\n" +
                           "3:[" + kUnchanged + "]\n" + "65537:[curve       ]\n";
  EXPECT_EQ(run_probe("restloop", {"curve", "a long argument"}), want);
}

TEST(Argv, EmptyArgumentIsBlank) {
  const std::string out = run_probe("p", {""});
  EXPECT_NE(out.find("count=1\n"), std::string::npos) << out;
  // The leading newline ties the match to number 1, since the line for -1 also contains "1:[".
  EXPECT_NE(out.find("\n1:[            ]\n"), std::string::npos) << out;
}

}  // namespace
