// The line loop of an envelope run: t from the first line coordinate in steps of p, the bands
// opened as t leaves the current one, and each band's lines cut, sampled and handed on in line
// order. stockenv and skinenv both run their lines here; only their bands and line work differ.
//
// The lines of a band may be computed on several threads (a small pool of std::jthread): each
// line is computed whole by one worker, with the overflow stops deferred; every worker owns its
// line state (LineWorker: sweep lists, crossing lists, scratch buffers), nothing per line is
// shared. The calling thread takes the results in line order, so the console and the profile
// file receive exactly what a single thread would give them. A line that would stop the run
// stops it when its turn comes: the lines before it are handed on, the workers are joined, and
// the stop is replayed. With several threads the next band is opened while the lines of the
// current one are computed; its primitives depend only on its first line and the inputs.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <vector>

#include "kernels/envelope/profile_writers.h"

namespace kvx::envelope {

struct LineSink {
  // After the cuts of each line (the progress bar advances here).
  std::function<void()> line_cut;
  // The profile of each line, in line order.
  std::function<void(const ProfileLine&)> line_done;
};

// Threads for a run: `requested` when positive, else the machine's cores limited by the variable
// KVX_THREADS when it holds a positive number.
int thread_count(int requested);

// The computation of lines, one at a time, with the worker's own state. A stop in `cut` comes
// before the progress bar advances for the line, a stop in `write` after it.
class LineWorker {
 public:
  virtual ~LineWorker() = default;
  virtual void cut(float t) = 0;
  virtual ProfileLine write(float t) = 0;
};

using MakeLineWorker = std::function<std::unique_ptr<LineWorker>()>;

// Computes the lines `lines` on `threads` workers (one: on the calling thread) and hands them on
// in order. `before_stop` runs before a stop is replayed, to end work still running beside the
// lines.
void run_band_lines(const std::vector<float>& lines, int threads, const MakeLineWorker& make_worker,
                    const LineSink& sink, const std::function<void()>& before_stop);

// The line range of a run: t := first - p, then t := t + p while t does not exceed `last`;
// [start, end] the saved profile range.
struct LineRange {
  float first = 0.0f;
  float last = 0.0f;
  float p = 0.0f;
  float start = 0.0f;
  float end = 0.0f;
};

// A run's bands: `prepare` runs once, before the first band opens (not at all when there is no
// line); `open(t, start, end)` builds the band of line t with its along window from [start, end]
// (it may run beside the lines of the previous band); `worker(band)` makes one worker for the
// lines of a band. Band::opens_at(t) tells whether line t needs a new band.
template <typename Band>
struct BandedRun {
  std::function<void()> prepare;
  std::function<Band(float t, float start, float end)> open;
  std::function<std::unique_ptr<LineWorker>(const Band&)> worker;
};

// Every line of the range. Each band's along window comes from the range as the previous line's
// writer left it: widened by 0.02 at both ends for every band after the first.
template <typename Band>
void run_banded_lines(const LineRange& range, int threads, const BandedRun<Band>& run,
                      const LineSink& sink) {
  constexpr float kWidenedByWriter = 0.02f;
  const float p = range.p;
  std::future<Band> next_band;
  bool prepared = false;
  bool first_band = true;
  float t = range.first - p;
  t = t + p;
  while (!(t > range.last)) {
    if (!prepared) {
      if (run.prepare) run.prepare();
      prepared = true;
    }
    const float widen = first_band ? 0.0f : kWidenedByWriter;
    const Band band =
        next_band.valid() ? next_band.get() : run.open(t, range.start - widen, range.end + widen);
    first_band = false;
    std::vector<float> lines;
    do {
      lines.push_back(t);
      t = t + p;
    } while (!(t > range.last) && !band.opens_at(t));
    if (threads > 1 && !(t > range.last)) {
      next_band = std::async(std::launch::async, [&run, &range, t] {
        return run.open(t, range.start - kWidenedByWriter, range.end + kWidenedByWriter);
      });
    }
    const int workers = std::min<int>(threads, static_cast<int>(lines.size()));
    run_band_lines(
        lines, workers, [&run, &band] { return run.worker(band); }, sink,
        [&next_band] {
          if (next_band.valid()) next_band.wait();
        });
  }
}

}  // namespace kvx::envelope
