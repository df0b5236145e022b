#include "curves/files/file_move.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "curves/files/scratch_dir_test_support.h"
#include "services/names/environment.h"

namespace kvx {
namespace {

namespace fs = std::filesystem;

class MoveFile : public test::ScratchDirTest {
 protected:
  std::string path(const char* name) const { return (dir_ / name).string(); }
  static void write(const std::string& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
  }
  static std::string read(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
};

TEST_F(MoveFile, ReplacesAnExistingDestination) {
  write(path("a"), "source");
  write(path("b"), "old destination");
  EXPECT_EQ(move_file_str(path("a") + "   ", path("b") + "  "), KF_OK);
  EXPECT_FALSE(fs::exists(path("a")));
  EXPECT_EQ(read(path("b")), "source");
}

TEST_F(MoveFile, MissingSourceLeavesTheDestination) {
  write(path("b"), "keep me");
  EXPECT_EQ(move_file_str(path("missing"), path("b")), KF_NOFILE);
  EXPECT_EQ(read(path("b")), "keep me");
}

// Regression: the move deleted the destination before renaming and reported nothing, so a
// failed rename lost the destination and looked like success.
TEST_F(MoveFile, FailedMoveIsReportedAndLosesNothing) {
  fs::create_directories(path("sub"));
  write(path("a"), "source");
  write(path("sub/b"), "keep me");
  // Renaming a file over a non-empty directory fails.
  EXPECT_EQ(move_file_str(path("a"), path("sub")), KF_NOCREATE);
  EXPECT_EQ(read(path("a")), "source");
  EXPECT_EQ(read(path("sub/b")), "keep me");
  if (geteuid() != 0) {
    // A directory that cannot be written: the destination inside it stays.
    fs::permissions(path("sub"), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(move_file_str(path("a"), path("sub/b")), KF_NOCREATE);
    fs::permissions(path("sub"), fs::perms::owner_all);
    EXPECT_EQ(read(path("a")), "source");
    EXPECT_EQ(read(path("sub/b")), "keep me");
  }
}

TEST_F(MoveFile, PatternsAreResolved) {
  write(path("a"), "source");
  write(path("b"), "old destination");
  EXPECT_EQ(move_file_f("$TMP/a", "$TMP/b"), KF_OK);
  EXPECT_FALSE(fs::exists(path("a")));
  EXPECT_EQ(read(path("b")), "source");
  // A missing source: the resolver's status, the destination untouched.
  EXPECT_EQ(move_file_f("$TMP/a", "$TMP/b"), KF_NOFILE);
  EXPECT_EQ(read(path("b")), "source");
  // A missing destination is the normal case.
  EXPECT_EQ(move_file_f("$TMP/b", "$TMP/c"), KF_OK);
  EXPECT_EQ(read(path("c")), "source");
}

}  // namespace
}  // namespace kvx
