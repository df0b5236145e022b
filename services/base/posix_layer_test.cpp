#include "services/base/posix_layer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "testkit/file_bytes.h"
#include "testkit/program_run.h"
#include "testkit/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

class PosixTest : public kvx::testkit::ScratchDirTest {
 protected:
  const std::string root_ = dir_.string();
};

using kvx::testkit::write_file;

TEST_F(PosixTest, DirectoryEntriesAreSortedBytewise) {
  for (const char* f : {"b", "B", "a", "\xc3\xa9", "_", "Z1"}) write_file(root_ + "/" + f, "");
  fs::create_directory(root_ + "/dir");
  auto names = kvx::posix::directory_entries(root_);
  ASSERT_TRUE(names.has_value());
  // Bytes compare unsigned: upper case before lower case, bytes of 128 and above last.
  const std::vector<std::string> expected = {".", "..", "B",   "Z1",      "_",
                                             "a", "b",  "dir", "\xc3\xa9"};
  EXPECT_EQ(*names, expected);
  EXPECT_FALSE(kvx::posix::directory_entries(root_ + "/none").has_value());
}

TEST_F(PosixTest, FileAttributes) {
  write_file(root_ + "/f", "12345");
  auto f = kvx::posix::file_attributes(root_ + "/f");
  ASSERT_TRUE(f.has_value());
  EXPECT_FALSE(f->is_directory);
  EXPECT_EQ(f->size, 5);
  EXPECT_LE(std::llabs(f->mtime - kvx::posix::now_seconds()), 5);
  auto d = kvx::posix::file_attributes(root_);
  ASSERT_TRUE(d.has_value());
  EXPECT_TRUE(d->is_directory);
  EXPECT_FALSE(kvx::posix::file_attributes(root_ + "/none").has_value());
}

TEST_F(PosixTest, MakeDeleteRename) {
  using kvx::posix::MkdirResult;
  EXPECT_EQ(kvx::posix::make_directory(root_ + "/d"), MkdirResult::created);
  EXPECT_EQ(kvx::posix::make_directory(root_ + "/d"), MkdirResult::exists);
  EXPECT_EQ(kvx::posix::make_directory(root_ + "/x/y"), MkdirResult::failed);
  write_file(root_ + "/f", "z");
  EXPECT_TRUE(kvx::posix::rename_file(root_ + "/f", root_ + "/g"));
  EXPECT_FALSE(kvx::posix::rename_file(root_ + "/f", root_ + "/h"));
  EXPECT_TRUE(kvx::posix::delete_file(root_ + "/g"));
  EXPECT_FALSE(kvx::posix::delete_file(root_ + "/g"));
}

TEST(Posix, Environment) {
  EXPECT_TRUE(kvx::posix::set_env("KVX_POSIX_TEST_VAR", "v a l"));
  EXPECT_EQ(kvx::posix::get_env("KVX_POSIX_TEST_VAR"), "v a l");
  unsetenv("KVX_POSIX_TEST_VAR");
  EXPECT_FALSE(kvx::posix::get_env("KVX_POSIX_TEST_VAR").has_value());
}

TEST(Posix, ProcessClockAndMemory) {
  EXPECT_EQ(kvx::posix::own_pid(), static_cast<int>(getpid()));
  EXPECT_GE(kvx::posix::cpu_count(), 1);
  EXPECT_GT(kvx::posix::available_memory(), 0u);
  const kvx::posix::LocalTime t = kvx::posix::local_time();
  EXPECT_GE(t.year, 2000);
  EXPECT_TRUE(t.month >= 1 && t.month <= 12);
  EXPECT_TRUE(t.day >= 1 && t.day <= 31);
  EXPECT_TRUE(t.hour >= 0 && t.hour <= 23);
  EXPECT_TRUE(t.minute >= 0 && t.minute <= 59);
  EXPECT_TRUE(t.second >= 0 && t.second <= 60);
}

TEST(Posix, SleepWaitsAtLeastTheTimeAsked) {
  const auto start = std::chrono::steady_clock::now();
  kvx::posix::sleep_seconds(0.05);
  kvx::posix::sleep_seconds(-1);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(50));
  EXPECT_LT(waited, std::chrono::seconds(5));
}

