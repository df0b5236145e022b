// Scan section caches x.bin / y.bin: opened as existing caches and read section by section with
// several starting abscissas.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "scan/scan_geometry.h"
#include "scan/section_net.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kvx::fuzz::start();
  const std::string_view bytes = kvx::fuzz::as_text(data, size);
  kvx::fuzz::write_input("x.bin", bytes);
  kvx::fuzz::write_input("y.bin", bytes);
  try {
    for (int family = 0; family < 2; ++family) {
      scan::FilePtr cache = scan::openSectionNet(family, 0.0f, 1.0f);
      scan::Section section(16);
      for (int k = 0; k < 4000; ++k) {
        const float start = k % 3 == 0 ? -1e30f : (k % 3 == 1 ? 0.0f : 5.0f);
        if (scan::readSection(cache.get(), section, family, start) == scan::kEndOfNet) break;
      }
    }
  } catch (const kvx::fuzz::Stopped&) {
  }
  return 0;
}
