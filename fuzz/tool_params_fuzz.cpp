// Tool parameter files: read by name, and as the file of a tool in the zone directory with the
// zone's units applied.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "progsvc/zone/tool_params.h"
#include "services/names/tool_file_names.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kvx::fuzz::start();
  static const bool once = [] {
    setenv("KVXZONE", kvx::fuzz::dir().c_str(), 1);
    setenv("KVXTMPDIR", kvx::fuzz::dir().c_str(), 1);
    return true;
  }();
  (void)once;
  const std::string_view bytes = kvx::fuzz::as_text(data, size);
  const std::string file = kvx::fuzz::write_input("tool.par", bytes);
  kvx::fuzz::write_input(kvx::make_tool_name(7, ".par"), bytes);
  std::array<float, kvx::kToolParamCount> values{};
  std::array<std::string, kvx::kToolParamCount> texts;
  for (std::string& t : texts) t.assign(40, ' ');
  try {
    kvx::read_params_file(file, values, texts);
    kvx::read_tool_params_scaled(7, values, texts);
  } catch (const kvx::fuzz::Stopped&) {
  }
  kvx::fuzz::reset_process_state(kvx::fuzz::kUsedNumio | kvx::fuzz::kUsedTexts);
  return 0;
}
