// Shared by the tests of the error protocol, the fatal messages and the file helpers: a scratch
// temporary directory per test, whole-file access, and runs of the protocol probe as a child
// process with that directory as $TMP.
#pragma once

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace kvx::protocol_testing {

inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_text(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// What a child process left: its standard output and error and its exit code (-1 when it did
// not exit normally).
struct ProbeRun {
  std::string out;
  std::string err;
  int code = -1;
};

inline std::string drain(int fd) {
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
  close(fd);
  return text;
}

// Runs the probe with the steps; KVXTMPDIR (and so $TMP) is `tmp`.
inline ProbeRun run_probe(const std::string& tmp, const std::vector<std::string>& steps) {
  int out[2];
  int err[2];
  EXPECT_EQ(pipe(out), 0);
  EXPECT_EQ(pipe(err), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, err[0]);
  std::vector<std::string> env_text;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::strncmp(*e, "KVXTMPDIR=", 10) != 0) env_text.emplace_back(*e);
  }
  env_text.push_back("KVXTMPDIR=" + tmp);
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> all{"protocol_probe"};
  all.insert(all.end(), steps.begin(), steps.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  EXPECT_EQ(posix_spawn(&pid, KVX_PROTOCOL_PROBE, &actions, nullptr, argv.data(), envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  close(err[1]);
  ProbeRun run;
  // The outputs are small: draining one pipe, then the other, cannot block the child.
  run.out = drain(out[0]);
  run.err = drain(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) run.code = WEXITSTATUS(status);
  return run;
}

// A fresh directory for each test, used as $TMP.
class ProtocolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Short names, so that file names in messages stay below the widths that cut or wrap them.
    static int count = 0;
    dir_ = std::filesystem::path(::testing::TempDir()) /
           ("kvxp" + std::to_string(getpid()) + "_" + std::to_string(++count));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::filesystem::path file(const std::string& name) const { return dir_ / name; }
  bool exists(const std::string& name) const { return std::filesystem::exists(file(name)); }
  ProbeRun run(const std::vector<std::string>& steps) const {
    return run_probe(dir_.string(), steps);
  }

  std::filesystem::path dir_;
};

}  // namespace kvx::protocol_testing
