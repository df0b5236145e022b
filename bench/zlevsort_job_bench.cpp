// The whole zlevsort job, run as the executable: nested closed contours on a grid of pockets,
// four sub-levels deep, spread over 200 levels of 1 mm (tool parameter 19), through the
// clipping path. Reports the time per input point; a linear job keeps it flat as the input
// grows from 10^5 to 10^6 points.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kLevels = 200;
constexpr int kSublevels = 4;
constexpr int kContourPoints = 200;

void put_word(std::string& s, const void* v) { s.append(static_cast<const char*>(v), 4); }

// A zone of about `points` input points.
fs::path make_zone(int points) {
  const fs::path dir = fs::temp_directory_path() / ("zlevsort_job_" + std::to_string(points));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const int contours = points / kContourPoints;
  const int pockets = std::max(1, contours / kSublevels);
  const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(pockets))));
  std::string res;
  const float header = 2.0f;
  const std::int32_t zero = 0;
  put_word(res, &header);
  for (int i = 0; i < 3; ++i) put_word(res, &zero);
  std::string tab;
  std::int32_t record = 2;
  char line[64];
  for (int s = 1; s <= kSublevels; ++s) {
    for (int p = 0; p < pockets; ++p) {
      const float cx = 30.0f * static_cast<float>(p % side);
      const float cy = 30.0f * static_cast<float>(p / side);
      const float radius = 12.0f - 2.5f * static_cast<float>(s - 1);
      const float z = static_cast<float>((p * 7 + s * 13) % kLevels) + 0.5f;
      const std::int32_t first = record;
      for (int k = 0; k < kContourPoints; ++k) {
        const double a = 2.0 * M_PI * k / (kContourPoints - 1);
        const float x = cx + radius * static_cast<float>(std::cos(a));
        const float y = cy + radius * static_cast<float>(std::sin(a));
        put_word(res, &x);
        put_word(res, &y);
        put_word(res, &z);
        put_word(res, &zero);
        ++record;
      }
      std::snprintf(line, sizeof line, " %11d %11d %11d\r\n", first, record - 1, s);
      tab += line;
    }
  }
  std::snprintf(line, sizeof line, " %11d %11d %11d\r\n", 0, 0, 100000);
  tab += line;
  std::ofstream(dir / "kvxcon.res", std::ios::binary) << res;
  std::ofstream(dir / "kvxcon.tab", std::ios::binary) << tab;
  std::ofstream(dir / "niveau.dat", std::ios::binary) << " 1.0\r\n";
  std::ofstream(dir / "nocentre.tmp", std::ios::binary) << "";
  std::string tool;
  for (int i = 1; i <= 140; ++i) {
    std::snprintf(line, sizeof line, "%14.5f   : %3d \r\n", i == 2 ? 5.0 : (i == 19 ? 1.0 : 0.0),
                  i);
    tool += line;
  }
  std::ofstream(dir / "outil.par", std::ios::binary) << tool;
  return dir;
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

void BM_ZlevsortJob(benchmark::State& state) {
  const int points = static_cast<int>(state.range(0));
  const fs::path dir = make_zone(points);
  double total = 0.0;
  for (auto _ : state) {
    const double t = run_job(dir);
    if (t < 0) {
      state.SkipWithError("zlevsort failed");
      break;
    }
    state.SetIterationTime(t);
    total += t;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ns_per_point"] = n > 0 ? 1e9 * total / n / points : 0.0;
  state.counters["output_MB"] = fs::exists(dir / "kvxt1.res")
                                    ? static_cast<double>(fs::file_size(dir / "kvxt1.res")) / 1e6
                                    : 0.0;
  fs::remove_all(dir);
}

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
