/*
 * Checks that a capture keeps lines in order under their prefixes, and that all three hooks are
 * restored when it ends.
 */
#include "testkit/hook_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kvx::testkit {
namespace {

TEST(HookCapture, KeepsMessagesAndTracesInOrderThenPutsTheHooksBack) {
  // Setting hooks returns the earlier set, so a swap and an immediate swap back reads the current
  // ones.
  const OutputHooks before = set_output_hooks({nullptr, nullptr, nullptr});
  set_output_hooks(before);
  {
    HookCapture hooks;
    kvx_message("one");
    kvx_trace("two");
    kvx_message("three");
    EXPECT_EQ(HookCapture::lines(), (std::vector<std::string>{"M:one", "T:two", "M:three"}));
    EXPECT_TRUE(hooks.has("T:two"));
    EXPECT_FALSE(hooks.has("M:two"));
    EXPECT_EQ(hooks.messages(), (std::vector<std::string>{"one", "three"}));
  }
  const OutputHooks after = set_output_hooks(before);
  EXPECT_EQ(after.message, before.message);
  EXPECT_EQ(after.fatal, before.fatal);
  EXPECT_EQ(after.trace, before.trace);
  // The list outlives the first capture, so this shows that a new one clears it.
  HookCapture fresh;
  EXPECT_TRUE(HookCapture::lines().empty());
}

}  // namespace
}  // namespace kvx::testkit
