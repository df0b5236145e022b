// The line loop, on one thread or on a pool of workers.
#include "programs/stockenv/line_loop.h"

#include <charconv>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace kvx::stockenv {

namespace env = envelope;

namespace {

// Lines computed ahead of the one being handed on, per worker.
constexpr std::size_t kLinesAheadPerWorker = 4;

struct LineResult {
  bool done = false;
  bool stopped_in_cut = false;
  std::optional<env::OverflowStop> stop;
  env::ProfileLine line;
};

void run_band_serial(const RunSetup& setup, const Band& band, const std::vector<float>& lines,
                     float start, float end, CutMethod method, const LineSink& sink,
                     LineWork& work) {
  for (float t : lines) {
    cut_line(setup, band, t, start, end, work, method);
    sink.line_cut();
    sink.line_done(write_line(setup, t, start, end, work));
  }
}

// `before_stop` runs before a stop is replayed, to end work still running beside the lines.
void run_band_parallel(const RunSetup& setup, const Band& band, const std::vector<float>& lines,
                       float start, float end, CutMethod method, const LineSink& sink, int threads,
                       const std::function<void()>& before_stop) {
  const std::size_t n = lines.size();
  std::vector<LineResult> results(n);
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t next = 0;
  std::size_t handed = 0;
  bool cancel = false;
  const std::size_t ahead = kLinesAheadPerWorker * static_cast<std::size_t>(threads);

  const auto worker = [&]() {
    LineWork work;
    env::DeferOverflowStops defer;
    for (;;) {
      std::size_t k;
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return cancel || next >= n || next < handed + ahead; });
        if (cancel || next >= n) return;
        k = next++;
      }
      LineResult r;
      bool cut = false;
      try {
        cut_line(setup, band, lines[k], start, end, work, method);
        cut = true;
        r.line = write_line(setup, lines[k], start, end, work);
      } catch (const env::OverflowStopped& e) {
        r.stop = e.stop;
        r.stopped_in_cut = !cut;
      }
      r.done = true;
      {
        std::lock_guard lock(mutex);
        results[k] = std::move(r);
      }
      changed.notify_all();
    }
  };

  std::vector<std::jthread> pool;
  for (int i = 0; i < threads; ++i) pool.emplace_back(worker);
  const auto stop_run = [&](const env::OverflowStop& stop) {
    {
      std::lock_guard lock(mutex);
      cancel = true;
    }
    changed.notify_all();
    pool.clear();  // joins every worker before the process ends
    before_stop();
    env::replay_overflow_stop(stop);
  };
  for (std::size_t k = 0; k < n; ++k) {
    LineResult r;
    {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return results[k].done; });
      r = std::move(results[k]);
      results[k] = LineResult{};
    }
    if (r.stop && r.stopped_in_cut) stop_run(*r.stop);
    sink.line_cut();
    if (r.stop) stop_run(*r.stop);
    sink.line_done(r.line);
    {
      std::lock_guard lock(mutex);
      handed = k + 1;
    }
    changed.notify_all();
  }
}

}  // namespace

int thread_count(int requested) {
  if (requested > 0) return requested;
  int n = static_cast<int>(std::thread::hardware_concurrency());
  if (n < 1) n = 1;
  if (const char* limit = std::getenv("KVX_THREADS")) {
    int v = 0;
    const char* e = limit + std::strlen(limit);
    const auto [p, ec] = std::from_chars(limit, e, v);
    if (ec == std::errc() && p == e && v > 0 && v < n) n = v;
  }
  return n;
}

void run_line_loop(const RunSetup& setup, const std::function<void(ToolpathChains (&)[2])>& load,
                   const LoopOptions& options, const LineSink& sink) {
  const StockParameters& par = setup.par;
  const float p = par.p;
  const float t_last = last_line(par);
  const float saved_start = range_start(par);
  const float saved_end = range_end(par);
  const int threads = setup.debug ? 1 : thread_count(options.threads);
  ToolpathChains paths[2];
  MoveIndex moves;
  std::future<Band> next_band;
  bool loaded = false;
  bool first_band = true;
  LineWork work;
  float t = first_line(par) - p;
  t = t + p;
  while (!(t > t_last)) {
    // The band's along window comes from the range as the previous line's writer left it:
    // widened by the per-line set-up for every band after the first.
    float start = saved_start;
    float end = saved_end;
    if (!first_band) {
      start = start - 0.02f;
      end = end + 0.02f;
    }
    if (!loaded) {
      load(paths);
      if (options.method == CutMethod::indexed) moves = index_moves(setup, paths);
      loaded = true;
    }
    const MoveIndex* index = options.method == CutMethod::indexed ? &moves : nullptr;
    const Band band =
        next_band.valid() ? next_band.get() : open_band(setup, paths, t, start, end, index);
    first_band = false;
    std::vector<float> lines;
    do {
      lines.push_back(t);
      t = t + p;
    } while (!(t > t_last) && !band.opens_at(t));
    // With several threads the next band is built while this one's lines are computed; its
    // primitives depend only on its first line and the toolpath. (The debug trace runs on one
    // thread, so no band prints while lines do.)
    if (threads > 1 && !(t > t_last)) {
      next_band =
          std::async(std::launch::async, [&setup, &paths, index, t, saved_start, saved_end] {
            return open_band(setup, paths, t, saved_start - 0.02f, saved_end + 0.02f, index);
          });
    }
    const int workers = std::min<int>(threads, static_cast<int>(lines.size()));
    if (workers <= 1) {
      run_band_serial(setup, band, lines, saved_start, saved_end, options.method, sink, work);
    } else {
      run_band_parallel(setup, band, lines, saved_start, saved_end, options.method, sink, workers,
                        [&next_band] {
                          if (next_band.valid()) next_band.wait();
                        });
    }
  }
}

}  // namespace kvx::stockenv
