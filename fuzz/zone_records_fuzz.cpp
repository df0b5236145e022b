// zone.inf: the model scale, the zone gap and every key read from the file, the gap written
// back in place, then the whole file loaded into the in-memory copy and written back.
#include <array>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "services/stores/zone_memory_copy.h"
#include "services/stores/zone_records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kvx::fuzz::start();
  kvx::fuzz::write_input("zone.inf", kvx::fuzz::as_text(data, size));
  kvx::zone_dir_set(kvx::fuzz::dir());
  try {
    int p = 0;
    float scale = 0;
    kvx::zone_get_EC(p, scale);
    int q = 0;
    std::array<char, 60> gap{};
    kvx::zone_get_f(q, 31, gap);
    if (q > 0) kvx::zone_put_f(q, 31, std::string_view(gap.data(), gap.size()));
    for (int code = kvx::kZoneAny; code <= kvx::kZoneAny + 13; ++code) {
      int position = 0;
      for (int k = 0; k < 8 && position >= 0; ++k) {
        std::array<char, 300> buffer{};
        kvx::zone_get(position, code, buffer);
      }
    }
    kvx::Status status = kvx::KF_OK;
    kvx::MemZone_open(status);
    if (status == kvx::KF_OK) {
      int position = 0;
      std::array<char, 300> buffer{};
      kvx::zone_get(position, kvx::kZoneAny, buffer);
      kvx::MemZone_close(status);
    }
  } catch (const kvx::fuzz::Stopped&) {
  }
  kvx::fuzz::reset_process_state();
  return 0;
}
