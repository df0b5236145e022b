// Child processes for tests: a check run in a child that has given up root, its failures
// reported in the test that ran it; children started on a function and waited for; a gate that
// lets several children start at the same moment.
//
// The tests run as root on the build machines, and root may read and write any file: a check of
// what happens when access is refused means something only in a process that is not root.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <vector>

namespace kvx::testkit {

// The user and group the unprivileged checks run as: 'nobody'.
inline constexpr unsigned kUnprivilegedId = 65534;

// Runs `check` in a child process that is not root (when this one is, the child first takes
// kUnprivilegedId as its user and group ids and drops every other group). Each failure the check
// records is reported in the calling test, at the file and line where it was recorded; a child
// that does not come back from the check is a failure too. Before the child starts, each path of
// `handed_over` and everything below it is given to that user, so that the check works there as
// their owner would. Nothing the check changes in its process's state reaches this one.
void run_unprivileged(const std::function<void()>& check,
                      const std::vector<std::filesystem::path>& handed_over = {});

// Gives `path` and everything below it to kUnprivilegedId when this process is root; nothing
// otherwise.
void hand_over(const std::filesystem::path& path);

// In a child process (a death test's statement, say): when the process is root, takes
// kUnprivilegedId as its user and group ids and drops every other group. A process that cannot
// do so ends at once with exit code 126.
void give_up_root();

// Starts a child process that runs `body` and ends with the code it returns (unless the body
// ends the process itself).
pid_t start_child(const std::function<int()>& body);

// Waits for the child: its exit code, or -1 when it did not exit normally.
int wait_child(pid_t child);

// Children that must start together: each calls pass() and waits there until the parent calls
// open(). Make the gate before starting the children.
class StartGate {
 public:
  StartGate();
  ~StartGate();
  StartGate(const StartGate&) = delete;
  StartGate& operator=(const StartGate&) = delete;

  void pass();  // in a child
  void open();  // in the parent, once every child is started

 private:
  int fds_[2];
};

}  // namespace kvx::testkit
