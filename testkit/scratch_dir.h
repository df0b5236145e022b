// Scratch directories for tests: a fresh directory of its own for each test, removed with all it
// holds afterwards, and a fixture that can also name it as KVXTMPDIR, so that $TMP names resolve
// into it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kvx::testkit {

// A new, empty directory in the system's temporary directory, named "<stem><pid>_<n>": short,
// so that file names in messages stay below the widths that cut or wrap them, and of lower-case
// letters, digits and '_' only. The destructor removes it with everything in it, giving back
// first any write access a test took away.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& stem = "kvx");
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  // The directory: absolute, without symbolic links.
  const std::string& root() const { return root_; }
  std::string path(const std::string& rel) const { return root_ + "/" + rel; }

  // Writes the file `rel` (creating the directories on its way) with exactly these bytes and
  // returns its path.
  std::string write(const std::string& rel, std::string_view bytes) const;
  // The bytes of the file `rel`; empty when it is missing.
  std::string read(const std::string& rel) const;
  bool exists(const std::string& rel) const;
  // Creates the directory `rel` with its parents and returns its path.
  std::string make_dir(const std::string& rel) const;

 private:
  std::string root_;
};

// A fixture with a scratch directory for each test. With name_as_tmp, KVXTMPDIR names the
// directory while the test runs (its earlier value comes back afterwards). reset_state() runs
// at the start, once KVXTMPDIR is set, and at the end, once it is given back: a room's fixture
// starts there its modules' process-wide state afresh and leaves it clean.
class ScratchDirTest : public ::testing::Test {
 protected:
  explicit ScratchDirTest(bool name_as_tmp = false, const std::string& stem = "kvx");

  void SetUp() override;
  void TearDown() override;
  virtual void reset_state() {}

  std::string path(const std::string& name) const { return scratch_.path(name); }

  ScratchDir scratch_;
  const std::filesystem::path dir_;

 private:
  bool name_as_tmp_;
  std::optional<std::string> previous_tmp_;
};

// A fixture with a work zone: the directory "zone" in the test's scratch directory, which a
// program run from the test is given as KVXTMPDIR (and as KVXZONE where it keeps a zone), and
// its files by name.
class WorkZoneTest : public ScratchDirTest {
 protected:
  std::filesystem::path file(const std::string& name) const { return zone_ / name; }
  void put(const std::string& name, std::string_view bytes) const;
  std::string get(const std::string& name) const;
  bool exists(const std::string& name) const { return std::filesystem::exists(zone_ / name); }

  const std::filesystem::path zone_ = scratch_.make_dir("zone");
};

}  // namespace kvx::testkit
