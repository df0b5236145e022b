#include "services/names/directories.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "testkit/child_process.h"
#include "testkit/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// A scratch tree: a.dat, B.DAT, c.txt and the subdirectory sub.
class DirfunsTest : public kvx::testkit::ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    for (const char* f : {"a.dat", "B.DAT", "c.txt"}) scratch_.write(f, "x");
    scratch_.make_dir("sub");
    old_cwd_ = fs::current_path();
  }
  void TearDown() override {
    fs::current_path(old_cwd_);
    ScratchDirTest::TearDown();
  }
  std::vector<std::string> list(const std::string& pattern) {
    kvx::DirListingPtr l = kvx::dirlist_open(pattern);
    std::vector<std::string> names;
    while (const char* n = kvx::dirlist_next(l.get())) names.emplace_back(n);
    EXPECT_EQ(kvx::dirlist_count(l.get()), static_cast<int>(names.size()));
    EXPECT_EQ(kvx::dirlist_free(std::move(l)), 0);
    return names;
  }
  const std::string root_ = scratch_.root();
  fs::path old_cwd_;
};

TEST(Wildmatch, Cases) {
  struct Case {
    const char* pattern;
    const char* name;
    bool exact;
    bool match;
  };
  const Case cases[] = {
      {"*", "", false, true},  // '*' matches the empty run
      {"*", "anything", false, true},
      {"*.dat", "a.dat", false, true},
      {"*.dat", "a.dat.bak", false, false},
      {"*.DAT", "a.dat", false, true},    // case ignored
      {"*.DAT", "a.dat", true, false},    // unless exact
      {"?.dat", "ab.dat", false, false},  // '?' is one character
      {"??.dat", "ab.dat", false, true},
      {"?", "", false, false},
      {"a*b*c", "aXbYbZc", false, true},  // the first '*' must try a longer run
      {"a*bc", "abcbc", false, true},
      {"a*b", "abc", false, false},
      {"**x", "yyx", false, true},
      {"", "", false, true},
      {"", "a", false, false},
      {"abc", "ab", false, false},
      {"\xc3\xa9*", "\xc3\xa9t\xc3\xa9", false, true},  // bytes of 128 and above are text
      {"\xc3\x89", "\xc3\xa9", false, false},           // and are not case-folded
      {nullptr, "a", false, true},                      // null pattern or name matches
      {"a", nullptr, true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kvx::wildmatch(c.pattern, c.name, c.exact), c.match)
        << (c.pattern ? c.pattern : "(null)") << " vs " << (c.name ? c.name : "(null)");
  }
}

TEST(Wildmatch, ManyStarsStayFast) {
  const std::string pattern = "*a*a*a*a*a*a*a*a*a*a*a*a*b";
  const std::string name(4000, 'a');
  EXPECT_FALSE(kvx::wildmatch(pattern.c_str(), name.c_str(), false));
}

