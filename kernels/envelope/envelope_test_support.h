// Shared by the envelope kernel tests: running a kernel call that must stop the run in a child
// process, with its console output captured and its standard input an empty pipe held open (a
// stop that waited for console input would hang there and fail), in a fixture whose scratch
// directory is $TMP, so that the fatal error report lands there.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "testkit/child_process.h"
#include "testkit/scratch_dir.h"

namespace kvx::envelope::testing {

struct StopRun {
  int code = -1;            // exit code; 99 when the call came back
  std::string out;          // standard output
  std::string report;       // $TMP/kvxerror.prg
  bool error_file = false;  // $TMP/erreur.tmp left behind
};

class EnvelopeStopTest : public testkit::ScratchDirTest {
 protected:
  EnvelopeStopTest() : testkit::ScratchDirTest(true, "kvxe") {}

  StopRun run_stop(const std::function<void()>& call) {
    const std::string out_path = path("stdout.txt");
    int in[2];
    if (pipe(in) != 0) ADD_FAILURE() << "no pipe";
    const pid_t child = testkit::start_child([&]() {
      const int fd = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(fd, 1);
      dup2(in[0], 0);
      alarm(30);  // a child that waits for input ends here, not at the test's deadline
      call();
      return 99;
    });
    StopRun r;
    r.code = testkit::wait_child(child);
    ::close(in[0]);
    ::close(in[1]);
    r.out = scratch_.read("stdout.txt");
    r.report = scratch_.read("kvxerror.prg");
    r.error_file = scratch_.exists("erreur.tmp");
    return r;
  }

  // Counts the occurrences of `what` in `text`.
  static int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
      ++n;
    return n;
  }
};

}  // namespace kvx::envelope::testing
