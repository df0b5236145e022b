#include "services/files/lock_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "services/base/posix_layer.h"
#include "testkit/child_process.h"
#include "testkit/file_bytes.h"
#include "testkit/scratch_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

using kvx::testkit::read_file;
using kvx::testkit::start_child;
using kvx::testkit::wait_child;
using kvx::testkit::write_file;

std::string id_text(long pid) { return std::to_string(pid) + std::string(1, '\0'); }

// The id of a process that has ended.
long dead_pid() {
  const pid_t child = start_child([] { return 0; });
  wait_child(child);
  return child;
}

// One value passed from a child process to the test through a pipe.
class Channel {
 public:
  Channel() {
    if (pipe(fds_) != 0) std::abort();
  }
  ~Channel() {
    close(fds_[0]);
    close(fds_[1]);
  }
  void send(double v) { (void)!write(fds_[1], &v, sizeof v); }
  double receive() {
    double v = -1;
    return read(fds_[0], &v, sizeof v) == sizeof v ? v : -1;
  }

 private:
  int fds_[2];
};

class LockTest : public ::testing::Test {
 protected:
  void SetUp() override { kvx::reset_lock_for_tests(); }
  void TearDown() override { kvx::reset_lock_for_tests(); }
  kvx::testkit::ScratchDir dir;
  std::string lock = dir.path("zone.lck");
};

TEST_F(LockTest, TryCreatesTheLockWithOurId) {
  EXPECT_EQ(kvx::lock_try(lock), 0);
  EXPECT_EQ(read_file(lock), id_text(getpid()));
  EXPECT_EQ(kvx::lock_try(lock), 0);  // ours already
  write_file(lock, id_text(dead_pid()));
  EXPECT_EQ(kvx::lock_try(lock), -1);
  EXPECT_EQ(kvx::lock_try(dir.path("missing/zone.lck")), -2);
}

TEST_F(LockTest, OwnLockIsTakenAtOnce) {
  write_file(lock, id_text(getpid()));
  const auto t0 = Clock::now();
  int status = -1;
  const std::int64_t time = kvx::lock_acquire(lock, status);
  EXPECT_EQ(status, kvx::kLockTaken);
  EXPECT_LT(seconds_since(t0), 0.5);
  EXPECT_EQ(time, kvx::posix::file_attributes(lock)->mtime);
}

TEST_F(LockTest, HeldWhileTheFileStaysInPlace) {
  int status = -1;
  const std::int64_t time = kvx::lock_acquire(lock, status);
  ASSERT_EQ(status, kvx::kLockTaken);
  EXPECT_EQ(kvx::lock_held(lock, 0), 0);
  EXPECT_EQ(kvx::lock_held(lock, time), 1);
  EXPECT_EQ(kvx::lock_held(lock, time - 6), 0);  // a lock file made 6 seconds later
  EXPECT_EQ(kvx::lock_release(lock), kvx::kLockDeleted);
  EXPECT_EQ(kvx::lock_held(lock, time), 0);
}

TEST_F(LockTest, ReleaseDeletesOnlyOurOwnLock) {
  struct Case {
    const char* what;
    std::string content;
    int want;
    bool stays;
  } cases[] = {
      {"our id", id_text(getpid()), kvx::kLockDeleted, false},
      {"another id", id_text(dead_pid()), kvx::kLockNotDeleted, true},
      {"our id with a digit more", std::to_string(getpid()) + "7", kvx::kLockNotDeleted, true},
      {"empty", "", kvx::kLockNotDeleted, true},
  };
  for (const Case& c : cases) {
    write_file(lock, c.content);
    EXPECT_EQ(kvx::lock_release(lock), c.want) << c.what;
    EXPECT_EQ(std::filesystem::exists(lock), c.stays) << c.what;
  }
  std::filesystem::remove(lock);
  EXPECT_EQ(kvx::lock_release(lock), kvx::kLockNotDeleted);  // nothing to delete
}

TEST_F(LockTest, NameInAMissingDirectoryFallsBackToTheBareName) {
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.root());
  write_file("bare.lck", id_text(getpid()));
  const std::int64_t m = kvx::posix::file_attributes("bare.lck")->mtime;
  EXPECT_EQ(kvx::lock_held("/kvx-no-such-dir/bare.lck", m), 1);
  EXPECT_EQ(kvx::lock_release(dir.root() + "/bare.lck.none"), kvx::kLockNotDeleted);
  EXPECT_EQ(kvx::lock_release("/kvx-no-such-dir/bare.lck"), kvx::kLockDeleted);
  EXPECT_FALSE(std::filesystem::exists("bare.lck"));
  EXPECT_EQ(kvx::lock_release("no-separator.lck"), kvx::kLockNotDeleted);
  std::filesystem::current_path(cwd);
}

