// Scan section files x.opt / y.opt: read section by section through the text point reader, then
// each family's cache built from the file and read back.
//
// Building a cache resamples every section on the grid, so its size is the span of the
// abscissas over the step: the target builds caches only for inputs whose abscissas move by at
// most kMaxGridSpan steps in all, so that each run stays small and fast (a larger span is a
// larger output, not a fault).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/fuzz_support.h"
#include "scan/scan_geometry.h"
#include "scan/section_net.h"

namespace {

constexpr float kStep = 0.5f;
constexpr double kMaxGridSpan = 20000.0;

// True when every abscissa (x and y: each is the abscissa of one family) is finite and the sum
// of their moves stays within kMaxGridSpan steps.
bool small_grid(const std::string& file) {
  scan::FilePtr f(std::fopen(file.c_str(), "r"));
  if (!f) return false;
  scan::TextPointReader reader(f.get());
  reader.skipHeader();
  float x = 0, y = 0, z = 0;
  int code = 0;
  double span = 0;
  bool first = true;
  float px = 0, py = 0;
  while (reader.next(x, y, z, code)) {
    if (!std::isfinite(x) || !std::isfinite(y)) return false;
    if (!first) span += std::fabs(double(x) - px) + std::fabs(double(y) - py);
    if (std::fabs(x) > 1e6f || std::fabs(y) > 1e6f || span / kStep > kMaxGridSpan) return false;
    px = x;
    py = y;
    first = false;
  }
  return true;
}

void read_cache(std::FILE* cache, int family) {
  scan::Section section(16);
  for (int k = 0; k < 2000; ++k) {
    if (scan::readSection(cache, section, family, k % 3 == 0 ? -1e30f : 1.0f) == scan::kEndOfNet)
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kvx::fuzz::start();
  const std::string_view bytes = kvx::fuzz::as_text(data, size);
  const std::string file = kvx::fuzz::write_input("x.opt", bytes);
  kvx::fuzz::write_input("y.opt", bytes);
  try {
    {
      scan::FilePtr f(std::fopen(file.c_str(), "r"));
      scan::TextPointReader reader(f.get());
      reader.skipHeader();
      scan::Section section(16);
      for (int k = 0; k < 4000 && scan::readSectionText(reader, section, k % 2) > 0; ++k) {
      }
    }
    if (small_grid(file)) {
      for (int family = 0; family < 2; ++family) {
        std::remove(scan::sectionCacheName(family).c_str());
        scan::FilePtr cache = scan::openSectionNet(family, 0.25f, kStep);
        read_cache(cache.get(), family);
      }
    }
  } catch (const kvx::fuzz::Stopped&) {
  }
  std::remove("x.bin");
  std::remove("y.bin");
  return 0;
}
