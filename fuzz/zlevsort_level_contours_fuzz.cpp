// zlevsort's levels read from a result file pair: the input is one byte of read options, the
// index file (.tab, text), a byte 0 and the point file (.res, 16-byte records). The levels of the
// index are read one after the other into the level tables, with the pieces kept apart or
// chained, until the end of the index.
//
// The reader stops the program by design in two ways the target keeps away from: a record
// number outside the .res file is the numeric layer's run-time error (exit 1), and more windows,
// contours or sub-levels than a level holds are fatal error 11. Before the read the target reads
// the index itself, line by line with the same list-directed read, and gives the pair to the
// reader only when every record a line names lies in the .res file and the lines cannot reach
// those capacities (each window takes at least one record of a piece, each contour and each
// sub-level at least one line). A line may leave values unread (list-directed "/"): they keep
// the values of the line before in the same level, as in the reader.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "curves/files/direct_files.h"
#include "fuzz/fuzz_support.h"
#include "programs/zlevsort/level_reader.h"
#include "progsvc/numio/numeric_io.h"
#include "progsvc/numio/text_records.h"
#include "progsvc/protocol/open_by_pattern.h"

namespace zl = kvx::zlevsort;

namespace {

constexpr int kScanUnit = 13;
constexpr int kLevelReads = 16;

// True when the reader can read every level of the index without a designed stop.
bool index_fits(const std::string& tab, std::int64_t records, std::int32_t level_key) {
  int code = 0;
  kvx::open_text_file(kScanUnit, tab, 1, code);
  if (code != 0) return false;
  bool fits = true;
  std::int64_t lines = 0;
  std::int64_t span = 0;
  std::int32_t first = 0, last = 0, key = 0;
  while (fits && kvx::numio::read_list(kScanUnit, {first, last, key}, kvx::numio::Check::status) ==
                     kvx::numio::kIoOk) {
    ++lines;
    if (key == level_key) {
      // Ends a level; its records are not read. The next level's read starts from zeros (a
      // line that stops early with "/" leaves the values before it as they were).
      first = last = key = 0;
      continue;
    }
    if (first < 1 || first > records || last < 1 || last > records) fits = false;
    span += std::abs(std::int64_t{last} - first) + 1;
    if (span > zl::kWindowLimit - 2 || lines > zl::kContourLimit - 2) fits = false;
  }
  kvx::numio::close(kScanUnit, kvx::numio::Disposition::keep, kvx::numio::Check::status);
  return fits;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kvx::fuzz::start();
  if (size == 0) return 0;
  const unsigned flags = data[0];
  const auto parts = kvx::fuzz::split_at_nul(kvx::fuzz::as_text(data + 1, size - 1), 2);
  const std::string tab = kvx::fuzz::write_input("pair.tab", parts[0]);
  const std::string res = kvx::fuzz::write_input("pair.res", parts[1]);
  zl::ReadOptions o;
  o.read_mode = (flags & 1) != 0 ? 1 : 0;
  o.curve_mode = (flags & 2) != 0;
  o.chaining = (flags & 4) != 0 ? zl::ChainMethod::literal : zl::ChainMethod::fast;
  constexpr int kSpans[] = {0, 1, 3, 100};
  o.short_span = kSpans[(flags >> 3) & 3];
  o.window_radius = (flags & 32) != 0 ? 2.5f : 0.0f;
  o.centre_key = (flags & 64) != 0 ? zl::kKeyStep + 1 : -zl::kKeyStep;
  o.level_key = (flags & 128) != 0 ? 2 * zl::kKeyStep : zl::kKeyStep;
  const std::int64_t records = static_cast<std::int64_t>(parts[1].size()) / 16;
  if (index_fits(tab, records, o.level_key) &&
      kvx::open_direct_file(zl::kResUnit, res, 1, 16) == kvx::KF_OK) {
    int code = 0;
    kvx::open_text_file(zl::kTabUnit, tab, 1, code);
    if (code == 0) {
      zl::LevelTables tables;
      for (int k = 0; k < kLevelReads; ++k) {
        if (zl::read_level_contours(tables, o).end_of_index) break;
      }
    }
  }
  kvx::numio::close(zl::kResUnit, kvx::numio::Disposition::keep, kvx::numio::Check::status);
  kvx::numio::close(zl::kTabUnit, kvx::numio::Disposition::keep, kvx::numio::Check::status);
  kvx::fuzz::reset_process_state();
  return 0;
}
