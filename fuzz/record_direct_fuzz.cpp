// Direct record files: the input is a layout string, a byte 0 and the file. The file is opened
// with that layout for reading and for update; each time record 0 (the block) to record 66 and a
// few records out of range are read by number, each record's items read as the layout's type
// descriptor names them, then the records are read in turn from the first one to the end, and the
// file is closed (an update close writes its header back).
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "services/files/record_direct.h"
#include "services/files/record_file.h"

namespace {

void read_file(const std::string& file, std::string_view layout, const std::string& descriptor,
               int mode) {
  int handle = 0;
  if (kvx::fbopend(handle, file, mode, layout) != kvx::KF_OK) return;
  for (std::int32_t n = -1; n <= 66; ++n) {
    if (kvx::fbreadrec(handle, n) == kvx::KF_OK) kvx::fuzz::read_items(descriptor);
  }
  kvx::fbreadrec(handle, INT32_MAX);
  kvx::fbreadrec(handle, INT32_MIN);
  if (kvx::fbreadrec(handle, 1) == kvx::KF_OK) {
    for (int k = 0; k < 64 && kvx::fbreadnext(handle) == kvx::KF_OK; ++k)
      kvx::fuzz::read_items(descriptor);
  }
  kvx::fbclose(handle);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kvx::fuzz::start();
  const auto parts = kvx::fuzz::split_at_nul(kvx::fuzz::as_text(data, size), 2);
  const std::string file = kvx::fuzz::write_input("records.dir", parts[1]);
  std::string descriptor;
  std::int32_t length = 0;
  if (kvx::direct_layout(parts[0], descriptor, length) == kvx::KF_OK) {
    read_file(file, parts[0], descriptor, kvx::kModeRead);
    read_file(file, parts[0], descriptor, kvx::kModeUpdate);
  }
  kvx::fuzz::reset_process_state();
  return 0;
}
