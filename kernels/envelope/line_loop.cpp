// The lines of a band, on one thread or on a pool of workers.
#include "kernels/envelope/line_loop.h"

#include <charconv>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include "kernels/envelope/overflow_stops.h"

namespace kvx::envelope {

namespace {

// Lines computed ahead of the one being handed on, per worker.
constexpr std::size_t kLinesAheadPerWorker = 4;

struct LineResult {
  bool done = false;
  bool stopped_in_cut = false;
  std::optional<OverflowStop> stop;
  ProfileLine line;
};

// Computes one line with the stops deferred: the profile, or the stop and where it came.
LineResult compute_line(LineWorker& worker, float t) {
  DeferOverflowStops defer;
  LineResult r;
  bool cut = false;
  try {
    worker.cut(t);
    cut = true;
    r.line = worker.write(t);
  } catch (const OverflowStopped& e) {
    r.stop = e.stop;
    r.stopped_in_cut = !cut;
  }
  r.done = true;
  return r;
}

// Hands one computed line on; `stop_run` replays its stop where the line would have stopped.
template <typename StopRun>
void hand_on(LineResult& r, const LineSink& sink, StopRun stop_run) {
  if (r.stop && r.stopped_in_cut) stop_run(*r.stop);
  sink.line_cut();
  if (r.stop) stop_run(*r.stop);
  sink.line_done(r.line);
}

// One worker on the calling thread, the progress step between the cuts and the writer as the
// trace of a line expects. Stops are deferred only to end the work beside the lines first.
void run_serial(const std::vector<float>& lines, const MakeLineWorker& make_worker,
                const LineSink& sink, const std::function<void()>& before_stop) {
  const std::unique_ptr<LineWorker> worker = make_worker();
  const auto stop_run = [&](const OverflowStop& stop) {
    before_stop();
    replay_overflow_stop(stop);
  };
  DeferOverflowStops defer;
  for (float t : lines) {
    try {
      worker->cut(t);
    } catch (const OverflowStopped& e) {
      stop_run(e.stop);
    }
    sink.line_cut();
    ProfileLine line;
    try {
      line = worker->write(t);
    } catch (const OverflowStopped& e) {
      stop_run(e.stop);
    }
    sink.line_done(line);
  }
}

void run_parallel(const std::vector<float>& lines, int threads, const MakeLineWorker& make_worker,
                  const LineSink& sink, const std::function<void()>& before_stop) {
  const std::size_t n = lines.size();
  std::vector<LineResult> results(n);
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t next = 0;
  std::size_t handed = 0;
  bool cancel = false;
  const std::size_t ahead = kLinesAheadPerWorker * static_cast<std::size_t>(threads);

  const auto work = [&](LineWorker& worker) {
    for (;;) {
      std::size_t k;
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return cancel || next >= n || next < handed + ahead; });
        if (cancel || next >= n) return;
        k = next++;
      }
      LineResult r = compute_line(worker, lines[k]);
      {
        std::lock_guard lock(mutex);
        results[k] = std::move(r);
      }
      changed.notify_all();
    }
  };

  // Each worker's state is made here and lives on its thread only.
  std::vector<std::unique_ptr<LineWorker>> workers;
  for (int i = 0; i < threads; ++i) workers.push_back(make_worker());
  std::vector<std::jthread> pool;
  for (const std::unique_ptr<LineWorker>& w : workers) {
    pool.emplace_back([&work, &w] { work(*w); });
  }
  const auto stop_run = [&](const OverflowStop& stop) {
    {
      std::lock_guard lock(mutex);
      cancel = true;
    }
    changed.notify_all();
    pool.clear();  // joins every worker before the process ends
    before_stop();
    replay_overflow_stop(stop);
  };
  for (std::size_t k = 0; k < n; ++k) {
    LineResult r;
    {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return results[k].done; });
      r = std::move(results[k]);
      results[k] = LineResult{};
    }
    hand_on(r, sink, stop_run);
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

void run_band_lines(const std::vector<float>& lines, int threads, const MakeLineWorker& make_worker,
                    const LineSink& sink, const std::function<void()>& before_stop) {
  if (lines.empty()) return;
  if (threads <= 1) {
    run_serial(lines, make_worker, sink, before_stop);
  } else {
    run_parallel(lines, threads, make_worker, sink, before_stop);
  }
}

}  // namespace kvx::envelope
