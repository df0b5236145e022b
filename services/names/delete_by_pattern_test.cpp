#include "services/names/delete_by_pattern.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "services/names/environment.h"
#include "testkit/hook_capture.h"
#include "testkit/scratch_dir.h"

namespace {

using kvx::testkit::HookCapture;
using kvx::testkit::ScratchDir;

class KfbdelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kvx::reset_environment_for_tests();
    dir.write("home/config/environ.cfg", "[path]\nENV = " + dir.path("home/config") +
                                             "\nLIST = " + dir.path("a") + "," + dir.path("b") +
                                             "\n[var]\nKVXNULL = gone_$\n");
    ::setenv("KVXHOME", dir.path("home").c_str(), 1);
    ::setenv("KVXTEST_D", dir.root().c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("KVXHOME");
    ::unsetenv("KVXTEST_D");
    kvx::reset_environment_for_tests();
  }
  ScratchDir dir;
  HookCapture hooks;
};

TEST_F(KfbdelTest, DeletesTheExpandedName) {
  dir.write("x.dat", "1");
  EXPECT_EQ(kvx::kfbdel("$KVXTEST_D//x.dat   "), kvx::KF_OK);
  EXPECT_FALSE(dir.exists("x.dat"));
  EXPECT_EQ(kvx::kfbdel("$KVXTEST_D/x.dat"), kvx::KF_NOFILE);  // nothing left to delete
  int status = 0;
  kvx::kfbdel(std::string(384, 'a'), status);
  EXPECT_EQ(status, kvx::KF_SMALL);
}

TEST_F(KfbdelTest, UndefinedVariableDeletesTheReplacementAndReportsIt) {
  dir.write("gone_NOPE", "1");
  EXPECT_EQ(kvx::kfbdel("$KVXTEST_D/$NOPE"), kvx::KF_UNDEFINED);
  EXPECT_FALSE(dir.exists("gone_NOPE"));
  EXPECT_TRUE(hooks.has("M:Undefined variable : '$NOPE'"));
}

TEST_F(KfbdelTest, CommaListsAreResolvedFirst) {
  // ?LIST expands to "a,b/f": the name is resolved along the list instead.
  dir.write("b/f", "1");
  EXPECT_EQ(kvx::kfbdel("?LIST/f"), kvx::KF_OK);
  EXPECT_FALSE(dir.exists("b/f"));
  // Found nowhere: the resolver's -21 ends the call.
  EXPECT_EQ(kvx::kfbdel("?LIST/f"), kvx::KF_NOFILE);
  // The resolver's -43 with no ',' left in its name counts as success: the replacement's file
  // is deleted and 0 reported.
  dir.write("gone_NOPE", "1");
  EXPECT_EQ(kvx::kfbdel("?LIST/$KVXTEST_D/$NOPE"), kvx::KF_OK);
  EXPECT_FALSE(dir.exists("gone_NOPE"));
}

}  // namespace
