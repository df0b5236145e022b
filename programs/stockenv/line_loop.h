// The line loop of a stockenv run: t from the first line coordinate in steps of p, the bands
// opened as t leaves the current one, and each band's lines cut, sampled and handed on in line
// order.
//
// The lines of a band may be computed on several threads (a small pool of std::jthread): each
// line is computed whole by one worker, with the overflow stops deferred; the calling thread
// takes the results in line order, so the console and the profile file receive exactly what a
// single thread would give them. A line that would stop the run stops it when its turn comes:
// the lines before it are handed on, the workers are joined, and the stop is replayed.
// The debug trace runs on one thread (its lines come from inside the computation).
#pragma once

#include <functional>

#include "programs/stockenv/stock_bands.h"

namespace kvx::stockenv {

struct LoopOptions {
  CutMethod method = CutMethod::indexed;
  // Worker threads; 0: the machine's cores, limited by the variable KVX_THREADS when it holds a
  // positive number.
  int threads = 0;
};

struct LineSink {
  // After the cuts of each line (the progress bar advances here).
  std::function<void()> line_cut;
  // The profile of each line, in line order.
  std::function<void(const envelope::ProfileLine&)> line_done;
};

// Threads for a run: `requested` when positive, else the cores limited by KVX_THREADS.
int thread_count(int requested);

// Runs every line. `load` fills both toolpaths, once, when the first band opens.
void run_line_loop(const RunSetup& setup, const std::function<void(ToolpathChains (&)[2])>& load,
                   const LoopOptions& options, const LineSink& sink);

}  // namespace kvx::stockenv
