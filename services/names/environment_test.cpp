#include "services/names/environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "testkit/hook_capture.h"
#include "testkit/scratch_dir.h"

namespace {

using kvx::testkit::HookCapture;
using kvx::testkit::ScratchDir;

const char* const kVariables[] = {"KVXHOME", "KVXZONE", "KVXTMP",  "KVXTMPDIR", "KVXCONF",
                                  "ENVPATH", "KVXNULL", "TXTPATH", "K",         "KVXUNITS"};

class EnvironTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : kVariables) ::unsetenv(v);
    kvx::reset_environment_for_tests();
  }
  void TearDown() override {
    for (const char* v : kVariables) ::unsetenv(v);
    kvx::reset_environment_for_tests();
  }
  void set(const char* name, const std::string& value) { ::setenv(name, value.c_str(), 1); }
  std::string var(const std::string& name) { return kvx::get_variable(name).value_or("<null>"); }
  std::string origin(const std::string& name) {
    std::string out;
    kvx::variable_origin(out, name, "");
    return out;
  }

  ScratchDir dir;
};

// Home file, then the ENV entries from the last to the first: the first entry has the last
// word, and the process environment overrides every file.
TEST_F(EnvironTest, ChainPrecedence) {
  dir.write("home/config/environ.cfg",
            "[var]\nK = home\nH = home \t# cut\nLINUX = 7\n[path]\nENV = " + dir.path("A") + "; " +
                dir.path("B") + "/\n");
  dir.write("A/environ.cfg", "[var]\nK = A\n");
  dir.write("B/environ.cfg", "[var]\nK = B\nKB = B\nPC = 0\n");
  set("KVXHOME", dir.path("home/"));
  EXPECT_EQ(var("K"), "A");
  EXPECT_EQ(var("KB"), "B");
  EXPECT_EQ(var("H"), "home");
  EXPECT_EQ(var("LINUX"), "1");  // set over the home file
  EXPECT_EQ(var("PC"), "0");     // a later file may change it
  EXPECT_EQ(var("NONE"), "<null>");
  EXPECT_EQ(origin("K"), "from '" + dir.path("A/environ.cfg") + "' line 2");
  EXPECT_EQ(origin("LINUX"), "set by program");

  set("K", "");
  EXPECT_EQ(var("K"), "");  // an empty process variable is defined
  EXPECT_EQ(origin("K"), "from environment");
}

// The order of the merges shows in a value that every file extends with '+': the home file,
// the last ENV entry that is not the home directory, then the rest from the last to the first,
// the trailing entries naming the home file or that second file left out; an entry in the
// middle naming one of them is merged again at its place.
TEST_F(EnvironTest, ChainOrderOnAFixtureTree) {
  dir.write("A/environ.cfg", "[var]\nORDER = +,A\n");
  dir.write("B/environ.cfg", "[var]\nORDER = +,B\n");
  set("KVXHOME", dir.path("home"));
  const std::string a = dir.path("A"), b = dir.path("B"), h = dir.path("home/config");
  const std::pair<std::string, const char*> cases[] = {
      {a + ";" + b, "home,B,A"},
      {a + ";" + h, "home,A"},                   // the home directory at the end is skipped
      {h, "home"},                               // only the home file
      {a + ";" + h + ";" + b, "home,B,A"},       // trailing entries naming either file skipped
      {h + ";" + a + ";" + b, "home,B,A,home"},  // in the middle: merged again
      {b + ";" + a + ";" + b, "home,B,A,B"},
      {a + ";" + b + ";" + b, "home,B,A"},
      {" " + a + " ,, " + b + "\\ ;", "home,B,A"},  // runs of separators, a trailing backslash
  };
  for (const auto& [env, order] : cases) {
    kvx::reset_environment_for_tests();
    dir.write("home/config/environ.cfg", "[var]\nORDER = +,home\n[path]\nENV = " + env + "\n");
    EXPECT_EQ(var("ORDER"), std::string("$(KVXNULL),") + order) << "ENV = " << env;
  }
}

