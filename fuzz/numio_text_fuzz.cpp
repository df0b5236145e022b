// Formatted and list-directed text input of the numeric layer: lines read whole, through edit
// descriptors and list-directed, with backspaces; and the whole input as an internal record.
#include <array>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "progsvc/numio/numeric_io.h"
#include "progsvc/numio/text_records.h"

using namespace kvx::numio;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kvx::fuzz::start();
  const std::string_view bytes = kvx::fuzz::as_text(data, size);
  const std::string file = kvx::fuzz::write_input("text.dat", bytes);
  if (open(12, {.file = file, .status = FileStatus::old}, Check::status) == kIoOk) {
    for (int step = 0; step < 256; ++step) {
      std::int32_t i = 0;
      std::array<float, 3> r{};
      double d = 0;
      std::string s;
      std::string line;
      int rc = kIoOk;
      switch (step % 5) {
        case 0:
          rc = read_list(12, {i, std::span<float>(r), s, d}, Check::status);
          break;
        case 1: {
          InFormat f;
          // The five widths add up to 43 columns (10 + 6 + 5 + 8 + 14), so a shorter line ends
          // inside the format.
          f.f(10, 3, r[0]).i(6, i).a(5, s).f(8, 2, d).f(14, 0, r[1]);
          rc = read_formatted(12, f, Check::status);
          break;
        }
        case 2:
          rc = read_line(12, line, Check::status);
          break;
        case 3:
          // Steps 3, 13 and so on go back over the line that read_line has just taken, and the
          // next step reads it again as three doubles and an integer; steps 8, 18 and so on read
          // two items into the same string.
          rc = step % 10 == 3 ? backspace(12, Check::status) : read_list(12, {s, s}, Check::status);
          break;
        default:
          rc = read_list(12, {d, d, d, i}, Check::status);
          break;
      }
      // A conversion error does not stop the loop; the next step goes on with another form, up to
      // 256 steps.
      if (rc == kIoEof) break;
    }
  }
  close(12, Disposition::keep, Check::status);
  {
    std::int32_t i = 0;
    std::array<float, 4> r{};
    std::string s;
    double d = 0;
    // Needs no unit, so it runs even when the open failed, and takes the input with its line ends
    // as one record.
    read_list_text(bytes, {i, std::span<float>(r), s, d}, Check::status);
  }
  kvx::fuzz::reset_process_state();
  return 0;
}
