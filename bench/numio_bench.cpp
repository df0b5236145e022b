// Throughput of unformatted sequential files of 12-byte point records (the framed record is
// 14 bytes: 0C, x, y, z, 0C) through the numeric layer, against plain buffered fwrite/fread
// of the same bytes. The argument is the number of records, doubled from run to run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "progsvc/numio/numeric_io.h"

namespace {

namespace nio = kvx::numio;

// The process id in the name keeps two runs at the same time apart. Each benchmark unlinks the
// file after its last iteration.
std::string bench_file() {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir != nullptr ? dir : "/tmp") + "/numio_bench_" + std::to_string(getpid());
}

// Writer and reader open with the same spec, so a file is read back in the form in which it was
// written.
nio::OpenSpec points_spec(const std::string& name) {
  return {name, nio::FileStatus::unknown, nio::Access::sequential, nio::Form::unformatted, 0};
}

// Opening and closing happen inside each call, so their cost is part of the timing and unit 10 is
// released before the next iteration opens it.
void write_layer(const std::string& name, std::int64_t n) {
  nio::open(10, points_spec(name));
  for (std::int64_t i = 0; i < n; ++i) {
    float x = static_cast<float>(i);
    nio::write_record(10, {x, x + 1.0f, x + 2.0f});
  }
  nio::close(10);
}

// Builds the layer's file layout by hand: one leading byte, n framed records, one closing byte.
// Two records give 1 + 2 * 14 + 1 = 30 bytes.
void write_stdio(const std::string& name, std::int64_t n) {
  std::FILE* f = std::fopen(name.c_str(), "wb");
  std::fputc(0x4B, f);
  unsigned char rec[14];
  // The payload length is the same for every record, so both length bytes are set once and only
  // the 12 bytes between them change.
  rec[0] = rec[13] = 12;
  for (std::int64_t i = 0; i < n; ++i) {
    float p[3] = {static_cast<float>(i), static_cast<float>(i) + 1.0f,
                  static_cast<float>(i) + 2.0f};
    std::memcpy(rec + 1, p, 12);
    std::fwrite(rec, 1, 14, f);
  }
  std::fputc(0x82, f);
  std::fclose(f);
}

void BM_WriteLayer(benchmark::State& state) {
  std::string name = bench_file();
  for (auto _ : state) write_layer(name, state.range(0));
  // Counts 14 bytes per record and leaves out the leading and closing bytes: 16384 records make
  // 229376 bytes per iteration.
  state.SetBytesProcessed(state.iterations() * state.range(0) * 14);
  unlink(name.c_str());
}

void BM_WriteStdio(benchmark::State& state) {
  std::string name = bench_file();
  for (auto _ : state) write_stdio(name, state.range(0));
  state.SetBytesProcessed(state.iterations() * state.range(0) * 14);
  unlink(name.c_str());
}

void BM_ReadLayer(benchmark::State& state) {
  std::string name = bench_file();
  // The file is written before the timed loop, so only reading is measured.
  write_layer(name, state.range(0));
  for (auto _ : state) {
    nio::open(10, points_spec(name));
    float x, y, z, sum = 0;
    while (nio::read_record(10, {x, y, z}, nio::Check::status) == nio::kIoOk) sum += x + y + z;
    nio::close(10);
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0) * 14);
  unlink(name.c_str());
}

void BM_ReadStdio(benchmark::State& state) {
  std::string name = bench_file();
  write_stdio(name, state.range(0));
  for (auto _ : state) {
    std::FILE* f = std::fopen(name.c_str(), "rb");
    // Skips the leading byte; without this every 14-byte read would be shifted by one and the
    // length check would fail at once.
    std::fgetc(f);
    unsigned char rec[14];
    float p[3], sum = 0;
    // At the end only the closing byte is left, so fread returns 1 instead of 14 and the loop
    // stops.
    while (std::fread(rec, 1, 14, f) == 14 && rec[0] == 12 && rec[13] == 12) {
      std::memcpy(p, rec + 1, 12);
      sum += p[0] + p[1] + p[2];
    }
    std::fclose(f);
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0) * 14);
  unlink(name.c_str());
}

BENCHMARK(BM_WriteLayer)->RangeMultiplier(2)->Range(1 << 14, 1 << 20);
BENCHMARK(BM_WriteStdio)->RangeMultiplier(2)->Range(1 << 14, 1 << 20);
BENCHMARK(BM_ReadLayer)->RangeMultiplier(2)->Range(1 << 14, 1 << 20);
BENCHMARK(BM_ReadStdio)->RangeMultiplier(2)->Range(1 << 14, 1 << 20);

}  // namespace

BENCHMARK_MAIN();