TEST_F(DirfunsTest, ListingsByPattern) {
  const std::string d = root_;
  struct Case {
    std::string pattern;
    std::vector<std::string> names;  // sorted bytewise
  };
  const Case cases[] = {
      {d + "/*.dat", {d + "/B.DAT", d + "/a.dat"}},
      {d + "/*", {d + "/.", d + "/..", d + "/B.DAT", d + "/a.dat", d + "/c.txt", d + "/sub"}},
      {d + "/?.TXT", {d + "/c.txt"}},
      {d + "/s*", {d + "/sub"}},
      {d + "/a.dat", {d + "/a.dat"}},  // a plain name is tested as it stands
      {d + "/A.DAT", {}},              // ... with its exact case
      {d + "/sub", {d + "/sub"}},
      {d + "/", {}},  // no name part
      {d + "/*.zip", {}},
      {d + "/missing/*", {}},                 // unreadable directory
      {" \t " + d + "/c.*", {d + "/c.txt"}},  // leading blanks and controls skipped
      {"", {}},
      {"   ", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(list(c.pattern), c.names) << "pattern " << c.pattern;
}

TEST_F(DirfunsTest, BackslashesListNothingUntilFolded) {
  std::string p = root_ + "\\*.dat";
  EXPECT_TRUE(list(p).empty());
  EXPECT_EQ(list(kvx::fold_separators(p)).size(), 2u);
}

TEST_F(DirfunsTest, CurrentDirectoryGivesBareNames) {
  fs::current_path(root_);
  EXPECT_EQ(list("*.txt"), std::vector<std::string>{"c.txt"});
  EXPECT_EQ(list("./*.txt"), std::vector<std::string>{"c.txt"});
  EXPECT_EQ(list("sub/.."), std::vector<std::string>{"sub/.."});
  EXPECT_EQ(list("a.dat"), std::vector<std::string>{"a.dat"});
}

TEST_F(DirfunsTest, NoListing) {
  EXPECT_EQ(kvx::dirlist_count(nullptr), -1);
  EXPECT_EQ(kvx::dirlist_next(nullptr), nullptr);
  EXPECT_EQ(kvx::dirlist_free(nullptr), -1);
}

TEST_F(DirfunsTest, FileExists) {
  struct Case {
    std::string name;
    bool exists;
  };
  const Case cases[] = {
      {root_ + "/*.dat", true},    {root_ + "/*", true},  // "." and ".." are listed
      {root_ + "/sub/*", true},    {root_ + "/*.zip", false},
      {root_ + "/sub", true},  // a directory counts
      {root_ + "/c.txt", true},    {root_ + "/C.TXT", false},
      {root_ + "/nothing", false},
  };
  for (const Case& c : cases) EXPECT_EQ(kvx::file_exists(c.name), c.exists) << c.name;
}

TEST(FoldSeparators, Cases) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"a\\b/c", "a/b/c"},
      {"a//\\\\//b", "a/b"},
      {"\\\\server\\share\\", "/server/share/"},
      {"plain", "plain"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(kvx::fold_separators(c.in), c.out) << c.in;
}

TEST_F(DirfunsTest, IsDirectory) {
  EXPECT_TRUE(kvx::is_directory(root_));
  EXPECT_TRUE(kvx::is_directory(root_ + "\\\\sub"));  // separators folded first
  EXPECT_FALSE(kvx::is_directory(root_ + "/a.dat"));
  EXPECT_FALSE(kvx::is_directory(root_ + "/missing"));
}

TEST_F(DirfunsTest, MakeDir) {
  EXPECT_EQ(kvx::make_dir(root_ + "\\new"), 0);
  EXPECT_TRUE(fs::is_directory(root_ + "/new"));
  EXPECT_EQ(kvx::make_dir(root_ + "/new"), -1) << "an existing directory is a failure";
  EXPECT_EQ(kvx::make_dir(root_ + "/no/such"), -1);
  EXPECT_EQ(kvx::make_dir(root_ + "/a.dat"), -1);
}

// Regression: a creation refused for lack of access was reported as success.
TEST_F(DirfunsTest, MakeDirWithoutAccessFails) {
  // The kernel's own file system under /sys takes no new directory from anyone, root included.
  EXPECT_EQ(kvx::make_dir("/sys/kvx_dirfuns_probe"), -1);
  EXPECT_EQ(kvx::mkdir_all("/sys/kvx_dirfuns_probe/y"), -1);
  EXPECT_FALSE(fs::exists("/sys/kvx_dirfuns_probe"));
  // A directory without write access, checked by a process that is not root.
  fs::create_directory(root_ + "/locked");
  fs::permissions(root_ + "/locked", fs::perms::owner_read | fs::perms::owner_exec);
  kvx::testkit::run_unprivileged(
      [&] {
        EXPECT_EQ(kvx::make_dir(root_ + "/locked/x"), -1);
        EXPECT_EQ(kvx::mkdir_all(root_ + "/locked/x/y"), -1);
      },
      {root_});
  EXPECT_FALSE(fs::exists(root_ + "/locked/x"));
  fs::permissions(root_ + "/locked", fs::perms::owner_all);
}

TEST_F(DirfunsTest, MkdirAll) {
  struct Case {
    std::string path;
    int result;
    std::string made;  // a directory that exists afterwards
  };
  const std::string d = root_;
  const Case cases[] = {
      {d + "/sub/b/c", 0, d + "/sub/b/c"},  // sub exists: b and c are created
      {d + "/sub/b/c", 0, d + "/sub/b/c"},  // all there already
      {d + "//x\\\\y/", 0, d + "/x/y"},     // separator runs count as one
      {d + "\\p\\q\\r", 0, d + "/p/q/r"},
      {d + "/a.dat/z", -1, d},  // a file in the way
      {d, 0, d},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kvx::mkdir_all(c.path), c.result) << c.path;
    EXPECT_TRUE(fs::is_directory(c.made)) << c.made;
  }
}

TEST_F(DirfunsTest, MkdirAllOfARelativePathCreatesItsFirstLevel) {
  fs::current_path(root_);
  EXPECT_EQ(kvx::mkdir_all("one/two"), 0);
  EXPECT_TRUE(fs::is_directory(root_ + "/one/two"));
}

// Regression: programs starting together in new zones create sibling directories under one
// missing parent; the one that lost the race for the parent used to fail.
TEST_F(DirfunsTest, MkdirAllRacingProcessesSharingAMissingParentAllSucceed) {
  constexpr int kProcesses = 8;
  constexpr int kRounds = 20;
  kvx::testkit::StartGate gate;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    children.push_back(kvx::testkit::start_child([&, p] {
      gate.pass();
      for (int r = 0; r < kRounds; ++r) {
        std::string path = root_ + "/race" + std::to_string(r) + "/a/b/p" + std::to_string(p);
        if (kvx::mkdir_all(path) != 0) return 1;
      }
      return 0;
    }));
  }
  gate.open();  // every child starts now
  for (pid_t pid : children) EXPECT_EQ(kvx::testkit::wait_child(pid), 0);
  for (int r = 0; r < kRounds; ++r)
    for (int p = 0; p < kProcesses; ++p)
      EXPECT_TRUE(
          fs::is_directory(root_ + "/race" + std::to_string(r) + "/a/b/p" + std::to_string(p)));
}

TEST_F(DirfunsTest, CurrentDirName) {
  fs::current_path(root_ + "/sub");
  std::string dir;
  auto last = kvx::current_dir_name(dir);
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ(*last, "sub");
  EXPECT_EQ(dir, root_ + "/sub");
  fs::current_path("/");
  last = kvx::current_dir_name(dir);
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ(*last, "");
  EXPECT_EQ(dir, "/");
}

}  // namespace
