// Unformatted sequential files of the numeric layer: every record read with items of several
// shapes, with backspaces and a rewind, all through the status-returning forms.
#include <array>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "progsvc/numio/numeric_io.h"

using namespace kvx::numio;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kvx::fuzz::start();
  const std::string file = kvx::fuzz::write_input("seq.dat", kvx::fuzz::as_text(data, size));
  if (open(10, {.file = file, .status = FileStatus::old, .form = Form::unformatted},
           Check::status) == kIoOk) {
    bool rewound = false;
    for (int step = 0; step < 256; ++step) {
      std::int32_t i = 0;
      std::array<float, 3> xyz{};
      double d = 0;
      std::array<std::int16_t, 5> w{};
      std::array<char, 9> text{};
      int rc = kIoOk;
      switch (step % 6) {
        case 0:
          rc = read_record(10, {i, std::span<float>(xyz)}, Check::status);
          break;
        case 1:
          rc = read_record(10, {d}, Check::status);
          break;
        case 2:
          rc = read_record(10, {std::span<char>(text), i}, Check::status);
          break;
        case 3:
          rc = read_record(10, {std::span<std::int16_t>(w)}, Check::status);
          break;
        case 4:
          rc = read_record(10, {}, Check::status);
          break;
        default:
          // Steps 5, 17, 29 and so on go back one record, so that step 6 can read, with items, the
          // record that step 4 passed with none; steps 11, 23 and so on read a single REAL.
          rc = step % 12 == 5 ? backspace(10, Check::status)
                              : read_record(10, {xyz[0]}, Check::status);
          break;
      }
      // The first end of file or damaged structure rewinds, the second stops. Since step runs on,
      // the second pass can meet the records with other items: if a file of two records ends at
      // step 2, its first record is next read by step 3. Other errors just lead to the next step.
      if (rc == kIoEof || rc == kErrStructure) {
        if (rewound) break;
        rewound = true;
        if (rewind(10, Check::status) != kIoOk) break;
      }
    }
  }
  close(10, Disposition::keep, Check::status);
  kvx::fuzz::reset_process_state();
  return 0;
}
