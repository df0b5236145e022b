// Shared by the tests of the error protocol, the fatal messages and the opening of files by
// pattern: a fixture whose scratch directory is $TMP for the protocol probe, which it runs as a
// child process with the steps a test chooses.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "testkit/program_run.h"
#include "testkit/scratch_dir.h"

namespace kvx::testkit {

// Runs the probe with the steps; KVXTMPDIR (and so $TMP) is `tmp`.
inline ProgramRun run_probe(const std::string& tmp, const std::vector<std::string>& steps) {
  return run_program({.program = KVX_PROTOCOL_PROBE,
                      .args = steps,
                      .name = "protocol_probe",
                      .environment = environment_with({{"KVXTMPDIR", tmp}})});
}

class ProtocolTest : public ScratchDirTest {
 protected:
  // With name_as_tmp, the test's own process sees the directory as $TMP too.
  explicit ProtocolTest(bool name_as_tmp = false) : ScratchDirTest(name_as_tmp, "kvxp") {}

  std::filesystem::path file(const std::string& name) const { return dir_ / name; }
  bool exists(const std::string& name) const { return std::filesystem::exists(file(name)); }

  // Runs the probe with the steps and the test's directory as $TMP.
  ProgramRun run(const std::vector<std::string>& steps) const {
    return run_probe(dir_.string(), steps);
  }
};

}  // namespace kvx::testkit
