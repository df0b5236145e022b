// The envelope line loop with stand-in bands and line work: lines handed on in line order at
// any thread count, each worker's state used by one thread only, bands opened as the lines
// leave them with the along window the writers leave behind.
#include "kernels/envelope/line_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

namespace kvx::envelope {
namespace {

// A line's profile is a function of t alone; computing it takes a varying while, so that the
// workers finish out of order.
ProfileLine profile_of(float t) {
  ProfileLine line;
  line.t = t;
  line.written = true;
  const int n = 1 + static_cast<int>(t * 7.0f) % 13;
  float h = 0.0f;
  for (int i = 0; i < n * 2000; ++i) h += static_cast<float>(i % 7) * t;
  line.points.s.push_back(t);
  line.points.h.push_back(h);
  return line;
}

struct Record {
  std::mutex mutex;
  std::map<int, std::set<std::thread::id>> threads_of_worker;
  std::atomic<int> workers{0};
};

class StandInWorker final : public LineWorker {
 public:
  explicit StandInWorker(Record& record) : record_(record), id_(record.workers++) {}
  void cut(float t) override {
    {
      std::lock_guard lock(record_.mutex);
      record_.threads_of_worker[id_].insert(std::this_thread::get_id());
    }
    cut_t_ = t;
  }
  ProfileLine write(float t) override {
    EXPECT_EQ(t, cut_t_) << "a worker writes the line it cut";
    return profile_of(t);
  }

 private:
  Record& record_;
  int id_;
  float cut_t_ = 0.0f;
};

struct Handed {
  std::vector<float> order;  // t of each line, in the order handed on
  int cuts = 0;
};

Handed run_lines(const std::vector<float>& lines, int threads, Record& record) {
  Handed h;
  const LineSink sink{[&] { ++h.cuts; },
                      [&](const ProfileLine& line) {
                        EXPECT_EQ(h.cuts, static_cast<int>(h.order.size()) + 1)
                            << "the progress step of a line comes before its profile";
                        EXPECT_EQ(line.points.h, profile_of(line.t).points.h);
                        h.order.push_back(line.t);
                      }};
  run_band_lines(
      lines, threads, [&record] { return std::make_unique<StandInWorker>(record); }, sink, [] {});
  return h;
}

TEST(LineLoop, LinesAreHandedOnInLineOrderAndEachWorkerStaysOnItsThread) {
  std::vector<float> lines;
  for (int k = 0; k < 300; ++k) lines.push_back(0.25f * static_cast<float>(k));
  for (int threads : {1, 2, 4, 7}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    Record record;
    const Handed h = run_lines(lines, threads, record);
    EXPECT_EQ(h.order, lines);
    EXPECT_EQ(h.cuts, 300);
    EXPECT_EQ(record.workers.load(), threads) << "one worker per thread";
    for (const auto& [worker, ids] : record.threads_of_worker) {
      EXPECT_EQ(ids.size(), 1u) << "worker " << worker << " ran on more than one thread";
    }
  }
}

// Bands of 10 units from their first line, as the programs' bands; opening one records its
// first line and window.
struct StandInBand {
  float bs = 0.0f, be = 0.0f;
  bool opens_at(float t) const { return t >= be || t <= bs; }
};

struct Opened {
  float t, start, end;
  bool operator==(const Opened&) const = default;
};

std::vector<Opened> run_bands(const LineRange& range, int threads, int& prepared,
                              std::vector<float>& order) {
  std::mutex mutex;
  std::vector<Opened> opened;
  Record record;
  BandedRun<StandInBand> run;
  run.prepare = [&] { ++prepared; };
  run.open = [&](float t, float start, float end) {
    std::lock_guard lock(mutex);
    opened.push_back({t, start, end});
    return StandInBand{t - 0.1f, t + 9.9f};
  };
  run.worker = [&](const StandInBand&) { return std::make_unique<StandInWorker>(record); };
  const LineSink sink{[] {}, [&](const ProfileLine& line) { order.push_back(line.t); }};
  run_banded_lines(range, threads, run, sink);
  return opened;
}

TEST(LineLoop, BandsOpenAsTheLinesLeaveThemWithTheWindowTheWritersLeaveBehind) {
  const LineRange range{-3.0f, 41.0f, 0.7f, 5.0f, 8.0f};
  std::vector<float> expected;
  for (float t = range.first - range.p + range.p; !(t > range.last); t = t + range.p) {
    expected.push_back(t);
  }
  std::vector<Opened> first;
  for (int threads : {1, 4}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    int prepared = 0;
    std::vector<float> order;
    const std::vector<Opened> opened = run_bands(range, threads, prepared, order);
    EXPECT_EQ(prepared, 1);
    EXPECT_EQ(order, expected);
    ASSERT_EQ(opened.size(), 5u);
    EXPECT_EQ(opened[0].start, 5.0f);
    EXPECT_EQ(opened[0].end, 8.0f);
    for (std::size_t k = 1; k < opened.size(); ++k) {
      EXPECT_EQ(opened[k].start, 5.0f - 0.02f) << "band " << k;
      EXPECT_EQ(opened[k].end, 8.0f + 0.02f) << "band " << k;
      EXPECT_GE(opened[k].t, opened[k - 1].t + 9.9f);
    }
    if (first.empty()) {
      first = opened;
    } else {
      EXPECT_EQ(opened, first) << "the same bands at any thread count";
    }
  }
  // No line: nothing prepared, no band.
  int prepared = 0;
  std::vector<float> order;
  EXPECT_TRUE(run_bands({5.0f, 4.0f, 1.0f, 0.0f, 1.0f}, 4, prepared, order).empty());
  EXPECT_EQ(prepared, 0);
}

}  // namespace
}  // namespace kvx::envelope
