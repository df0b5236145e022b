// skinenv.par, the parameter file of the facet builders: its ten lines read as numbers. A bad
// file ends the program by design; the scan programs' exit hook throws it back to the target.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "scan/net_walk.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kvx::fuzz::start();
  kvx::fuzz::write_input("skinenv.par", kvx::fuzz::as_text(data, size));
  try {
    scan::readParameters("skinenv.par", 10);
  } catch (const kvx::fuzz::Stopped&) {
  }
  return 0;
}
