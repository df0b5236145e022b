#include "curves/files/command_line.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Runs the probe with argv = {name, args...} and returns its standard output.
std::string run_probe(const std::string& name, const std::vector<std::string>& args) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<std::string> all{name};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  EXPECT_EQ(posix_spawn(&pid, KVX_ARGV_PROBE, &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string out;
  char buf[256];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return out;
}

const char* const kUnchanged = "############";

TEST(Argv, NoArgument) {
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
  EXPECT_NE(out.find("\n1:[            ]\n"), std::string::npos) << out;
}

}  // namespace
