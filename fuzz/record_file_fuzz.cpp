// Sequential record files: opened for reading, every record fetched and its items read as its
// own type descriptor says, then the file opened for update and closed (its header read and
// written back). The direct kind has no opener outside services/files.
#include <array>
#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "services/files/record_file.h"
#include "services/files/record_items.h"
#include "services/files/typed_records.h"

namespace {

// Reads the items of the current record run by run, as its descriptor names them.
void read_items(const std::string& descriptor) {
  for (std::size_t at = 0; at + 5 <= descriptor.size(); at += 5) {
    int count = 0;
    std::from_chars(descriptor.data() + at, descriptor.data() + at + 3, count);
    if (count <= 0 || count > 999) return;
    const std::size_t n = static_cast<std::size_t>(count);
    switch (descriptor[at + 3]) {
      case 'L': {
        std::vector<std::int32_t> v(n);
        kvx::fbgetln(v);
        break;
      }
      case 'C': {
        std::vector<char> v(n);
        kvx::fbgetcn(v);
        break;
      }
      case 'W': {
        std::vector<std::int16_t> v(n);
        kvx::fbgetwn(v);
        break;
      }
      case 'I': {
        std::vector<std::int32_t> v(n);
        kvx::fbgetin(v);
        break;
      }
      case 'R': {
        std::vector<float> v(n);
        kvx::fbgetrn(v);
        break;
      }
      case 'D': {
        std::vector<double> v(n);
        kvx::fbgetdn(v);
        break;
      }
      case 'S':
        for (std::size_t k = 0; k < n; ++k) {
          std::array<char, 40> field{};
          kvx::fbgets(field);
        }
        break;
      default:
        return;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kvx::fuzz::start();
  const std::string file = kvx::fuzz::write_input("records.fb", kvx::fuzz::as_text(data, size));
  int handle = 0;
  if (kvx::fbopens(handle, file, kvx::kModeRead) == kvx::KF_OK) {
    for (std::int32_t n = 1; n <= 64; ++n) {
      if (kvx::seq_fetch(handle, n) != kvx::KF_OK) break;
      kvx::RecordShape shape;
      if (kvx::fb_current_shape(shape) == kvx::KF_OK) read_items(shape.descriptor);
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
