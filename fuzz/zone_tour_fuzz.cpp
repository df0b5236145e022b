// The zone file of the region tour (kvxfin.tab, list-directed INTEGER lines) and the tour over
// its first zones, with the zone points (kvxfin.res) from the second part of the input. The tour
// is taken over at most kTourZones zones: its jump sort is quadratic in the jumps, and the
// program builds tours of fewer than 100 zones only.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "programs/zlevsort/zone_tour.h"
#include "progsvc/numio/numeric_io.h"

namespace {
constexpr std::size_t kTourZones = 40;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kvx::fuzz::start();
  static const bool once = [] {
    setenv("KVXTMPDIR", kvx::fuzz::dir().c_str(), 1);
    return true;
  }();
  (void)once;
  const std::vector<std::string_view> parts =
      kvx::fuzz::split_at_nul(kvx::fuzz::as_text(data, size), 2);
  kvx::fuzz::write_input("kvxfin.tab", parts[0]);
  const std::string res = std::string(parts[1]);
  try {
    std::vector<kvx::zlevsort::Zone> zones = kvx::zlevsort::read_zones();
    if (zones.size() > kTourZones) zones.resize(kTourZones);
    // Points by record from the second part, 16 bytes each; records outside it lie at 0, 0.
    const auto xy = [&res](int record, float& x, float& y) {
      x = y = 0.0f;
      if (record < 1) return;
      const std::size_t at = 16 * static_cast<std::size_t>(record - 1);
      if (at + 8 > res.size()) return;
      std::memcpy(&x, res.data() + at, 4);
      std::memcpy(&y, res.data() + at + 4, 4);
    };
    (void)kvx::zlevsort::zone_tour(zones, xy);
  } catch (const kvx::fuzz::Stopped&) {
  }
  kvx::fuzz::reset_process_state(kvx::fuzz::kUsedNumio);
  return 0;
}
