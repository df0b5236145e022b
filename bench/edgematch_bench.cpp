// edgematch end to end on generated work zones, against the floor of reading the same input
// files with plain fread.
//
// A typical job is taken as 2,000 passes per family and contour files of 2,000 points; the
// benchmark runs it at 1x, 10x and 100x (200,000 passes per family and 200,000 contour points,
// which is also the capacity of the pass-end and contour arrays). Each iteration runs the real
// executable in a fresh process (wall time) and reads every input file of its mode with fread in
// 64 KiB blocks; the counters give the fread time and the ratio edgematch / fread. The selection
// of contour mode is also timed alone, indexed and as the full scan, over doubling sizes.
//
// Pass mode: each family has lines of constant key 1 apart, four passes of five points per
// line; the difference set has one section per pass whose ends coincide with the pass ends, are
// 0.01 off, or are clearly off, in turn. Contour mode: c0 and c1 are closed curves of 100
// points scattered over the pass area, each c1 curve near its c0 curve or far from every one,
// in turn; the passes are those of pass mode.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "programs/edgematch/contour_borders.h"
#include "progsvc/numio/numeric_io.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace numio = kvx::numio;

constexpr int kTypicalPasses = 2000;
constexpr int kTypicalContourPoints = 2000;
constexpr int kPointsPerPass = 5;
constexpr int kPassesPerLine = 4;
constexpr int kPointsPerCurve = 100;
constexpr float kMarker = 99999.0f;

struct Pt {
  float x, y, z;
};

// Writes a curve file (header record, then the sections each closed by an end marker) with the
// numeric layer.
void write_curves(const fs::path& path, const std::vector<std::vector<Pt>>& sections) {
  const std::string name = path.string();
  numio::open(
      20, {name, numio::FileStatus::unknown, numio::Access::sequential, numio::Form::unformatted});
  numio::write_record(20, {2.0f, std::int32_t{0}});
  for (const auto& s : sections) {
    for (const Pt& p : s) numio::write_record(20, {p.x, p.y, p.z});
    numio::write_record(20, {kMarker, kMarker, kMarker});
  }
  numio::close(20);
}

