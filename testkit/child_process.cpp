/*
 * Runs test code in forked children and carries the outcome back to the parent. An unprivileged
 * check collects its failures in memory and writes them as one report down a pipe; the parent
 * reads to end of file, waits for the child, then records each failure again under its own file
 * and line. The start gate is a pipe too, and its signal is the end of file that comes when the
 * last write end closes. Stdio is flushed before each fork so that text still buffered is not
 * printed by both processes.
 */
#include "testkit/child_process.h"

#include <grp.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

namespace kvx::testkit {

namespace fs = std::filesystem;

namespace {

// Leaves -1 behind, so closing again is a no-op: the gate's destructor can run after pass() or
// open() has closed the same ends.
void close_fd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

bool write_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// End of file and a read error both return what came so far; the caller tells a cut report by its
// missing mark.
std::string read_all(int fd) {
  std::string text;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return text;
    text.append(buf, static_cast<std::size_t>(n));
  }
}

// The report a child sends its parent: one entry per failure (file, line, message, each ended
// by a NUL byte), then the mark that says the check came back.
const char kCameBack[] = "came back";

std::string report_of(const ::testing::TestPartResultArray& results) {
  std::string report;
  for (int i = 0; i < results.size(); ++i) {
    const ::testing::TestPartResult& r = results.GetTestPartResult(i);
    if (!r.failed()) continue;
    report += std::string(r.file_name() ? r.file_name() : "") + '\0';
    report += std::to_string(r.line_number()) + '\0';
    report += std::string(r.message()) + '\0';
  }
  return report + kCameBack;
}

// Splits a report into its NUL-ended fields; the last field is what follows the last NUL.
std::vector<std::string> fields_of(const std::string& report) {
  std::vector<std::string> fields;
  std::size_t at = 0;
  for (std::size_t nul; (nul = report.find('\0', at)) != std::string::npos; at = nul + 1) {
    fields.push_back(report.substr(at, nul - at));
  }
  fields.push_back(report.substr(at));
  return fields;
}

}  // namespace

void give_up_root() {
  if (geteuid() != 0) return;
  // The user id goes last: once it is changed, the process may no longer change its groups.
  if (setgroups(0, nullptr) != 0 || setgid(kUnprivilegedId) != 0 || setuid(kUnprivilegedId) != 0) {
    std::fprintf(stderr, "cannot give up root: %s\n", std::strerror(errno));
    _exit(126);
  }
}

void hand_over(const fs::path& path) {
  if (geteuid() != 0) return;
  std::error_code ec;
  if (lchown(path.c_str(), kUnprivilegedId, kUnprivilegedId) != 0) {
    ADD_FAILURE() << "cannot hand " << path << " over: " << std::strerror(errno);
    return;
  }
  // Neither lchown nor symlink_status follows a link, so the walk does not leave the tree through
  // one.
  if (!fs::is_directory(fs::symlink_status(path, ec))) return;
  for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
    hand_over(it->path());
  }
}

void run_unprivileged(const std::function<void()>& check,
                      const std::vector<fs::path>& handed_over) {
  for (const fs::path& p : handed_over) hand_over(p);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0) << std::strerror(errno);
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    ::testing::TestPartResultArray results;
    {
      ::testing::ScopedFakeTestPartResultReporter reporter(
          ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
      give_up_root();
      check();
    }
    const bool sent = write_all(fds[1], report_of(results));
    std::fflush(nullptr);
    _exit(sent ? 0 : 1);
  }
  // The parent's copy of the write end must go first, or read_all would never see end of file.
  close(fds[1]);
  ASSERT_GE(child, 0) << std::strerror(errno);
  // Read before waiting: a report larger than the pipe holds would block the child in write while
  // the parent waited for its exit.
  const std::string report = read_all(fds[0]);
  close(fds[0]);
  const int code = wait_child(child);
  const std::vector<std::string> fields = fields_of(report);
  if (fields.back() != kCameBack || code != 0) {
    ADD_FAILURE() << "the unprivileged check did not come back (exit code " << code << ")";
  }
  // Three fields per failure, then the mark.
  for (std::size_t i = 0; i + 3 < fields.size(); i += 3) {
    // Two failures give seven fields: i takes 0 and 3, and stops at 6, where only the mark is
    // left.
    const std::string& file = fields[i];
    const int line = std::atoi(fields[i + 1].c_str());
    ADD_FAILURE_AT(file.empty() ? "(unknown file)" : file.c_str(), line)
        << "in the unprivileged child:\n"
        << fields[i + 2];
  }
}

pid_t start_child(const std::function<int()>& body) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) _exit(body());
  EXPECT_GE(child, 0) << "fork: " << std::strerror(errno);
  return child;
}

int wait_child(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

StartGate::StartGate() {
  if (pipe(fds_) != 0) {
    ADD_FAILURE() << "no pipe for the start gate: " << std::strerror(errno);
    fds_[0] = fds_[1] = -1;
  }
}

StartGate::~StartGate() {
  close_fd(fds_[0]);
  close_fd(fds_[1]);
}

void StartGate::pass() {
  // The child's own copy of the write end would keep its read blocked for good. No byte is ever
  // sent; read returns 0 once the parent and every other holder have closed theirs.
  close_fd(fds_[1]);
  char c;
  while (fds_[0] >= 0 && read(fds_[0], &c, 1) > 0) {
  }
}

void StartGate::open() {
  close_fd(fds_[0]);
  close_fd(fds_[1]);
}

}  // namespace kvx::testkit
