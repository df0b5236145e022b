// Point chain files (skinenv's total.bin, stockenv's toolpaths): the header record, then point
// records until the end of the file or the first record that is not three REALs; the chains
// held afterwards must cover every point read, in order.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "kernels/envelope/point_chains.h"
#include "progsvc/numio/numeric_io.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kvx::fuzz::start();
  const std::string file = kvx::fuzz::write_input("total.bin", kvx::fuzz::as_text(data, size));
  const kvx::envelope::ToolpathChains chains =
      kvx::envelope::read_toolpath_file(22, file, kvx::envelope::PointFrame::none);
  if (chains.starts.front() != 0 || chains.starts.back() != chains.points.size()) std::abort();
  for (std::size_t c = 0; c < chains.chain_count(); ++c) {
    if (chains.starts[c] >= chains.starts[c + 1]) std::abort();
  }
  kvx::fuzz::reset_process_state(kvx::fuzz::kUsedNumio);
  return 0;
}
