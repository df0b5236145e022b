// Tool record files outil<N>.inf: the tool shape, the texts and every key read from the file,
// then the file loaded into the in-memory copy and written back.
#include <array>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "services/names/tool_file_names.h"
#include "services/stores/tool_records.h"
#include "services/stores/zone_records.h"

namespace {
constexpr int kTool = 7;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kvx::fuzz::start();
  kvx::fuzz::write_input(kvx::make_tool_name(kTool, ".inf"), kvx::fuzz::as_text(data, size));
  kvx::zone_dir_set(kvx::fuzz::dir());
  try {
    int p = 0;
    float x = 0, y = 0, zmax = 0, zmin = 0;
    std::int32_t type = 0;
    kvx::journal_get_PP(kTool, p, x, y, zmax, zmin, type);
    if (p > 0) kvx::journal_put_PP(kTool, p, x, y, zmax, zmin, type);
    int q = 0;
    std::array<char, 100> ip{};
    kvx::journal_get_IP(kTool, q, ip);
    for (int code = 100; code <= 112; ++code) {
      int position = 0;
      for (int k = 0; k < 8 && position >= 0; ++k) {
        std::array<char, 300> buffer{};
        kvx::journal_get(kTool, position, code, buffer);
      }
    }
    kvx::Status status = kvx::KF_OK;
    kvx::MemJournal_open(kTool, status);
    if (status == kvx::KF_OK) kvx::MemJournal_close(status);
  } catch (const kvx::fuzz::Stopped&) {
  }
  kvx::fuzz::reset_process_state();
  return 0;
}
