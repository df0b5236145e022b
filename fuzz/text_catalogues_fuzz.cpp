// Text catalogues: the input as the label catalogues texte and textg (found along ?TXT with the
// language suffix), as a file read through the text line cache, and read whole into fields.
//
// The cache stops the program (a fatal message of the programs) when a file has more lines than
// its shared array holds; the target gives the cache only inputs below that many lines.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "progsvc/texts/label_catalogues.h"
#include "progsvc/texts/text_line_cache.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kvx::fuzz::start();
  static const bool once = [] {
    setenv("TXTPATH", kvx::fuzz::dir().c_str(), 1);
    setenv("CFGPATH", kvx::fuzz::dir().c_str(), 1);
    setenv("KVXLANG", "fr", 1);
    setenv("KVXTMPDIR", kvx::fuzz::dir().c_str(), 1);
    return true;
  }();
  (void)once;
  const std::string_view bytes = kvx::fuzz::as_text(data, size);
  kvx::fuzz::write_input("texte.fr", bytes);
  kvx::fuzz::write_input("textg.fr", bytes);
  const std::string file = kvx::fuzz::write_input("lines.txt", bytes);
  try {
    kvx::load_texts();
    kvx::load_texts_g();
    const auto line_ends =
        std::count(bytes.begin(), bytes.end(), '\n') + std::count(bytes.begin(), bytes.end(), '\r');
    if (line_ends < kvx::kTextCacheLines / 2 - 1) {
      std::string text(60, ' ');
      int length = 0;
      for (int n : {-1, 0, 1, 2, 3, 17, 400}) kvx::chtext(file, n, text, length);
    }
    std::array<std::string, 20> lines;
    for (std::string& l : lines) l.assign(30, ' ');
    int count = 0;
    int status = 0;
    kvx::read_text_file(file, lines, 20, count, status);
    kvx::read_cfg_file("lines.txt", lines, 10, count, status);
  } catch (const kvx::fuzz::Stopped&) {
  }
  kvx::fuzz::reset_process_state(kvx::fuzz::kUsedNumio | kvx::fuzz::kUsedTexts);
  return 0;
}
