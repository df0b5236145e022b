// Shared by the tests of the text catalogues and the tool parameter files: a short scratch
// directory per test (named by the variable D, and the TXT and CFG search paths), and file
// writing.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "progsvc/numio/numeric_io.h"
#include "progsvc/texts/label_catalogues.h"
#include "progsvc/texts/text_line_cache.h"
#include "services/files/text_channels.h"
#include "services/names/environment.h"

namespace kvx::texts_testing {

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The lines joined, each ended by CR LF.
inline std::string crlf_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  return text;
}

// A catalogue line: the text in columns 1-70 and the length field in 71-72.
inline std::string catalogue_line(const std::string& text, const std::string& length = "  ") {
  std::string line = text;
  line.resize(70, ' ');
  return line + length;
}

// A fresh directory as $D, ?TXT and ?CFG, with KVXLANG = fr; module state reset around each
// test.
class TextsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int count = 0;
    dir_ = std::filesystem::path("/tmp") /
           ("kvxt" + std::to_string(getpid()) + "_" + std::to_string(++count));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    setenv("D", dir_.c_str(), 1);
    setenv("TXTPATH", dir_.c_str(), 1);
    setenv("CFGPATH", dir_.c_str(), 1);
    setenv("KVXLANG", "fr", 1);
    reset_all();
  }
  void TearDown() override {
    reset_all();
    std::filesystem::remove_all(dir_);
  }
  static void reset_all() {
    reset_texts_for_tests();
    reset_text_cache_for_tests();
    reset_channels_for_tests();
    numio::reset_numio_for_tests();
    reset_environment_for_tests();
  }
  std::filesystem::path file(const std::string& name) const { return dir_ / name; }

  std::filesystem::path dir_;
};

}  // namespace kvx::texts_testing
