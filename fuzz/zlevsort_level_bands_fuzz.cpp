// zlevsort's level lists and band overlaps: the input is one byte of choices and a text file,
// read as the level band file of a tool (its lines of zhigh, zlow, step) by both level lists,
// and as ?CFG/pauser.dat or ?CFG/overlap.dat by the overlap read.
//
// The overlap read takes a file that exists but does not hold its numbers as the numeric layer's
// run-time error (exit 1), a designed stop: the target reads the file itself first with the same
// list-directed read in the status form and gives it to read_band_overlaps only when that read
// succeeds.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "programs/zlevsort/level_list.h"
#include "progsvc/numio/numeric_io.h"
#include "progsvc/numio/text_records.h"
#include "progsvc/protocol/open_by_pattern.h"

namespace zl = kvx::zlevsort;

namespace {

constexpr int kScanUnit = 13;

// True when the overlap file holds the values the overlap read takes from it.
bool overlap_reads(const char* name, bool two_values) {
  int code = 0;
  kvx::open_text_file(kScanUnit, name, 1, code);
  if (code != 0) return false;
  float a = 0.0f, b = 0.0f;
  const int status = two_values
                         ? kvx::numio::read_list(kScanUnit, {a, b}, kvx::numio::Check::status)
                         : kvx::numio::read_list(kScanUnit, {a}, kvx::numio::Check::status);
  kvx::numio::close(kScanUnit, kvx::numio::Disposition::keep, kvx::numio::Check::status);
  return status == kvx::numio::kIoOk;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kvx::fuzz::start();
  static const bool once = [] {
    setenv("KVXZONE", kvx::fuzz::dir().c_str(), 1);
    setenv("KVXTMPDIR", kvx::fuzz::dir().c_str(), 1);
    setenv("CFGPATH", kvx::fuzz::dir().c_str(), 1);
    return true;
  }();
  (void)once;
  if (size == 0) return 0;
  const unsigned flags = data[0];
  const std::string_view text = kvx::fuzz::as_text(data + 1, size - 1);
  setenv("KVXUNITS", (flags & 128) != 0 ? "inch" : "mm", 1);

  const std::int32_t tool = (flags & 1) != 0 ? 7 : 0;
  kvx::fuzz::write_input(tool == 0 ? "outil.niv" : "outil7.niv", text);
  constexpr float kSteps[] = {0.0f, 1.0f, 2.5f, 1e-4f};
  const float step = kSteps[(flags >> 2) & 3];
  const float zmax = (flags & 16) != 0 ? 55.0f : 1000.0f;
  const float zmin = (flags & 16) != 0 ? 0.0f : -1000.0f;
  if ((flags & 2) != 0)
    zl::list_levels_half_step(zmax, zmin, step, tool, zl::kBandFileUnit, zl::kBandFileGap);
  else
    zl::list_levels(zmax, zmin, step, tool, zl::kBandFileUnit, zl::kBandFileGap);
  std::remove(kvx::fuzz::path(tool == 0 ? "outil.niv" : "outil7.niv").c_str());

  // Bits 5 and 6: no overlap file, pauser.dat, or overlap.dat alone.
  const unsigned overlap = (flags >> 5) & 3;
  std::remove(kvx::fuzz::path("pauser.dat").c_str());
  std::remove(kvx::fuzz::path("overlap.dat").c_str());
  bool reads = overlap == 0;
  if (overlap == 1) {
    kvx::fuzz::write_input("pauser.dat", text);
    reads = overlap_reads("?CFG/pauser.dat", true);
  } else if (overlap >= 2) {
    kvx::fuzz::write_input("overlap.dat", text);
    reads = overlap_reads("?CFG/overlap.dat", false);
  }
  if (reads) zl::band_bounds({30.0f, 20.0f, 10.0f}, zl::read_band_overlaps());

  kvx::numio::close(zl::kBandFileUnit, kvx::numio::Disposition::keep, kvx::numio::Check::status);
  kvx::numio::close(zl::kOverlapUnit, kvx::numio::Disposition::keep, kvx::numio::Check::status);
  kvx::fuzz::reset_process_state();
  return 0;
}
