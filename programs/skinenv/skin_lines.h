// The line loop of a skinenv run on the shared envelope line loop: the bands of the cloud, each
// line clipped with the limit contour, cut and written with the adaptive writer, in line order,
// on the machine's cores (the same bytes at any thread count).
#pragma once

#include <functional>

#include "kernels/envelope/line_loop.h"
#include "programs/skinenv/skin_bands.h"

namespace kvx::skinenv {

struct SkinLoopOptions {
  MoveMethod moves = MoveMethod::bisection;
  CutMethod cuts = CutMethod::indexed;
  LimitMethod limit = LimitMethod::indexed;
  // Worker threads; 0: the machine's cores, limited by the variable KVX_THREADS when it holds a
  // positive number.
  int threads = 0;
};

// Runs every line. `load` fills the cloud, once, when the first band opens.
void run_skin_lines(const SkinSetup& setup,
                    const std::function<void(envelope::ToolpathChains&)>& load,
                    const SkinLimit& limit, const SkinLoopOptions& options,
                    const envelope::LineSink& sink);

}  // namespace kvx::skinenv
