// restloop's tile files: the grid files decoupe.dat and matrice.dat and the eight direct record
// files of the two section families, read by read_tile_grid, then every tile's cell and points
// (recherche_carreau_indice, read_tile_points).
//
// Input: decoupe.dat, a byte 0, matrice.dat, a byte 0, then the records: one byte per tile file
// (in handle order) whose low three bits are its record count, then the records one after the
// other (missing bytes are zero). The target writes each file's header from the direct record
// format, so that the run reaches the records (the headers have a target of their own).
//
// A missing record is fatal error 100 and a bad grid line the numeric layer's run-time error
// (designed stops): the ordered exit's hook turns them into Stopped. A grid of more than
// kMaxCells cells is cleared cell by cell (a larger grid is a larger matrix, not a fault): the
// target gives such a grid to read_tile_grid only when it is small.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "programs/restloop/direct_wrappers.h"
#include "programs/restloop/tile_grid.h"
#include "progsvc/numio/text_records.h"

using namespace kvx;

namespace {

constexpr std::int64_t kMaxCells = 1 << 16;
constexpr std::array<const char*, restloop::kTileFileCount> kDescriptors = {
    "003R ", "003R ", "005I ", "005I ", "001I ", "001I ", "002I ", "002I "};
constexpr std::array<std::int32_t, restloop::kTileFileCount> kRecordLengths = {12, 12, 20, 20,
                                                                               4,  4,  8,  8};

void put32(std::string& b, std::int32_t v) {
  char w[4];
  std::memcpy(w, &v, 4);
  b.append(w, 4);
}

// A typed direct record file: the 160-byte header ("KRVX", -1, last, first, count, 0, a blank
// text field, the flags), the type descriptor and a byte 0, a 128-byte block, the records.
std::string direct_file(const char* descriptor, std::int32_t length, std::string_view records,
                        std::int32_t count) {
  const std::int32_t first = 160 + static_cast<std::int32_t>(std::strlen(descriptor)) + 1;
  std::string b = "KRVX";
  put32(b, -1);
  put32(b, first + 128 + count * length);
  put32(b, first);
  put32(b, count);
  put32(b, 0);
  b.append(128, '\0');
  b += std::string_view("\x01\x01\x00\x01\x00\x00\x00\x00", 8);
  b += descriptor;
  b.push_back('\0');
  b.append(128, '\0');
  b += records;
  return b;
}

bool small_grid(std::string_view matrice) {
  float x0 = 0, y0 = 0;
  std::int32_t ni = 0, nj = 0, nx = 0, ny = 0;
  if (numio::read_list_text(matrice, {x0, y0, ni, nj, nx, ny}, numio::Check::status) !=
      numio::kIoOk) {
    return true;  // read_tile_grid stops on it
  }
  return ni <= 0 || nj <= 0 || std::int64_t{ni} * nj <= kMaxCells;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::start();
  static const bool once = [] {
    setenv("KVXTMPDIR", fuzz::dir().c_str(), 1);
    return true;
  }();
  (void)once;
  const std::vector<std::string_view> parts = fuzz::split_at_nul(fuzz::as_text(data, size), 3);
  fuzz::write_input("decoupe.dat", parts[0]);
  fuzz::write_input("matrice.dat", parts[1]);
  std::string_view blob = parts[2];
  std::array<std::int32_t, restloop::kTileFileCount> counts{};
  for (std::size_t h = 0; h < counts.size(); ++h) {
    counts[h] = h < blob.size() ? static_cast<unsigned char>(blob[h]) & 7 : 0;
  }
  blob.remove_prefix(std::min(blob.size(), counts.size()));
  for (std::size_t h = 0; h < counts.size(); ++h) {
    const std::size_t want = static_cast<std::size_t>(counts[h] * kRecordLengths[h]);
    std::string records(blob.substr(0, want));
    blob.remove_prefix(std::min(blob.size(), want));
    records.resize(want, '\0');
    fuzz::write_input(restloop::tile_file_name(static_cast<int>(h) + 1),
                      direct_file(kDescriptors[h], kRecordLengths[h], records, counts[h]));
  }
  restloop::TileState tiles;
  try {
    restloop::open_tile_files(tiles);
  } catch (const fuzz::Stopped&) {
  }
  if (small_grid(parts[1])) {
    try {
      restloop::read_tile_grid(tiles);
    } catch (const fuzz::Stopped&) {
    }
  }
  for (int d = 1; d <= 2; ++d) {
    for (std::int32_t q = 1; q <= 8; ++q) {
      try {
        restloop::GridCell cell;
        restloop::recherche_carreau_indice(tiles, d, q, cell);
        std::vector<Point3> points;
        restloop::read_tile_points(tiles, d, q, points);
      } catch (const fuzz::Stopped&) {
      }
    }
  }
  restloop::reset_direct_wrappers_for_tests();
  // The error protocol's log grows by one report per stop and is read whole at each: a fresh one
  // keeps the runs equally fast.
  std::remove(fuzz::path("kvxerror.prg").c_str());
  fuzz::reset_process_state(fuzz::kUsedNumio);
  return 0;
}
