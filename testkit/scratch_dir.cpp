/*
 * Creates a uniquely named directory for each ScratchDir, offers file access relative to it, and
 * removes the tree on destruction. The fixtures build on it: ScratchDirTest points KVXTMPDIR at
 * the directory around a test when asked, and WorkZoneTest works on files in its zone.
 */
#include "testkit/scratch_dir.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "testkit/file_bytes.h"

namespace kvx::testkit {

namespace fs = std::filesystem;

namespace {

// Gives the owner full access to `dir` and every directory below it, so that all can be removed.
void open_up(const fs::path& dir) {
  std::error_code ec;
  // symlink_status does not follow links, so a link to a directory elsewhere leaves that
  // directory's permissions as they are.
  if (!fs::is_directory(fs::symlink_status(dir, ec))) return;
  // Must come before the listing, which needs read and search permission on `dir`.
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    open_up(it->path());
  }
}

}  // namespace

ScratchDir::ScratchDir(const std::string& stem) {
  static int count = 0;
  const fs::path base = fs::canonical(fs::temp_directory_path());
  const std::string prefix = stem + std::to_string(getpid()) + "_";
  for (;;) {
    const fs::path dir = base / (prefix + std::to_string(++count));
    std::error_code ec;
    // A directory that already exists gives false without an error, so the loop tries the next
    // number: after kvx42_1 comes kvx42_2.
    if (fs::create_directory(dir, ec)) {
      root_ = dir.string();
      return;
    }
    if (ec) {
      ADD_FAILURE() << "cannot create the scratch directory " << dir << ": " << ec.message();
      // Going on with an empty root_ would turn path("a") into "/a", outside any scratch
      // directory.
      std::abort();
    }
  }
}

ScratchDir::~ScratchDir() {
  open_up(root_);
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

std::string ScratchDir::write(const std::string& rel, std::string_view bytes) const {
  const std::string p = path(rel);
  std::error_code ignored;
  fs::create_directories(fs::path(p).parent_path(), ignored);
  write_file(p, bytes);
  return p;
}

std::string ScratchDir::read(const std::string& rel) const { return read_file(path(rel)); }

bool ScratchDir::exists(const std::string& rel) const { return fs::exists(path(rel)); }

std::string ScratchDir::make_dir(const std::string& rel) const {
  const std::string p = path(rel);
  fs::create_directories(p);
  return p;
}

ScratchDirTest::ScratchDirTest(bool name_as_tmp, const std::string& stem)
    : scratch_(stem), dir_(scratch_.root()), name_as_tmp_(name_as_tmp) {}

void ScratchDirTest::SetUp() {
  if (name_as_tmp_) {
    // Copied before setenv, which may invalidate the pointer from getenv.
    if (const char* old = getenv("KVXTMPDIR")) previous_tmp_ = old;
    setenv("KVXTMPDIR", dir_.c_str(), 1);
  }
  reset_state();
}

void ScratchDirTest::TearDown() {
  if (name_as_tmp_) {
    // Tells a variable that was unset from one that was empty: the empty value is set again, the
    // unset one is removed.
    if (previous_tmp_) {
      setenv("KVXTMPDIR", previous_tmp_->c_str(), 1);
    } else {
      unsetenv("KVXTMPDIR");
    }
  }
  reset_state();
}

void WorkZoneTest::put(const std::string& name, std::string_view bytes) const {
  write_file(zone_ / name, bytes);
}

std::string WorkZoneTest::get(const std::string& name) const { return read_file(zone_ / name); }

}  // namespace kvx::testkit
