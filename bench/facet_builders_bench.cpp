// Cost of the facet builders scantri and scancell, run as processes on generated section nets
// of n x n sections (grid step 1 mm, patches of 50 mm or the whole net as one patch), with their
// caches present so that a run reads each cache once and does no text parsing. The counter per_cell
// is the wall time of one run divided by its (n - 1)^2 cells; it stays flat as n doubles when the
// cost is linear.
//
// Surfaces: "terraces" (ridges every 20 mm rising 0.3 mm per mm, plus a slope of 0.1 along y:
// faces of hundreds of triangles with long borders) and "waves" (a smooth bump pattern: almost
// every triangle is a face of its own, so output dominates).
//
// The programs are looked up in $KVX_BIN, else in ../bin beside this executable.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kPatchSize = 50;
// A patch size beyond every net: the whole net is one patch, one triangulation.
constexpr int kWholeNet = 100000;

float terraces(float x, float y) {
  const float m = std::fmod(x, 40.0f);
  return (m < 20 ? 0.3f * m : 0.3f * (40 - m)) + 0.1f * y;
}

float waves(float x, float y) { return 2.0f * std::sin(x / 9.0f) * std::cos(y / 13.0f); }

using Surface = float (*)(float, float);

fs::path binDir() {
  if (const char* env = std::getenv("KVX_BIN")) return env;
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin";
}

void appendRecord(std::vector<char>& out, float x, float y, float z) {
  for (float v : {x, y, z}) {
    char b[4];
    std::memcpy(b, &v, 4);
    out.insert(out.end(), b, b + 4);
  }
}

// The cache of one family of an n x n net: section after section, then the terminator.
void writeCache(const fs::path& name, int family, int n, Surface z) {
  std::vector<char> bytes;
  bytes.reserve(static_cast<std::size_t>(n) * (n + 1) * 12);
  for (int c = 0; c < n; ++c) {
    for (int u = 0; u < n; ++u) {
      const float x = static_cast<float>(family == 0 ? c : u);
      const float y = static_cast<float>(family == 0 ? u : c);
      appendRecord(bytes, x, y, z(x, y));
    }
    appendRecord(bytes, 99999, 99999, 99999);
  }
  std::ofstream(name, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class Net {
 public:
  Net(int n, Surface z, int patch) {
    char tmpl[] = "/tmp/facet_bench_XXXXXX";
    if (mkdtemp(tmpl) == nullptr) std::abort();
    dir_ = tmpl;
    writeCache(dir_ / "x.bin", 0, n, z);
    writeCache(dir_ / "y.bin", 1, n, z);
    std::ofstream par(dir_ / "skinenv.par");
    par << "0\n0\n"
        << n - 1 << "\n"
        << n - 1 << "\n1\n0.02\n0\n0.5\n"
        << patch << "\n"
        << patch << "\n";
  }
  ~Net() { fs::remove_all(dir_); }

  // Runs the program in the net's directory; true when it ended with exit code 0.
  bool run(const fs::path& program) const {
    const pid_t pid = fork();
    if (pid == 0) {
      if (std::freopen("/dev/null", "w", stdout) == nullptr || chdir(dir_.c_str()) != 0) _exit(99);
      execl(program.c_str(), program.filename().c_str(), static_cast<char*>(nullptr));
      _exit(98);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

 private:
  fs::path dir_;
};

void BM_FacetBuilder(benchmark::State& state, const char* program, Surface z) {
  const int n = static_cast<int>(state.range(0));
  const Net net(n, z, static_cast<int>(state.range(1)));
  const fs::path exe = binDir() / program;
  for (auto _ : state) {
    if (!net.run(exe)) {
      state.SkipWithError("the program failed");
      break;
    }
  }
  const double cells = static_cast<double>(n - 1) * (n - 1);
  state.counters["per_cell"] = benchmark::Counter(
      cells, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void sizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"n", "patch"});
  for (int patch : {kPatchSize, kWholeNet})
    for (int n : {200, 400, 800}) b->Args({n, patch});
  b->UseRealTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(BM_FacetBuilder, scantri_terraces, "scantri", terraces)->Apply(sizes);
BENCHMARK_CAPTURE(BM_FacetBuilder, scantri_waves, "scantri", waves)->Apply(sizes);
BENCHMARK_CAPTURE(BM_FacetBuilder, scancell_terraces, "scancell", terraces)->Apply(sizes);
BENCHMARK_CAPTURE(BM_FacetBuilder, scancell_waves, "scancell", waves)->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
