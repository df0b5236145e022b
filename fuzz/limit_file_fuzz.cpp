// Limit contour files: read on a unit, then clipped against a few section lines in both line
// directions, so that any vertex values (huge, infinite, NaN) go through the crossing list.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "kernels/envelope/limit_clip.h"
#include "progsvc/numio/numeric_io.h"

using namespace kvx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::start();
  const std::string file = fuzz::write_input("limit.bin", fuzz::as_text(data, size));
  envelope::LimitContour contour;
  if (numio::open(
          21, {.file = file, .status = numio::FileStatus::old, .form = numio::Form::unformatted},
          numio::Check::status) == numio::kIoOk) {
    contour = envelope::read_limit_unit(21);
  }
  numio::close(21, numio::Disposition::keep, numio::Check::status);
  if (contour.vertices.size() > 4000) contour.vertices.resize(4000);
  std::vector<envelope::Segment> out;
  for (const float t : {-1.0f, 0.0f, 0.5f, 5.0f, 100.0f}) {
    envelope::clip_to_limit(contour, t, 0, 1.0f, out);
    envelope::clip_to_limit(contour, t, 1, 1.0f, out);
  }
  fuzz::reset_process_state(fuzz::kUsedNumio);
  return 0;
}
