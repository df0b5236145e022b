// Test fixture shared by the curve-file tests: a scratch directory of its own for every test,
// also named by KVXTMPDIR when asked so that $TMP names resolve into it; the numeric layer and
// the environment start afresh and are left clean.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "progsvc/numio/numeric_io.h"
#include "services/names/environment.h"

namespace kvx::test {

class ScratchDirTest : public ::testing::Test {
 protected:
  explicit ScratchDirTest(bool name_as_tmp = true) : name_as_tmp_(name_as_tmp) {}

  void SetUp() override {
    numio::reset_numio_for_tests();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::temp_directory_path() /
           ("kvx_" + std::string(info->test_suite_name()) + "_" + std::to_string(getpid()) + "_" +
            info->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    if (name_as_tmp_) {
      setenv("KVXTMPDIR", dir_.c_str(), 1);
      reset_environment_for_tests();
    }
  }

  void TearDown() override {
    numio::reset_numio_for_tests();
    if (name_as_tmp_) {
      unsetenv("KVXTMPDIR");
      reset_environment_for_tests();
    }
    std::error_code ignored;
    // A test may leave its directory without write access; give it back before removing it.
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(dir_, ignored);
  }

  std::filesystem::path dir_;

 private:
  bool name_as_tmp_;
};

}  // namespace kvx::test
