#include "services/base/status.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "services/base/exit_handlers.h"

namespace {

class KvxerrTest : public ::testing::Test {
 protected:
  void TearDown() override {
    kvx::set_quiet(0);
    kvx::set_verbose(0);
  }
};

// Which stream each hook writes to, for every setting of the two switches.
struct HookCase {
  int quiet;
  int verbose;
  const char* message_out;  // expected on stdout after kvx_message("m")
  const char* message_err;  // expected on stderr
  const char* trace_out;
};

TEST_F(KvxerrTest, MessageAndTraceFollowTheSwitches) {
  const HookCase cases[] = {
      {0, 0, "", "m\n", ""},     // default: messages to stderr, traces nowhere
      {1, 0, "", "", ""},        // quiet drops messages
      {0, 1, "m\n", "", "t\n"},  // verbose: everything to stdout
      {1, 1, "m\n", "", "t\n"},  // verbose wins over quiet
  };
  for (const HookCase& c : cases) {
    kvx::set_quiet(c.quiet);
    kvx::set_verbose(c.verbose);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    kvx::kvx_message("m");
    kvx::kvx_trace("t");
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, std::string(c.message_out) + c.trace_out)
        << "quiet=" << c.quiet << " verbose=" << c.verbose;
    EXPECT_EQ(err, c.message_err) << "quiet=" << c.quiet << " verbose=" << c.verbose;
  }
}

TEST_F(KvxerrTest, SettersReturnThePreviousValueAsZeroOrOne) {
  EXPECT_EQ(kvx::set_verbose(5), 0);
  EXPECT_EQ(kvx::set_verbose(0), 1);
  EXPECT_EQ(kvx::set_quiet(-3), 0);
  EXPECT_EQ(kvx::set_quiet(0), 1);
}

TEST_F(KvxerrTest, TextEndingInNewlineIsFollowedByAnEmptyLine) {
  testing::internal::CaptureStderr();
  kvx::kvx_message("Dynamic storage: no more memory\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Dynamic storage: no more memory\n\n");
}

TEST_F(KvxerrTest, FatalReachesStderrEvenWhenQuietAndExitsMinusOne) {
  EXPECT_EXIT(
      {
        kvx::set_quiet(1);
        kvx::kvx_fatal("it is over");
      },
      ::testing::ExitedWithCode(255), "^it is over\n$");
}

// A death test sees only standard error. To see what reaches standard output, the child points
// its standard output at the captured stream and sends standard error to /dev/null.
void only_stdout_is_seen() {
  ::dup2(STDERR_FILENO, STDOUT_FILENO);
  ::dup2(::open("/dev/null", O_WRONLY), STDERR_FILENO);
}

TEST_F(KvxerrTest, FatalWithVerboseGoesToStdoutWhateverQuietSays) {
  EXPECT_EXIT(
      {
        only_stdout_is_seen();
        kvx::set_verbose(1);
        kvx::set_quiet(1);
        kvx::kvx_fatal("it is over");
      },
      ::testing::ExitedWithCode(255), "^it is over\n$");
  EXPECT_EXIT(
      {
        kvx::set_verbose(1);
        kvx::kvx_fatal("it is over");
      },
      ::testing::ExitedWithCode(255), "^$")
      << "nothing on standard error";
  EXPECT_EXIT(
      {
        only_stdout_is_seen();
        kvx::kvx_fatal("it is over");
      },
      ::testing::ExitedWithCode(255), "^$")
      << "without verbose nothing on standard output";
}

TEST_F(KvxerrTest, FatalRunsTheExitHandlers) {
  EXPECT_EXIT(
      {
        kvx::register_exit_handler(kvx::ExitStage::record_files,
                                   [] { std::fputs("closed all\n", stderr); });
        kvx::kvx_fatal("bad");
      },
      ::testing::ExitedWithCode(255), "bad\nclosed all\n");
}

}  // namespace
