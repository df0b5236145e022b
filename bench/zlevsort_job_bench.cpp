// The whole zlevsort job, run as the executable: nested closed contours on a grid of pockets,
// four sub-levels deep, spread over 200 levels of 1 mm (tool parameter 19), through the
// clipping path. Reports the time per input point; a linear job keeps it flat as the input
// grows from 10^5 to 10^6 points.
//
// The fixed cost of a job (process start, configuration, the 200-level list, and reading,
// ordering and writing each of the 200 levels) is measured first on a job of one tiny square a
// level; each size then reports
// ns_per_point (the whole run) and net_ns_per_point (the run less that start-up). Each figure is
// the median of several runs.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kLevels = 200;
constexpr int kSublevels = 4;
constexpr int kContourPoints = 200;

void put_word(std::string& s, const void* v) { s.append(static_cast<const char*>(v), 4); }

// The input pair being built: kvxcon.res records and kvxcon.tab lines.
struct ZoneInput {
  std::string res;
  std::string tab;
  std::int32_t record = 2;
  ZoneInput() {
    const float header = 2.0f;
    const std::int32_t zero = 0;
    put_word(res, &header);
    for (int i = 0; i < 3; ++i) put_word(res, &zero);
  }
  void point(float x, float y, float z) {
    const std::int32_t zero = 0;
    put_word(res, &x);
    put_word(res, &y);
    put_word(res, &z);
    put_word(res, &zero);
    ++record;
  }
  void line(std::int32_t first, std::int32_t last, std::int32_t key) {
    char text[64];
    std::snprintf(text, sizeof text, " %11d %11d %11d\r\n", first, last, key);
    tab += text;
  }
};

// Writes the input pair and the run parameters into a fresh directory.
fs::path write_zone(const std::string& name, ZoneInput& in) {
  const fs::path dir = fs::temp_directory_path() / ("zlevsort_job_" + name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  in.line(0, 0, 100000);
  std::ofstream(dir / "kvxcon.res", std::ios::binary) << in.res;
  std::ofstream(dir / "kvxcon.tab", std::ios::binary) << in.tab;
  std::ofstream(dir / "niveau.dat", std::ios::binary) << " 1.0\r\n";
  std::ofstream(dir / "nocentre.tmp", std::ios::binary) << "";
  std::string tool;
  char line[64];
  for (int i = 1; i <= 140; ++i) {
    std::snprintf(line, sizeof line, "%14.5f   : %3d \r\n", i == 2 ? 5.0 : (i == 19 ? 1.0 : 0.0),
                  i);
    tool += line;
  }
  std::ofstream(dir / "outil.par", std::ios::binary) << tool;
  return dir;
}

// A zone of about `points` input points.
fs::path make_zone(int points) {
  const int contours = points / kContourPoints;
  const int pockets = std::max(1, contours / kSublevels);
  const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(pockets))));
  ZoneInput in;
  for (int s = 1; s <= kSublevels; ++s) {
    for (int p = 0; p < pockets; ++p) {
      const float cx = 30.0f * static_cast<float>(p % side);
      const float cy = 30.0f * static_cast<float>(p / side);
      const float radius = 12.0f - 2.5f * static_cast<float>(s - 1);
      float z = static_cast<float>((p * 7 + s * 13) % kLevels) + 0.5f;
      // Every job spans the whole Z range, whatever its size: all 200 levels.
      if (p == 0 && s == 1) z = 0.5f;
      if (p == pockets - 1 && s == kSublevels) z = static_cast<float>(kLevels) - 0.5f;
      const std::int32_t first = in.record;
      for (int k = 0; k < kContourPoints; ++k) {
        const double a = 2.0 * M_PI * k / (kContourPoints - 1);
        in.point(cx + radius * static_cast<float>(std::cos(a)),
                 cy + radius * static_cast<float>(std::sin(a)), z);
      }
      in.line(first, in.record - 1, s);
    }
  }
  return write_zone(std::to_string(points), in);
}

// The fixed cost of a 200-level job: one square of five points in each level, so that every
// level is read, ordered and written once.
constexpr int kStartupPoints = 5 * kLevels;
fs::path make_startup_zone() {
  ZoneInput in;
  for (int l = 0; l < kLevels; ++l) {
    const std::int32_t first = in.record;
    const float z = static_cast<float>(l) + 0.5f;
    for (const auto& [x, y] :
         {std::pair{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}, {0.0f, 0.0f}})
      in.point(x, y, z);
    in.line(first, in.record - 1, 1);
  }
  return write_zone("startup", in);
}

double run_job(const fs::path& dir) {
  const std::string d = dir.string();
  std::string e1 = "KVXTMPDIR=" + d, e2 = "CFGPATH=" + d, e3 = "KVXZONE=" + d, e4 = "KVXUNITS=mm";
  char* envp[] = {e1.data(), e2.data(), e3.data(), e4.data(), nullptr};
  char name[] = "zlevsort";
  char* argv[] = {name, nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const auto t0 = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, KVX_BIN_DIR "/zlevsort", &actions, nullptr, argv, envp) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  posix_spawn_file_actions_destroy(&actions);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? t : -1;
}

constexpr int kRuns = 9;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Times of kRuns runs of the job in `dir`; empty when a run failed. Each run finds the zone as
// the host leaves it, with no outputs of an earlier run to delete.
std::vector<double> job_times(const fs::path& dir) {
  std::vector<double> times;
  for (int k = 0; k < kRuns; ++k) {
    for (const char* f : {"kvxt1.res", "kvxt1.tab", "kvxt.res", "kvxt.tab", "inter.tmp"})
      fs::remove(dir / f);
    const double t = run_job(dir);
    if (t < 0) return {};
    times.push_back(t);
  }
  fs::remove_all(dir);
  return times;
}

double startup_seconds() {
  static const double t = [] {
    const std::vector<double> times = job_times(make_startup_zone());
    return times.empty() ? -1.0 : median(times);
  }();
  return t;
}

void BM_ZlevsortJobStartup(benchmark::State& state) {
  for (auto _ : state) {
    const double t = startup_seconds();
    if (t < 0) {
      state.SkipWithError("zlevsort failed");
      break;
    }
    state.SetIterationTime(t);
  }
  state.counters["startup_ms"] = 1e3 * startup_seconds();
  state.counters["points"] = kStartupPoints;
}

void BM_ZlevsortJob(benchmark::State& state) {
  const int points = static_cast<int>(state.range(0));
  const double startup = startup_seconds();
  for (auto _ : state) {
    const std::vector<double> times = job_times(make_zone(points));
    if (times.empty() || startup < 0) {
      state.SkipWithError("zlevsort failed");
      break;
    }
    const double t = median(times);
    state.SetIterationTime(t);
    state.counters["ns_per_point"] = 1e9 * t / points;
    state.counters["net_ns_per_point"] = 1e9 * (t - startup) / points;
  }
}

BENCHMARK(BM_ZlevsortJobStartup)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlevsortJob)
    ->Arg(100000)
    ->Arg(200000)
    ->Arg(400000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
