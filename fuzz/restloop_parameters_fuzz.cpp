// restloop's run parameter files in $TMP: nb_c.tmp, opt01, surf, limpas.tmp, fenetre,
// sec_max.dat, dmax.dat. The first byte says which files are present (bit k: file k of that
// order); the rest, split at the bytes 0, gives their contents in that order.
//
// A present file that is empty or not a number is the numeric layer's run-time error (exit code
// 1, a designed stop): the ordered exit's hook turns it into Stopped.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "programs/restloop/run_parameters.h"

using namespace kvx;

namespace {

constexpr std::array<const char*, 7> kFiles = {"nb_c.tmp", "opt01",       "surf",    "limpas.tmp",
                                               "fenetre",  "sec_max.dat", "dmax.dat"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::start();
  static const bool once = [] {
    setenv("KVXTMPDIR", fuzz::dir().c_str(), 1);
    return true;
  }();
  (void)once;
  if (size == 0) return 0;
  const unsigned present = data[0];
  const std::vector<std::string_view> parts =
      fuzz::split_at_nul(fuzz::as_text(data + 1, size - 1), kFiles.size());
  for (std::size_t k = 0; k < kFiles.size(); ++k) {
    if ((present >> k) & 1u) {
      fuzz::write_input(kFiles[k], parts[k]);
    } else {
      std::remove(kFiles[k]);
    }
  }
  try {
    restloop::read_run_parameters();
  } catch (const fuzz::Stopped&) {
  }
  fuzz::reset_process_state(fuzz::kUsedNumio);
  return 0;
}
