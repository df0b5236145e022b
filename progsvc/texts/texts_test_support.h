// Shared by the tests of the text catalogues and the tool parameter files: a fixture whose short
// scratch directory is named by the variable D and the TXT and CFG search paths, with the text
// modules' state reset around each test, and the lines of catalogue files.
#pragma once

#include <stdlib.h>

#include <string>
#include <vector>

#include "progsvc/numio/numeric_io.h"
#include "progsvc/texts/label_catalogues.h"
#include "progsvc/texts/text_line_cache.h"
#include "services/files/text_channels.h"
#include "services/names/environment.h"
#include "testkit/scratch_dir.h"

namespace kvx::testkit {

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
class TextsTest : public ScratchDirTest {
 protected:
  TextsTest() : ScratchDirTest(/*name_as_tmp=*/false, "kvxt") {}
  void SetUp() override {
    setenv("D", dir_.c_str(), 1);
    setenv("TXTPATH", dir_.c_str(), 1);
    setenv("CFGPATH", dir_.c_str(), 1);
    setenv("KVXLANG", "fr", 1);
    ScratchDirTest::SetUp();
  }
  void reset_state() override {
    reset_texts_for_tests();
    reset_text_cache_for_tests();
    reset_channels_for_tests();
    numio::reset_numio_for_tests();
    reset_environment_for_tests();
  }
  std::filesystem::path file(const std::string& name) const { return dir_ / name; }
};

}  // namespace kvx::testkit
