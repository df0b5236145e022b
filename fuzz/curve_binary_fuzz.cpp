// Binary curve files: read whole with and without the header record, and curve by curve on a
// unit through every binary reader, into arrays small enough to fill.
//
// read_curve_file stops the program with the run-time error when the header record is missing
// or damaged (a designed stop); the target reads it with the status form first and gives the
// file to read_curve_file only when the header reads.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "curves/files/curve_files.h"
#include "fuzz/fuzz_support.h"
#include "progsvc/numio/numeric_io.h"

using namespace kvx;

namespace {

bool header_reads(const std::string& file) {
  namespace io = numio;
  bool ok = false;
  if (io::open(30, {.file = file, .status = io::FileStatus::old, .form = io::Form::unformatted},
               io::Check::status) == io::kIoOk) {
    float word1 = 0;
    std::int32_t word2 = 0;
    ok = io::read_record(30, {word1, word2}, io::Check::status) == io::kIoOk;
  }
  io::close(30, io::Disposition::keep, io::Check::status);
  return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::start();
  const std::string file = fuzz::write_input("curve.bin", fuzz::as_text(data, size));
  std::vector<Point3> points(40);
  std::array<int, 6> starts{};
  int curves = 0;
  read_curve_file_nohdr(file, points, starts, curves);
  if (header_reads(file)) read_curve_file(file, points, starts, curves);

  if (open_curve_file(20, file, 1) == KF_OK) {
    int end_flag = 0;
    int index = 1;
    for (int k = 0; k < 64 && end_flag == 0; ++k) {
      int count = 0;
      int code = 0;
      switch (k % 4) {
        case 0:
          read_curve(20, points, count, end_flag);
          break;
        case 1:
          read_curve_dedup(20, points, count, end_flag);
          break;
        case 2:
          read_curve_code(20, points, count, end_flag, code);
          break;
        default:
          if (read_curve_append(20, points, count, index, end_flag) != KF_OK) index = 1;
          break;
      }
    }
  }
  numio::close(20, numio::Disposition::keep, numio::Check::status);
  kvx::fuzz::reset_process_state();
  return 0;
}
