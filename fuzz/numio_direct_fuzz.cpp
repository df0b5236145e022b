// Unformatted direct files of the numeric layer: the first byte chooses the record length (1 to
// 64), the rest is the file; records are read in and out of range with items of several shapes.
#include <array>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "progsvc/numio/numeric_io.h"

using namespace kvx::numio;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kvx::fuzz::start();
  if (size == 0) return 0;
  const int recl = 1 + data[0] % 64;
  const std::string file =
      kvx::fuzz::write_input("direct.dat", kvx::fuzz::as_text(data + 1, size - 1));
  if (open(11, {.file = file, .status = FileStatus::old, .access = Access::direct, .recl = recl},
           Check::status) == kIoOk) {
    const std::int64_t records = static_cast<std::int64_t>(size) / recl + 2;
    for (std::int64_t rec = -1; rec <= records && rec < 300; ++rec) {
      std::int32_t i = 0;
      std::array<float, 4> r{};
      double d = 0;
      std::array<char, 7> text{};
      read_direct(11, rec, {i}, Check::status);
      read_direct(11, rec, {std::span<float>(r), d}, Check::status);
      read_direct(11, rec, {std::span<char>(text)}, Check::status);
    }
    std::int32_t last = 0;
    read_direct(11, INT64_MAX, {last}, Check::status);
  }
  close(11, Disposition::keep, Check::status);
  kvx::fuzz::reset_process_state();
  return 0;
}
