// A record table of three-REAL entries that spills: every entry past a small bound goes to the
// scratch direct file. Written in order, then read back in order, against the same bytes moved
// with plain pwrite/pread (one system call per record, and one per file).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "curves/files/spill_tables.h"

namespace {

constexpr int kUnit = 37;
// Entries 1 to kBound fit in the caller's array. The smallest run, 625000 entries, therefore sends
// 624000 of them to the file.
constexpr int kBound = 1000;
constexpr std::int64_t kRecord = 12;

// The static initialiser creates the directory and sets KVXTMPDIR once, on the first call. The
// plain variants put their file in the same directory, so all three benchmarks work on the same
// file system.
std::string scratch_dir() {
  static const std::string dir = [] {
    const std::string d =
        (std::filesystem::temp_directory_path() / ("kvx_bench_" + std::to_string(getpid())))
            .string();
    std::filesystem::create_directories(d);
    setenv("KVXTMPDIR", d.c_str(), 1);
    return d;
  }();
  return dir;
}

void BM_RecordTableSpill(benchmark::State& state) {
  // Called for its side effect: KVXTMPDIR has to be set before the table is opened.
  scratch_dir();
  const int n = static_cast<int>(state.range(0));
  std::vector<float> array(static_cast<std::size_t>(kBound) * 3);
  double checksum = 0;
  for (auto _ : state) {
    // The table is opened and deleted within each iteration, so every iteration writes a fresh
    // table and pays for its setup and removal.
    if (kvx::open_record_table(kUnit, "3R", 2) != kvx::KF_OK) {
      state.SkipWithError("open_record_table failed");
      return;
    }
    // Entries are numbered from 1. Up to 5000000 the values f and f + 0.5 are exact in a float,
    // since halves are exact below 2^23.
    for (int i = 1; i <= n; ++i) {
      const float f = static_cast<float>(i);
      kvx::table_put3(kUnit, array, i, kBound, {f, f + 0.5f, -f});
    }
    for (int i = 1; i <= n; ++i) {
      float w[3];
      kvx::table_get3(kUnit, array, i, kBound, w);
      checksum += w[0];
    }
    kvx::delete_record_table(kUnit);
  }
  // Uses the sum of the values read, so the compiler cannot drop the work that leads to it.
  benchmark::DoNotOptimize(checksum);
  // Each entry counts twice, once written and once read: 625000 entries give 1250000 items and
  // 15000000 bytes per iteration.
  state.SetItemsProcessed(state.iterations() * n * 2);
  state.SetBytesProcessed(state.iterations() * n * 2 * kRecord);
}

void BM_PlainPwritePreadPerRecord(benchmark::State& state) {
  const std::string name = scratch_dir() + "/plain.rec";
  const std::int64_t n = state.range(0);
  double checksum = 0;
  for (auto _ : state) {
    const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    // Here i starts at 0 so that i * kRecord is the file offset; i + 1 gives the same values as in
    // the table benchmark.
    for (std::int64_t i = 0; i < n; ++i) {
      const float f = static_cast<float>(i + 1);
      const float w[3] = {f, f + 0.5f, -f};
      if (pwrite(fd, w, kRecord, i * kRecord) != kRecord) state.SkipWithError("pwrite");
    }
    for (std::int64_t i = 0; i < n; ++i) {
      float w[3];
      if (pread(fd, w, kRecord, i * kRecord) != kRecord) state.SkipWithError("pread");
      checksum += w[0];
    }
    ::close(fd);
    ::unlink(name.c_str());
  }
  benchmark::DoNotOptimize(checksum);
  state.SetItemsProcessed(state.iterations() * n * 2);
  state.SetBytesProcessed(state.iterations() * n * 2 * kRecord);
}

void BM_PlainPwritePreadWhole(benchmark::State& state) {
  const std::string name = scratch_dir() + "/plain.rec";
  const std::int64_t n = state.range(0);
  std::vector<float> buf(static_cast<std::size_t>(n) * 3);
  double checksum = 0;
  for (auto _ : state) {
    // Filling the buffer is timed too, as the per-record variants also make their values inside
    // the loop.
    for (std::int64_t i = 0; i < n; ++i) {
      const float f = static_cast<float>(i + 1);
      buf[i * 3] = f;
      buf[i * 3 + 1] = f + 0.5f;
      buf[i * 3 + 2] = -f;
    }
    const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    // The largest run moves 5000000 * 12 = 60000000 bytes, which is below the limit of a single
    // Linux read or write call.
    const auto bytes = static_cast<ssize_t>(n * kRecord);
    if (pwrite(fd, buf.data(), bytes, 0) != bytes) state.SkipWithError("pwrite");
    // Reads back into the buffer that was just written, so no second allocation is needed.
    if (pread(fd, buf.data(), bytes, 0) != bytes) state.SkipWithError("pread");
    for (std::int64_t i = 0; i < n; ++i) checksum += buf[i * 3];
    ::close(fd);
    ::unlink(name.c_str());
  }
  benchmark::DoNotOptimize(checksum);
  state.SetItemsProcessed(state.iterations() * n * 2);
  state.SetBytesProcessed(state.iterations() * n * 2 * kRecord);
}

// Doubling sizes up to 5 million records.
void sizes(benchmark::internal::Benchmark* b) {
  // With sizes that double, a cost linear in n shows as a time that doubles from run to run.
  for (std::int64_t n : {625000, 1250000, 2500000, 5000000}) b->Arg(n);
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_RecordTableSpill)->Apply(sizes);
BENCHMARK(BM_PlainPwritePreadPerRecord)->Apply(sizes);
BENCHMARK(BM_PlainPwritePreadWhole)->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
