// Running a built program from a test: its arguments, environment, working directory and
// standard input chosen by the test; its exit code, standard output and standard error
// captured. A program that does not end by the deadline is killed and the test fails.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kvx::testkit {

struct ProgramCall {
  std::string program{};            // path of the executable
  std::vector<std::string> args{};  // argv[1], argv[2], ...
  std::string name{};               // argv[0]; the program's file name when empty
  // The whole environment, "NAME=value" each; this process's own when not given.
  std::optional<std::vector<std::string>> environment{};
  // Standard input: these bytes, then the end of the file; when not given, a pipe held open
  // without data, so that a program waiting for console input meets the deadline.
  std::optional<std::string> input{};
  std::string directory{};       // the working directory; this process's own when empty
  bool error_to_output = false;  // standard error goes to the same capture as the output
  int deadline_seconds = 60;
};

struct ProgramRun {
  int code = -1;  // the exit code; -1 when the program did not exit normally
  std::string out;
  std::string err;    // empty with error_to_output
  bool ended = true;  // false when it was killed at the deadline
};

ProgramRun run_program(const ProgramCall& call);

// This process's environment with the named variables set to these values (added or replaced).
std::vector<std::string> environment_with(
    const std::vector<std::pair<std::string, std::string>>& changes);

}  // namespace kvx::testkit
