#include "curves/files/file_move.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "curves/files/files_test_support.h"
#include "services/names/environment.h"
#include "testkit/child_process.h"
#include "testkit/file_bytes.h"

namespace kvx {
namespace {

namespace fs = std::filesystem;

using MoveFile = testkit::FilesTest;

using testkit::read_file;
using testkit::write_file;

TEST_F(MoveFile, ReplacesAnExistingDestination) {
  write_file(path("a"), "source");
  write_file(path("b"), "old destination");
  EXPECT_EQ(move_file_str(path("a") + "   ", path("b") + "  "), KF_OK);
  EXPECT_FALSE(fs::exists(path("a")));
  EXPECT_EQ(read_file(path("b")), "source");
}

TEST_F(MoveFile, MissingSourceLeavesTheDestination) {
  write_file(path("b"), "keep me");
  EXPECT_EQ(move_file_str(path("missing"), path("b")), KF_NOFILE);
  EXPECT_EQ(read_file(path("b")), "keep me");
}

// Regression: the move deleted the destination before renaming and reported nothing, so a
// failed rename lost the destination and looked like success.
TEST_F(MoveFile, FailedMoveIsReportedAndLosesNothing) {
  fs::create_directories(path("sub"));
  write_file(path("a"), "source");
  write_file(path("sub/b"), "keep me");
  // Renaming a file over a non-empty directory fails.
  EXPECT_EQ(move_file_str(path("a"), path("sub")), KF_NOCREATE);
  EXPECT_EQ(read_file(path("a")), "source");
  EXPECT_EQ(read_file(path("sub/b")), "keep me");
  // A directory that cannot be written, by a process that is not root: the destination inside
  // it stays.
  fs::permissions(path("sub"), fs::perms::owner_read | fs::perms::owner_exec);
  testkit::run_unprivileged(
      [&] { EXPECT_EQ(move_file_str(path("a"), path("sub/b")), KF_NOCREATE); }, {dir_});
  fs::permissions(path("sub"), fs::perms::owner_all);
  EXPECT_EQ(read_file(path("a")), "source");
  EXPECT_EQ(read_file(path("sub/b")), "keep me");
}

TEST_F(MoveFile, PatternsAreResolved) {
  write_file(path("a"), "source");
  write_file(path("b"), "old destination");
  EXPECT_EQ(move_file_f("$TMP/a", "$TMP/b"), KF_OK);
  EXPECT_FALSE(fs::exists(path("a")));
  EXPECT_EQ(read_file(path("b")), "source");
  // A missing source: the resolver's status, the destination untouched.
  EXPECT_EQ(move_file_f("$TMP/a", "$TMP/b"), KF_NOFILE);
  EXPECT_EQ(read_file(path("b")), "source");
  // A missing destination is the normal case.
  EXPECT_EQ(move_file_f("$TMP/b", "$TMP/c"), KF_OK);
  EXPECT_EQ(read_file(path("c")), "source");
}

}  // namespace
}  // namespace kvx