void write_text(const fs::path& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

// Passes of one family (key x for family 0, y for family 1) and the matching difference set.
void write_family(const fs::path& zone, int family, int passes) {
  std::vector<std::vector<Pt>> pass_sections, diff_sections;
  auto make = [family](float key, float cross, float z) {
    return family == 0 ? Pt{key, cross, z} : Pt{cross, key, z};
  };
  for (int n = 0; n < passes; ++n) {
    const float key = static_cast<float>(n / kPassesPerLine);
    const float c0 = static_cast<float>(n % kPassesPerLine) * 10.0f;
    std::vector<Pt> pass;
    for (int i = 0; i < kPointsPerPass; ++i) pass.push_back(make(key, c0 + 2.0f * i, 0.0f));
    pass_sections.push_back(pass);
    std::vector<Pt> diff = pass;
    switch (n % 3) {
      case 0:
        break;  // both ends coincide
      case 1:
        diff.front() = make(key + 0.01f, c0 + 0.01f, 0.01f);  // start 0.01 off: still kept
        break;
      default:
        diff.front() = make(key, c0 + 1.0f, 0.0f);  // ends clearly off
        diff.back() = make(key, c0 + 7.0f, 0.0f);
        break;
    }
    diff_sections.push_back(diff);
  }
  write_curves(zone / (family == 0 ? "usi.x3" : "usi.y3"), pass_sections);
  write_curves(zone / (family == 0 ? "diff1.res" : "diff2.res"), diff_sections);
}

// Closed curves of kPointsPerCurve points: circles of radius 2 scattered over the area of the Y
// family's passes (width across the lines, height along the keys).
void write_contours(const fs::path& zone, int points, float width, float height) {
  std::mt19937 rng(42);
  std::uniform_real_distribution<float> at_x(2.0f, width - 2.0f), at_y(2.0f, height - 2.0f);
  std::vector<std::vector<Pt>> c0, c1;
  const int curves = points / kPointsPerCurve;
  for (int k = 0; k < curves; ++k) {
    const float cx = at_x(rng), cy = at_y(rng);
    // Every other c1 curve runs 0.05 outside its c0 curve; the others lie far away.
    const float shift = k % 2 == 0 ? 0.0f : 3.0f * width;
    std::vector<Pt> a, b;
    for (int i = 0; i < kPointsPerCurve; ++i) {
      const float t = 6.2831853f * static_cast<float>(i) / (kPointsPerCurve - 1);
      a.push_back({cx + 2.0f * std::cos(t), cy + 2.0f * std::sin(t), 0.0f});
      b.push_back({cx + shift + 2.05f * std::cos(t), cy + 2.05f * std::sin(t), 0.0f});
    }
    c0.push_back(a);
    c1.push_back(b);
  }
  write_curves(zone / "c0", c0);
  write_curves(zone / "c1", c1);
}

struct Zone {
  fs::path dir;
  std::vector<fs::path> inputs;
};

Zone make_zone(bool contour, int scale) {
  Zone z;
  z.dir = fs::temp_directory_path() / ("edgematch_bench_" + std::to_string(getpid()) +
                                       (contour ? "_c" : "_p") + std::to_string(scale));
  fs::remove_all(z.dir);
  fs::create_directories(z.dir);
  const int passes = kTypicalPasses * scale;
  write_text(z.dir / "opt01", " 1.0\r\n");
  write_family(z.dir, 0, passes);
  write_family(z.dir, 1, passes);
  z.inputs = {z.dir / "opt01", z.dir / "usi.x3", z.dir / "usi.y3"};
  if (contour) {
    write_text(z.dir / "cmp_bor.tmp", "");
    write_text(z.dir / "dmax.dat", " 0.01\r\n");
    write_contours(z.dir, kTypicalContourPoints * scale, 10.0f * kPassesPerLine,
                   static_cast<float>(passes / kPassesPerLine));
    for (const char* f : {"c0", "c1", "dmax.dat"}) z.inputs.push_back(z.dir / f);
  } else {
    for (const char* f : {"diff1.res", "diff2.res"}) z.inputs.push_back(z.dir / f);
  }
  return z;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// One run of the executable with KVXTMPDIR set to the zone; its output goes to /dev/null.
double run_edgematch(const Zone& z) {
  std::string env_tmp = "KVXTMPDIR=" + z.dir.string();
  char* envp[] = {env_tmp.data(), nullptr};
  char name[] = "edgematch";
  char* argv[] = {name, nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const auto t0 = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, KVX_BIN_DIR "/edgematch", &actions, nullptr, argv, envp) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  const double t = seconds_since(t0);
  posix_spawn_file_actions_destroy(&actions);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? t : -1;
}

// Reads every input file with fread; returns the time.
double fread_inputs(const Zone& z) {
  static std::vector<char> block(64 * 1024);
  const auto t0 = std::chrono::steady_clock::now();
  std::size_t total = 0;
  for (const fs::path& p : z.inputs) {
    std::FILE* f = std::fopen(p.c_str(), "rb");
    if (f == nullptr) continue;
    std::size_t n;
    while ((n = std::fread(block.data(), 1, block.size(), f)) > 0) total += n;
    std::fclose(f);
  }
  benchmark::DoNotOptimize(total);
  return seconds_since(t0);
}

void BM_Edgematch(benchmark::State& state) {
  const bool contour = state.range(0) == 1;
  const int scale = static_cast<int>(state.range(1));
  const Zone z = make_zone(contour, scale);
  std::uintmax_t bytes = 0;
  for (const fs::path& p : z.inputs) bytes += fs::file_size(p);
  double run_total = 0.0, fread_total = 0.0;
  for (auto _ : state) {
    const double t = run_edgematch(z);
    if (t < 0) {
      state.SkipWithError("edgematch failed");
      break;
    }
    state.SetIterationTime(t);
    run_total += t;
    fread_total += fread_inputs(z);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["input_MB"] = static_cast<double>(bytes) / 1e6;
  state.counters["fread_ms"] = n > 0 ? 1e3 * fread_total / n : 0.0;
  state.counters["ratio"] = fread_total > 0 ? run_total / fread_total : 0.0;
  fs::remove_all(z.dir);
}

// Arguments: mode (0 pass, 1 contour), scale of the typical job.
BENCHMARK(BM_Edgematch)
    ->ArgNames({"contour", "scale"})
    ->ArgsProduct({{0, 1}, {1, 10, 100}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// ---- The selection of contour mode alone: the indexed scan against the full scan ----------------

namespace em = kvx::edgematch;

// c0 and c1 as write_contours builds them, in memory.
void contour_sets(int points, em::CurveSet& c0, em::CurveSet& c1) {
  std::mt19937 rng(42);
  const float height = static_cast<float>(points / 4);
  std::uniform_real_distribution<float> at_x(2.0f, 38.0f), at_y(2.0f, height - 2.0f);
  for (int k = 0; k < points / kPointsPerCurve; ++k) {
    const float cx = at_x(rng), cy = at_y(rng), shift = k % 2 == 0 ? 0.0f : 120.0f;
    for (int i = 0; i < kPointsPerCurve; ++i) {
      const float t = 6.2831853f * static_cast<float>(i) / (kPointsPerCurve - 1);
      c0.points.push_back({cx + 2.0f * std::cos(t), cy + 2.0f * std::sin(t), 0.0f});
      c1.points.push_back({cx + shift + 2.05f * std::cos(t), cy + 2.05f * std::sin(t), 0.0f});
    }
    c0.starts.push_back(static_cast<int>(c0.points.size()));
    c1.starts.push_back(static_cast<int>(c1.points.size()));
  }
}

// The selection scan as defined: every available c1 curve whose box holds the point, every
// segment of it.
std::vector<em::CurveRange> full_select(const em::CurveSet& c0, const em::CurveSet& c1,
                                        float dmax) {
  std::vector<em::CurveRange> selected;
  std::vector<bool> available(static_cast<std::size_t>(c1.count()), true);
  std::vector<em::Box> boxes;
  for (int k = 0; k < c1.count(); ++k)
    boxes.push_back(em::curve_box(c1.points, c1.first(k), c1.last(k)));
  for (int j = 0; j < c0.count(); ++j) {
    for (int pi = c0.first(j); pi <= c0.last(j); ++pi) {
      const kvx::Point3& p = c0.points[static_cast<std::size_t>(pi)];
      for (int k = 0; k < c1.count(); ++k) {
        if (!available[static_cast<std::size_t>(k)] ||
            !em::box_holds(boxes[static_cast<std::size_t>(k)], p))
          continue;
        for (int i = c1.first(k); i < c1.last(k); ++i) {
          if (em::sqdist_to_segment(c1.points[static_cast<std::size_t>(i)],
                                    c1.points[static_cast<std::size_t>(i) + 1], p) < dmax) {
            available[static_cast<std::size_t>(k)] = false;
            selected.push_back({c1.first(k), c1.last(k)});
            goto next_curve;
          }
        }
      }
    }
  next_curve:;
  }
  return selected;
}

// Arguments: 0 indexed, 1 full scan; points per contour file.
void BM_SelectCurves(benchmark::State& state) {
  em::CurveSet c0, c1;
  contour_sets(static_cast<int>(state.range(1)), c0, c1);
  std::size_t selected = 0;
  for (auto _ : state) {
    selected = state.range(0) == 0 ? em::select_curves(c0, c1, 0.01f).size()
                                   : full_select(c0, c1, 0.01f).size();
    benchmark::DoNotOptimize(selected);
  }
  state.counters["selected"] = static_cast<double>(selected);
}
BENCHMARK(BM_SelectCurves)
    ->ArgNames({"full", "points"})
    ->ArgsProduct({{0, 1}, {2000, 4000, 8000, 16000, 32000, 64000, 128000, 200000}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
