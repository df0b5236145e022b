/*
 * Drives the process-wide exit registry through small handlers that leave marks. Tests that stay
 * in the process read the marks from one shared string; tests that end the process run in a child
 * and are judged by its exit code and standard error. The registry outlives each test, so the
 * fixture resets it before and after, but that reset does not cover the exit hook.
 */
#include "services/base/exit_handlers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Handlers are plain function pointers without captures, so the run order has to be recorded in a
// global.
std::string g_trace;

void on_units() { g_trace += "U"; }
void on_zone() { g_trace += "Z"; }
void on_tools() { g_trace += "T"; }
void on_records() { g_trace += "R"; }
void fatal_inside() { kvx::exit_process(-1); }
// These write to standard error because EXPECT_EXIT matches that stream; a change the child makes
// to g_trace would not reach the parent.
void print_zone() { std::fputs("zone", stderr); }
void print_records() { std::fputs("+records", stderr); }

class ExitHandlersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kvx::reset_exit_handlers_for_tests();
    g_trace.clear();
  }
  // Leaves the registry empty, so the run at the end of the test program itself finds no handler
  // to call.
  void TearDown() override { kvx::reset_exit_handlers_for_tests(); }
};

TEST_F(ExitHandlersTest, RunInStageOrderWhateverTheRegistrationOrder) {
  kvx::register_exit_handler(kvx::ExitStage::record_files, on_records);
  kvx::register_exit_handler(kvx::ExitStage::tool_records, on_tools);
  kvx::register_exit_handler(kvx::ExitStage::numeric_units, on_units);
  kvx::register_exit_handler(kvx::ExitStage::zone_records, on_zone);
  kvx::run_exit_handlers();
  EXPECT_EQ(g_trace, "UZTR");
}

TEST_F(ExitHandlersTest, RunOncePerProcess) {
  kvx::register_exit_handler(kvx::ExitStage::zone_records, on_zone);
  kvx::run_exit_handlers();
  kvx::run_exit_handlers();
  EXPECT_EQ(g_trace, "Z");
}

TEST_F(ExitHandlersTest, RegisteringAgainReplacesAndNullRemoves) {
  kvx::register_exit_handler(kvx::ExitStage::zone_records, on_zone);
  kvx::register_exit_handler(kvx::ExitStage::zone_records, on_tools);
  kvx::register_exit_handler(kvx::ExitStage::record_files, on_records);
  kvx::register_exit_handler(kvx::ExitStage::record_files, nullptr);
  kvx::run_exit_handlers();
  EXPECT_EQ(g_trace, "T");
}

TEST_F(ExitHandlersTest, ExitProcessRunsHandlersAndKeepsTheCode) {
  EXPECT_EXIT(
      {
        kvx::register_exit_handler(kvx::ExitStage::record_files, print_records);
        kvx::register_exit_handler(kvx::ExitStage::zone_records, print_zone);
        kvx::exit_process(-1);
      },
      ::testing::ExitedWithCode(255), "zone\\+records");
  EXPECT_EXIT(kvx::exit_process(0), ::testing::ExitedWithCode(0), "");
}

TEST_F(ExitHandlersTest, FatalInsideAHandlerEndsAt255WithoutRunningTheRest) {
  EXPECT_EXIT(
      {
        kvx::register_exit_handler(kvx::ExitStage::zone_records, fatal_inside);
        kvx::register_exit_handler(kvx::ExitStage::record_files, [] { std::_Exit(7); });
        kvx::exit_process(0);
      },
      ::testing::ExitedWithCode(255), "");
}

struct Stop {
  int code;
};
void throw_stop(int code) { throw Stop{code}; }
void note_and_return(int code) { std::fprintf(stderr, "hook %d,", code); }

TEST_F(ExitHandlersTest, AThrowingExitHookGivesControlBackBeforeAnyHandlerRuns) {
  kvx::register_exit_handler(kvx::ExitStage::numeric_units, on_units);
  EXPECT_EQ(kvx::set_exit_process_hook(throw_stop), nullptr);
  int code = 0;
  try {
    kvx::exit_process(1);
  } catch (const Stop& s) {
    code = s.code;
  }
  // Must be undone here, since the fixture's reset keeps the hook and a later exit_process would
  // throw again.
  EXPECT_EQ(kvx::set_exit_process_hook(nullptr), throw_stop);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(g_trace, "");
  // The handlers are still to run, once.
  kvx::run_exit_handlers();
  EXPECT_EQ(g_trace, "U");
}

TEST_F(ExitHandlersTest, AnExitHookThatReturnsIsFollowedByTheExit) {
  EXPECT_EXIT(
      {
        kvx::set_exit_process_hook(note_and_return);
        kvx::register_exit_handler(kvx::ExitStage::zone_records, print_zone);
        kvx::exit_process(3);
      },
      ::testing::ExitedWithCode(3), "hook 3,zone");
}

TEST_F(ExitHandlersTest, TheExitHookIsNotCalledForAFatalInsideAHandler) {
  EXPECT_EXIT(
      {
        kvx::set_exit_process_hook(note_and_return);
        kvx::register_exit_handler(kvx::ExitStage::zone_records, fatal_inside);
        kvx::exit_process(0);
      },
      ::testing::ExitedWithCode(255), "^hook 0,$");
}

TEST_F(ExitHandlersTest, ReturnFromMainRunsTheHandlers) {
  EXPECT_EXIT(
      {
        kvx::register_exit_handler(kvx::ExitStage::record_files, [] { std::_Exit(42); });
        std::exit(0);
      },
      ::testing::ExitedWithCode(42), "");
}

}  // namespace
