// skinenv.par as skinenv reads it: lines 1 to 8 list-directed (line 6 skipped as one record),
// then the set-up derived from them. The program stops at a missing or unreadable line; the
// target reads with the status form of the same reads instead.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "programs/skinenv/skin_job.h"
#include "progsvc/numio/numeric_io.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kvx::fuzz::start();
  const std::string file = kvx::fuzz::write_input("skinenv.par", kvx::fuzz::as_text(data, size));
  namespace io = kvx::numio;
  const int unit = kvx::skinenv::kParameterUnit;
  if (io::open(unit, {.file = file, .status = io::FileStatus::old, .form = io::Form::formatted},
               io::Check::status) == io::kIoOk) {
    kvx::skinenv::SkinParameters par;
    if (kvx::skinenv::read_skin_lines(unit, par, io::Check::status) == io::kIoOk) {
      par.sens = static_cast<std::int32_t>(size % 2);
      const kvx::skinenv::SkinSetup setup = kvx::skinenv::make_skin_setup(par);
      (void)kvx::skinenv::progress_line_count(setup.par);
    }
  }
  io::close(unit, io::Disposition::keep, io::Check::status);
  kvx::fuzz::reset_process_state(kvx::fuzz::kUsedNumio);
  return 0;
}
