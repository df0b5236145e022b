// Text curve files: list-directed lines of x, y, z read curve by curve.
#include <cstdint>
#include <string>
#include <vector>

#include "curves/files/curve_files.h"
#include "fuzz/fuzz_support.h"
#include "progsvc/numio/numeric_io.h"

using namespace kvx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::start();
  const std::string file = fuzz::write_input("curve.txt", fuzz::as_text(data, size));
  std::vector<Point3> points(40);
  if (numio::open(21, {.file = file, .status = numio::FileStatus::old}, numio::Check::status) ==
      numio::kIoOk) {
    int end_flag = 0;
    // At most 64 curves are read, so the loop ends even if end_flag stays 0.
    for (int k = 0; k < 64 && end_flag == 0; ++k) {
      int count = 0;
      read_curve_text(21, points, count, end_flag);
    }
  }
  // Runs after a failed open too. The reset below is called without kUsedNumio, so unit 21 must be
  // released here before the next run opens it.
  numio::close(21, numio::Disposition::keep, numio::Check::status);
  kvx::fuzz::reset_process_state();
  return 0;
}
