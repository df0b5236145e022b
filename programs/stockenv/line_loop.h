// The line loop of a stockenv run on the shared envelope line loop: the bands of the toolpath
// (indexed or literal cuts), each line cut and written with the writer of the mode, in line
// order, on the machine's cores. The debug trace runs on one thread (its lines come from inside
// the computation).
#pragma once

#include <functional>

#include "kernels/envelope/line_loop.h"
#include "programs/stockenv/stock_bands.h"

namespace kvx::stockenv {

using envelope::LineSink;
using envelope::thread_count;

struct LoopOptions {
  CutMethod method = CutMethod::indexed;
  // Worker threads; 0: the machine's cores, limited by the variable KVX_THREADS when it holds a
  // positive number.
  int threads = 0;
};

// Runs every line. `load` fills both toolpaths, once, when the first band opens.
void run_line_loop(const RunSetup& setup, const std::function<void(ToolpathChains (&)[2])>& load,
                   const LoopOptions& options, const LineSink& sink);

}  // namespace kvx::stockenv
