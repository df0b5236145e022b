// restloop's readers of pass files: the input as a border file (bordx1, read into list 1 in
// border mode) and as the curve file of a pass read back into sections for chaining, with and
// without a point reduction span.
//
// read_pass_sections stops the program with the run-time error when the header record is
// missing or damaged (a designed stop); the target gives it the file only when the header reads
// with the status form.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "programs/restloop/chaining.h"
#include "programs/restloop/nibbling.h"
#include "programs/restloop/pass_curves.h"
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
  const std::string file = fuzz::write_input("bordx1", fuzz::as_text(data, size));
  restloop::RunParameters params;
  params.bordx1 = file;
  params.bordx2 = fuzz::path("bordx2");
  params.bordy1 = fuzz::path("bordy1");
  params.bordy2 = fuzz::path("bordy2");
  params.spacing = 1.0f;
  restloop::BoundaryLists lists;
  restloop::lecture_b(params, lists);
  if (header_reads(file)) {
    restloop::read_pass_sections(params, file);
    params.reduction_tolerance = 0.01f;
    params.reduction_count = 5;
    restloop::read_pass_sections(params, file);
  }
  fuzz::reset_process_state();
  return 0;
}
