// stockenv's inputs: the run parameters of $TMP/volume.tmp and a toolpath curve file $TMP/1.bin,
// both from the same bytes, the toolpath read through each way into the computation frame.
//
// A bad line of volume.tmp ends the run with the numeric layer's run-time error (exit code 1, a
// designed stop): the ordered exit's hook turns it into Stopped.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "programs/stockenv/stock_job.h"

using namespace kvx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::start();
  static const bool once = [] {
    setenv("KVXTMPDIR", fuzz::dir().c_str(), 1);
    return true;
  }();
  (void)once;
  const std::string_view bytes = fuzz::as_text(data, size);
  fuzz::write_input("volume.tmp", bytes);
  fuzz::write_input("1.bin", bytes);
  try {
    stockenv::read_volume_file(stockenv::kParameterFile);
  } catch (const fuzz::Stopped&) {
  }
  const stockenv::PointFrame frame = static_cast<stockenv::PointFrame>(size % 3);
  try {
    stockenv::read_toolpath_file(stockenv::kToolpathFiles[0], frame);
  } catch (const fuzz::Stopped&) {
  }
  fuzz::reset_process_state(fuzz::kUsedNumio);
  return 0;
}