TEST(Posix, InitProcessIgnoresSigpipe) {
  EXPECT_EXIT(
      {
        kvx::posix::init_process();
        int fds[2];
        if (pipe(fds) != 0) std::_Exit(2);
        close(fds[0]);
        // Without the ignore, this write kills the process with SIGPIPE.
        std::_Exit(write(fds[1], "x", 1) < 0 && errno == EPIPE ? 7 : 3);
      },
      ::testing::ExitedWithCode(7), "");
}

}  // namespace

namespace {

// The file calls and their fault plan, seen from a child process that makes eight calls
// (open, write, close, rename, open, read, close, unlink) and prints how each went.
class FileCallPlanTest : public kvx::testkit::ScratchDirTest {
 protected:
  kvx::testkit::ProgramRun run(const std::vector<std::pair<std::string, std::string>>& plan) {
    return kvx::testkit::run_program({.program = KVX_FILE_CALLS_PROBE,
                                      .environment = kvx::testkit::environment_with(plan),
                                      .directory = dir_.string()});
  }
  std::string log() const { return path("fault.log"); }
};

const char* const kCalls[] = {"open", "write", "close", "rename",
                              "open", "read",  "close", "unlink"};

// The lines of a run where call `failed` (1-based, 0 for none) answered `error`. The calls after
// a failure depend on it (a write on a descriptor that never opened), so a test compares only
// the lines up to the failure.
std::string expected(int failed, const std::string& error) {
  std::string s;
  for (int i = 1; i <= 8; ++i) {
    s += std::string(kCalls[i - 1]) + " " + (i == failed ? error : "ok") + "\n";
  }
  return s;
}

TEST_F(FileCallPlanTest, WithoutAPlanEveryCallIsPlainAndNothingIsLogged) {
  const auto r = run({{"KVX_FAULT_LOG", log()}});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, expected(0, ""));
  EXPECT_FALSE(fs::exists(log()));
}

TEST_F(FileCallPlanTest, TheNthFileCallFailsWithTheChosenErrorAndIsLoggedWithItsFile) {
  const char* files[] = {"a", "a", "a", "b", "b", "b", "b", "b"};
  for (const char* error : {"EIO", "ENOSPC"}) {
    for (int n = 1; n <= 8; ++n) {
      fs::remove(log());
      fs::remove(dir_ / "a");
      fs::remove(dir_ / "b");
      const auto r = run({{"KVX_FAULT_AT", std::to_string(n)},
                          {"KVX_FAULT_ERRNO", error},
                          {"KVX_FAULT_LOG", log()}});
      EXPECT_EQ(r.code, 0);
      // Up to and with the failed call, the lines are as planned.
      const std::string want = expected(n, error);
      std::size_t cut = 0;
      for (int i = 0; i < n; ++i) cut = want.find('\n', cut) + 1;
      EXPECT_EQ(r.out.substr(0, cut), want.substr(0, cut)) << error << " at " << n;
      EXPECT_EQ(kvx::testkit::read_file(log()),
                std::string(kCalls[n - 1]) + " " + std::to_string(n) + " " + files[n - 1] + "\n")
          << error << " at " << n;
    }
  }
  // A plan beyond the last call fails nothing and logs nothing.
  fs::remove(log());
  const auto r = run({{"KVX_FAULT_AT", "9"}, {"KVX_FAULT_LOG", log()}});
  EXPECT_EQ(r.out, expected(0, ""));
  EXPECT_FALSE(fs::exists(log()));
}

TEST_F(FileCallPlanTest, AKillAtTheKthWriteEndsTheProcessBeforeItWrites) {
  const auto r = run({{"KVX_KILL_AT_WRITE", "1"}, {"KVX_FAULT_LOG", log()}});
  EXPECT_EQ(r.code, -1) << "killed by a signal";
  EXPECT_EQ(r.out, "open ok\n");
  EXPECT_EQ(kvx::testkit::read_file(dir_ / "a"), "") << "nothing was written";
  EXPECT_EQ(kvx::testkit::read_file(log()), "kill 1 a\n");
  // The second write never comes: the run ends normally, nothing logged.
  fs::remove(log());
  const auto whole = run({{"KVX_KILL_AT_WRITE", "2"}, {"KVX_FAULT_LOG", log()}});
  EXPECT_EQ(whole.code, 0);
  EXPECT_FALSE(fs::exists(log()));
}

}  // namespace
