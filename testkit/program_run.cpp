/*
 * Starts a program as a child process with pipes as its standard streams, feeds and drains them in
 * one poll loop, then collects its exit status. One deadline covers both the loop and the wait for
 * the child's end. SIGPIPE is ignored for the whole process during a run and set back on the way
 * out. Descriptors are closed through close_fd, which leaves -1 behind, so a descriptor of 0 or
 * more means that stream is still open.
 */
#include "testkit/program_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>

extern char** environ;

namespace kvx::testkit {

namespace {

using Clock = std::chrono::steady_clock;

// Pointers to the strings, ended by a null pointer, as execve takes them.
std::vector<char*> c_array(std::vector<std::string>& texts) {
  // The pointers reach into `texts`, so that vector must stay alive and unchanged until execve has
  // used them.
  std::vector<char*> out;
  for (std::string& t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

void close_fd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Reads what is there from `fd` into `text`; closes it at the end of the file.
void take(int& fd, std::string& text) {
  char buf[4096];
  const ssize_t n = read(fd, buf, sizeof buf);
  if (n > 0) {
    text.append(buf, static_cast<std::size_t>(n));
  } else if (n == 0 || errno != EINTR) {
    close_fd(fd);
  }
}

// Waits for the child until the deadline; false when it has not ended by then.
bool wait_until(pid_t pid, int& status, Clock::time_point deadline) {
  for (;;) {
    const pid_t got = waitpid(pid, &status, WNOHANG);
    // An error other than EINTR also ends the wait, because asking again would not bring a status.
    if (got == pid || (got < 0 && errno != EINTR)) return true;
    if (Clock::now() >= deadline) return false;
    usleep(10'000);
  }
}

}  // namespace

std::vector<std::string> environment_with(
    const std::vector<std::pair<std::string, std::string>>& changes) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    bool changed = false;
    // The '=' is part of the comparison, so a change to HOME compares the five characters "HOME="
    // and leaves "HOMEDIR=/x" alone.
    for (const auto& [name, value] : changes)
      changed = changed || std::strncmp(*e, (name + "=").c_str(), name.size() + 1) == 0;
    if (!changed) env.emplace_back(*e);
  }
  for (const auto& [name, value] : changes) env.push_back(name + "=" + value);
  return env;
}

ProgramRun run_program(const ProgramCall& call) {
  std::vector<std::string> argv_text{
      call.name.empty() ? std::filesystem::path(call.program).filename().string() : call.name};
  argv_text.insert(argv_text.end(), call.args.begin(), call.args.end());
  std::vector<std::string> env_text = call.environment ? *call.environment : environment_with({});
  // Both arrays are built before the fork, so the child has nothing to allocate between fork and
  // execve.
  std::vector<char*> argv = c_array(argv_text);
  std::vector<char*> envp = c_array(env_text);

  int in[2], out[2], err[2] = {-1, -1};
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 ||
      (!call.error_to_output && pipe2(err, O_CLOEXEC) != 0)) {
    ADD_FAILURE() << "no pipe for " << call.program << ": " << std::strerror(errno);
    return {};
  }
  // A program that stops reading its input must not end this process by SIGPIPE.
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &previous);

  const pid_t pid = fork();
  if (pid == 0) {
    // An ignored signal stays ignored across execve, so without this the program would start with
    // SIGPIPE ignored.
    signal(SIGPIPE, SIG_DFL);
    // The copies made by dup2 lack the close-on-exec flag, while the pipe's own descriptors vanish
    // at execve. The program thus holds no write end of its own input, which would keep it from
    // seeing the end.
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(call.error_to_output ? out[1] : err[1], 2);
    if (!call.directory.empty() && chdir(call.directory.c_str()) != 0) _exit(126);
    execve(call.program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  // With a write end still open here, reading the output would never meet the end of the file.
  close(in[0]);
  close(out[1]);
  if (err[1] >= 0) close(err[1]);
  int to_child = in[1], from_out = out[0], from_err = err[0];
  ProgramRun run;
  if (pid < 0) {
    ADD_FAILURE() << "cannot start " << call.program << ": " << std::strerror(errno);
    close_fd(to_child), close_fd(from_out), close_fd(from_err);
    sigaction(SIGPIPE, &previous, nullptr);
    return run;
  }

  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(call.deadline_seconds);
  std::size_t written = 0;
  const bool feeding = call.input.has_value();
  if (feeding && call.input->empty()) close_fd(to_child);
  // A blocking write of a large input could wait for a child that is itself waiting for its output
  // to be read.
  if (to_child >= 0) fcntl(to_child, F_SETFL, fcntl(to_child, F_GETFL) | O_NONBLOCK);
  while ((from_out >= 0 || from_err >= 0) && Clock::now() < deadline) {
    pollfd fds[3];
    int n = 0;
    if (from_out >= 0) fds[n++] = {from_out, POLLIN, 0};
    if (from_err >= 0) fds[n++] = {from_err, POLLIN, 0};
    if (feeding && to_child >= 0) fds[n++] = {to_child, POLLOUT, 0};
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // The time left may have dropped to 0 or below since the loop's check; a negative timeout
    // would make poll wait without limit.
    if (poll(fds, static_cast<nfds_t>(n), static_cast<int>(std::max<long long>(left, 1))) <= 0) {
      continue;
    }
    for (int i = 0; i < n; ++i) {
      // A hang-up counts as an event too: the read then returns 0 and take closes the descriptor.
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == from_out) {
        take(from_out, run.out);
      } else if (fds[i].fd == from_err) {
        take(from_err, run.err);
      } else {
        const ssize_t put =
            write(to_child, call.input->data() + written, call.input->size() - written);
        if (put > 0) written += static_cast<std::size_t>(put);
        // A child that no longer reads gives EPIPE; the rest of the input is dropped and the run
        // goes on.
        if ((put < 0 && errno != EINTR && errno != EAGAIN) || written == call.input->size()) {
          close_fd(to_child);
        }
      }
    }
  }
  int status = 0;
  if (!wait_until(pid, status, deadline)) {
    kill(pid, SIGKILL);
    // Reaps the killed child; its status then shows a signal, so the code becomes -1.
    waitpid(pid, &status, 0);
    run.ended = false;
    ADD_FAILURE() << call.program << " did not end within " << call.deadline_seconds
                  << " s: it may be waiting for console input";
  }
  close_fd(to_child), close_fd(from_out), close_fd(from_err);
  sigaction(SIGPIPE, &previous, nullptr);
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace kvx::testkit