TEST_F(LockTest, VerifyComparesTheIdAsANumber) {
  write_file(lock, id_text(4321));
  const std::int64_t m = kvx::posix::file_attributes(lock)->mtime;
  EXPECT_EQ(kvx::lock_verify(lock, 4321), m);
  EXPECT_EQ(kvx::lock_verify(lock, 432), 0);  // a text prefix, not the same number
  write_file(lock, "0004321");
  EXPECT_EQ(kvx::lock_verify(lock, 4321), m);
}

TEST_F(LockTest, VerboseMessagesShowABoundedText) {
  kvx::lock_verbose(1);
  const std::string digits(300, '9');  // no NUL anywhere in the file
  write_file(lock, digits);
  testing::internal::CaptureStdout();
  EXPECT_EQ(kvx::lock_verify(lock, 12), 0);
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\nverif error : startpid = 12 , lockpid = " + std::string(255, '9') + "\n\n");

  write_file(lock, "");
  testing::internal::CaptureStdout();
  EXPECT_EQ(kvx::lock_verify(lock, 12), 0);
  EXPECT_EQ(kvx::lock_verify(dir.path("none.lck"), 12), 0);
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\nread error : nblu = 0\n\n\nstat error : nomfic = " + dir.path("none.lck") + "\n\n");

  kvx::lock_verbose(0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(kvx::lock_verify(lock, 12), 0);
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(LockTest, AcquireGivesUpWhenTheLockCannotBeCreated) {
  int status = -1;
  std::vector<std::int64_t> calls;
  kvx::lock_set_callback([&](const std::string&, std::int64_t s) {
    calls.push_back(s);
    return 0;
  });
  EXPECT_EQ(kvx::lock_acquire(dir.path("missing/zone.lck"), status), 0);
  EXPECT_EQ(status, kvx::kLockGivenUp);
  EXPECT_EQ(calls, std::vector<std::int64_t>{-kvx::kLockGivenUp});
}

// A disk that refuses every write (here a file size limit of 0): the lock file is created but
// its id cannot be written. The attempt is a failed creation and leaves no file, so the wait
// gives up at once instead of taking its own empty file as stale every 10 seconds for ever.
TEST_F(LockTest, LockWhoseIdCannotBeWrittenIsGivenUpAndRemoved) {
  // The child's exit code: 0 as expected, 1 the attempt did not fail, 2 the wait did not give
  // up, 3 no limit; a wait that never ends is ended by the alarm (-1).
  const pid_t child = start_child([&] {
    alarm(15);
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit none{0, 0};
    if (setrlimit(RLIMIT_FSIZE, &none) != 0) return 3;
    if (kvx::lock_try(lock) != -2) return 1;
    int status = -1;
    kvx::lock_acquire(lock, status);
    return status == kvx::kLockGivenUp ? 0 : 2;
  });
  EXPECT_EQ(wait_child(child), 0);
  EXPECT_FALSE(std::filesystem::exists(lock));
}

TEST_F(LockTest, SecondProcessWaitsForTheRelease) {
  int status = -1;
  kvx::lock_acquire(lock, status);
  ASSERT_EQ(status, kvx::kLockTaken);
  Channel channel;
  const pid_t child = start_child([&] {
    const auto t0 = Clock::now();
    int s = -1;
    kvx::lock_acquire(lock, s);
    channel.send(seconds_since(t0));
    channel.send(s);
    channel.send(kvx::lock_verify(lock, getpid()) != 0 ? 1 : 0);
    channel.send(kvx::lock_release(lock));
    return 0;
  });
  usleep(1500 * 1000);
  EXPECT_EQ(kvx::lock_release(lock), kvx::kLockDeleted);
  EXPECT_GE(channel.receive(), 1.4);  // waited for our release
  EXPECT_EQ(channel.receive(), kvx::kLockTaken);
  EXPECT_EQ(channel.receive(), 1);  // the lock then held the child's id
  EXPECT_EQ(channel.receive(), kvx::kLockDeleted);
  EXPECT_EQ(wait_child(child), 0);
  EXPECT_FALSE(std::filesystem::exists(lock));
}

TEST_F(LockTest, ReleaseLeavesAnotherProcessesLock) {
  Channel to_test, to_child;
  const pid_t child = start_child([&] {
    int s = -1;
    kvx::lock_acquire(lock, s);
    to_test.send(s);
    to_child.receive();
    to_test.send(kvx::lock_release(lock));
    return 0;
  });
  ASSERT_EQ(to_test.receive(), kvx::kLockTaken);
  EXPECT_EQ(kvx::lock_release(lock), kvx::kLockNotDeleted);
  EXPECT_EQ(read_file(lock), id_text(child));
  to_child.send(1);
  EXPECT_EQ(to_test.receive(), kvx::kLockDeleted);
  EXPECT_EQ(wait_child(child), 0);
}

TEST_F(LockTest, StaleLockIsBrokenAfterItsAge) {
  write_file(lock, id_text(dead_pid()));
  const auto t0 = Clock::now();
  int status = -1;
  const std::int64_t time = kvx::lock_acquire(lock, status);
  const double waited = seconds_since(t0);
  EXPECT_EQ(status, kvx::kLockTakenStale);
  EXPECT_GE(waited, kvx::kLockStaleSeconds - 1.0);  // whole-second clock
  EXPECT_LT(waited, kvx::kLockStaleSeconds + 2.0);
  EXPECT_EQ(read_file(lock), id_text(getpid()));
  EXPECT_EQ(kvx::lock_held(lock, time), 1);
}

TEST_F(LockTest, ChangedTimeStampRestartsTheCount) {
  write_file(lock, id_text(dead_pid()));
  const pid_t toucher = start_child([&] {
    sleep(3);
    timespec times[2] = {{std::time(nullptr) + 100, 0}, {std::time(nullptr) + 100, 0}};
    return utimensat(AT_FDCWD, lock.c_str(), times, 0) == 0 ? 0 : 1;
  });
  const auto t0 = Clock::now();
  int status = -1;
  kvx::lock_acquire(lock, status);
  const double waited = seconds_since(t0);
  EXPECT_EQ(wait_child(toucher), 0);
  EXPECT_EQ(status, kvx::kLockTakenStale);
  EXPECT_GE(waited, 3 + kvx::kLockStaleSeconds - 1.0);
}

// A lock file whose first 19 bytes read as our id but whose whole text does not: the attempt
// takes it as ours, the check does not. The wait must neither spin nor last for ever.
TEST_F(LockTest, LockThatFailsTheCheckIsWaitedForWithoutSpinning) {
  std::string own = std::to_string(getpid());
  write_file(lock, std::string(19 - own.size(), '0') + own + "5" + std::string(1, '\0'));
  ASSERT_EQ(kvx::lock_try(lock), 0);
  ASSERT_EQ(kvx::lock_verify(lock, getpid()), 0);
  const std::clock_t cpu0 = std::clock();
  int status = -1;
  kvx::lock_acquire(lock, status);
  const double cpu = static_cast<double>(std::clock() - cpu0) / CLOCKS_PER_SEC;
  EXPECT_EQ(status, kvx::kLockTakenStale);
  EXPECT_LT(cpu, 2.0);
  EXPECT_EQ(read_file(lock), id_text(getpid()));
}

TEST_F(LockTest, CallbackAbortsTheWait) {
  const std::string other = id_text(dead_pid());
  write_file(lock, other);
  std::vector<std::int64_t> calls;
  kvx::lock_set_callback([&](const std::string& name, std::int64_t s) {
    EXPECT_EQ(name, lock);
    calls.push_back(s);
    return s >= 0 ? 1 : 0;
  });
  int status = -1;
  kvx::lock_acquire(lock, status);
  EXPECT_EQ(status, kvx::kLockAborted);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_GE(calls[0], 1);
  EXPECT_EQ(calls[1], -kvx::kLockAborted);
  EXPECT_EQ(read_file(lock), other);  // left as it was
}

TEST_F(LockTest, WaitUntilTheFileIsGone) {
  write_file(lock, "x");
  const pid_t remover = start_child([&] {
    usleep(1000 * 1000);
    return unlink(lock.c_str()) == 0 ? 0 : 1;
  });
  const auto t0 = Clock::now();
  EXPECT_EQ(kvx::lock_wait_free(lock, 5), kvx::kWaitGone);
  EXPECT_GE(seconds_since(t0), 0.9);
  EXPECT_EQ(wait_child(remover), 0);
  EXPECT_EQ(kvx::lock_wait_free(lock, 5), kvx::kWaitGone);  // no file: at once
}

TEST_F(LockTest, WaitRemovesTheFileAtTheTimeOut) {
  struct Case {
    std::int64_t timeout;
    double at_least;
  } cases[] = {{1, 0.0}, {-1, kvx::kLockStaleSeconds - 1.0}};
  for (const Case& c : cases) {
    write_file(lock, "x");
    const auto t0 = Clock::now();
    EXPECT_EQ(kvx::lock_wait_free(lock, c.timeout), kvx::kWaitRemoved) << c.timeout;
    EXPECT_GE(seconds_since(t0), c.at_least) << c.timeout;
    EXPECT_FALSE(std::filesystem::exists(lock));
  }
}

TEST_F(LockTest, WaitCallbackAborts) {
  write_file(lock, "x");
  std::vector<std::int64_t> calls;
  kvx::lock_set_wait_callback([&](const std::string&, std::int64_t s) {
    calls.push_back(s);
    return s >= 0 ? 1 : 0;
  });
  EXPECT_EQ(kvx::lock_wait_free(lock, 30), kvx::kWaitAborted);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1], -kvx::kWaitAborted);
  EXPECT_TRUE(std::filesystem::exists(lock));
}

}  // namespace