TEST_F(EnvironTest, EnvNamingTheHomeDirectoryLoadsOnlyTheHomeFile) {
  dir.write("home/config/environ.cfg", "[var]\nK = home\n[path]\nENV = " + dir.path("A") + ";" +
                                           dir.path("home/config") + "\n");
  dir.write("A/environ.cfg", "[var]\nK = A\n");
  set("KVXHOME", dir.path("home"));
  // The last entry is the home directory and is skipped: A is the second file.
  EXPECT_EQ(var("K"), "A");
  kvx::reset_environment_for_tests();
  dir.write("home/config/environ.cfg",
            "[var]\nK = home\n[path]\nENV = " + dir.path("home/config/") + "\n");
  EXPECT_EQ(var("K"), "home");
}

TEST_F(EnvironTest, SecondFileMayRedefineEnv) {
  // ENV = A;B. B (the second file) redefines ENV as C;B: then C is merged, not A.
  dir.write("home/config/environ.cfg",
            "[path]\nENV = " + dir.path("A") + ";" + dir.path("B") + "\n[var]\nK = home\n");
  dir.write("A/environ.cfg", "[var]\nK = A\n");
  dir.write("B/environ.cfg", "[path]\nENV = " + dir.path("C") + ";" + dir.path("B") + "\n");
  dir.write("C/environ.cfg", "[var]\nK = C\n");
  set("KVXHOME", dir.path("home"));
  EXPECT_EQ(var("K"), "C");
}

TEST_F(EnvironTest, ConditionsSeeTheFilesLoadedBefore) {
  dir.write("home/config/environ.cfg",
            "[var]\nMODE = fast\n/if KVXUNITS == inch\nU = in\n/else\nU = mm\n/endif\n"
            "[path]\nENV = " +
                dir.path("A") + "\n");
  dir.write("A/environ.cfg",
            "[var]\n/if MODE == fast\nK = quick\n/endif\n/if LINUX\nOS = l\n/endif\n");
  set("KVXHOME", dir.path("home"));
  set("KVXUNITS", "inch");
  EXPECT_EQ(var("U"), "in");
  EXPECT_EQ(var("K"), "quick");
  EXPECT_EQ(var("OS"), "l");
}

TEST_F(EnvironTest, SearchPathsTakeTheNamePathVariableFirst) {
  dir.write("home/config/environ.cfg",
            "[path]\nENV = " + dir.path("home/config") + "\nTXT = from_file  # c\n");
  set("KVXHOME", dir.path("home"));
  EXPECT_EQ(kvx::get_path("TXT").value_or("<null>"), "from_file");
  std::string out;
  kvx::path_origin(out, "TXT", "");
  EXPECT_EQ(out, "from '" + dir.path("home/config/environ.cfg") + "' line 3");
  set("TXTPATH", "/a;/b");
  EXPECT_EQ(kvx::get_path("TXT").value_or("<null>"), "/a;/b");
  kvx::path_origin(out, "TXT", "");
  EXPECT_EQ(out, "from environment 'TXTPATH'");
}

TEST_F(EnvironTest, ProcessVariablesNeedNoConfiguration) {
  set("K", "v");
  EXPECT_EQ(var("K"), "v");  // KVXHOME is not set: no file was read
  EXPECT_EQ(kvx::environment_list(), nullptr);
}

using EnvironDeathTest = EnvironTest;

TEST_F(EnvironDeathTest, ChainFaultsAreFatal) {
  EXPECT_EXIT(var("K"), ::testing::ExitedWithCode(255),
              "The environment variable 'KVXHOME' is not defined\n");
  set("KVXHOME", dir.path("nohome"));
  EXPECT_EXIT(var("K"), ::testing::ExitedWithCode(255),
              "Error loading '" + dir.path("nohome/config/environ.cfg") + "'\n");
  dir.write("home/config/environ.cfg", "[var]\nK = 1\n");
  set("KVXHOME", dir.path("home"));
  EXPECT_EXIT(var("K"), ::testing::ExitedWithCode(255), "Error loading 'environ.cfg' files\n");
}

}  // namespace
