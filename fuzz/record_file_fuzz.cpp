// Sequential record files: opened for reading, every record fetched and its items read as its
// own type descriptor says, then the file opened for update and closed (its header read and
// written back). Direct files have their own target (record_direct_fuzz.cpp).
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "services/files/record_file.h"
#include "services/files/record_items.h"
#include "services/files/typed_records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kvx::fuzz::start();
  const std::string file = kvx::fuzz::write_input("records.fb", kvx::fuzz::as_text(data, size));
  int handle = 0;
  if (kvx::fbopens(handle, file, kvx::kModeRead) == kvx::KF_OK) {
    for (std::int32_t n = 1; n <= 64; ++n) {
      if (kvx::seq_fetch(handle, n) != kvx::KF_OK) break;
      kvx::RecordShape shape;
      if (kvx::fb_current_shape(shape) == kvx::KF_OK) kvx::fuzz::read_items(shape.descriptor);
      kvx::seq_capacity(handle, n);
    }
    std::int32_t i = 0;
    char c = 0;
    kvx::seq_read(handle, 1, "2I", {&i, &i});
    kvx::seq_read(handle, 2, "1C 1S", {&c, static_cast<std::string*>(nullptr)});
    kvx::seq_seek_end(handle);
    kvx::fbclose(handle);
  }
  handle = 0;
  if (kvx::fbopens(handle, file, kvx::kModeUpdate) == kvx::KF_OK) {
    kvx::seq_seek_end(handle);
    kvx::fbclose(handle);
  }
  kvx::fuzz::reset_process_state();
  return 0;
}
