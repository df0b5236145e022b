// The I/O fault loop and the kill loop on zlevsort: every file call failed in turn (EIO, then
// ENOSPC) and the process killed at each of its writes in turn; see testkit/fault_loop.h for
// what every run is held to. Two zones: the sample zone of examples/zlevsort (two levels handed
// over already split), and the same contours clipped to the level bands by the program itself
// with the regions ordered by the shortest tour, which adds the clipping's and the tour's
// scratch files.
#include "testkit/fault_loop.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "programs/zlevsort/zlevsort_test_support.h"
#include "testkit/file_bytes.h"
#include "testkit/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::string;

using P = kvx::Point3;
using kvx::zlevsort::testing::res_record;
using kvx::zlevsort::testing::tab_line;
using kvx::zlevsort::testing::word;

std::vector<P> square(float x, float y, float z, float side) {
  return {{x, y, z}, {x + side, y, z}, {x + side, y + side, z}, {x, y + side, z}, {x, y, z}};
}

void put(const fs::path& zone, const std::string& name, const Bytes& bytes) {
  ASSERT_TRUE(kvx::testkit::write_file(zone / name, bytes));
}

// The sample zone of examples/zlevsort: levels z = 0 and z = -5, each an outer square 0..40 over
// two inner squares, and a small pocket at x = 100 on both sub-levels; kvxcon.res is 16-byte
// records (x, y, z REAL, 4 zero bytes) after a header record whose first word is 2.0, kvxcon.tab
// lines of first record, last record and key.
void presplit_zone(const fs::path& z) {
  Bytes res = word(2.0f) + Bytes(12, '\0');
  Bytes tab;
  std::int32_t count = 0;
  for (int level = 1; level <= 2; ++level) {
    const float h = level == 1 ? 0.0f : -5.0f;
    const std::vector<std::vector<std::vector<P>>> sublevels = {
        {square(0, 0, h, 40), square(100, 0, h, 10)},
        {square(2, 2, h, 16), square(22, 2, h, 16), square(102, 2, h, 6)}};
    for (std::size_t key = 1; key <= sublevels.size(); ++key) {
      for (const auto& c : sublevels[key - 1]) {
        const std::int32_t first = count + 2;
        for (const P& p : c) res += res_record(p.x, p.y, p.z);
        count += static_cast<std::int32_t>(c.size());
        tab += tab_line({first, count + 1, 100000 * (level - 1) + static_cast<std::int32_t>(key)});
      }
    }
    if (level == 1) tab += tab_line({0, 0, 100000});
  }
  put(z, "kvxcon.res", res);
  put(z, "kvxcon.tab", tab);
  put(z, "niveau.dat", " 3.0\r\n");
  put(z, "indice.dat", " 1\r\n");
  put(z, "fermcont.tmp", "");
  put(z, "nocentre.tmp", "");
}

// The same contours read as one block, clipped by the program to the band between the highest Z
// + 1 and the lowest - 1 (no tool parameters), the regions in the order of the shortest tour.
void clipping_zone(const fs::path& z) {
  presplit_zone(z);
  fs::remove(z / "fermcont.tmp");
  put(z, "chemin.tmp", "");
}

kvx::testkit::FaultSubject subject(const std::string& zone) {
  kvx::testkit::FaultSubject s;
  s.program = KVX_BIN_DIR "/zlevsort";
  s.make_zone = zone == "presplit" ? presplit_zone : clipping_zone;
  s.outputs = {"kvxt1.res", "kvxt1.tab"};
  s.replaced_outputs = s.outputs;
  s.work_zone = true;
  s.zone_variables = {"KVXZONE", "CFGPATH"};
  s.settings = {"KVXUNITS=mm"};
  s.cleared_after_kill = {"zone.lck"};
  return s;
}

class ZlevsortFaultLoop : public kvx::testkit::ScratchDirTest,
                          public ::testing::WithParamInterface<const char*> {};

TEST_P(ZlevsortFaultLoop, EveryFailedFileCallLeavesErreurTmpAndNamesItsFile) {
  const auto s = subject(GetParam());
  for (const char* e : {"EIO", "ENOSPC"}) {
    kvx::testkit::expect_clean(std::string("zlevsort ") + GetParam() + " " + e,
                               kvx::testkit::run_fault_loop(s, fs::path(scratch_.make_dir(e)), e));
  }
}

TEST_P(ZlevsortFaultLoop, AKillAtAnyWriteLeavesErreurTmpAndTheRerunFinishes) {
  kvx::testkit::expect_clean(
      std::string("zlevsort ") + GetParam() + " kill",
      kvx::testkit::run_kill_loop(subject(GetParam()), fs::path(scratch_.make_dir("k"))));
}

INSTANTIATE_TEST_SUITE_P(Zones, ZlevsortFaultLoop, ::testing::Values("presplit", "clipping"));

}  // namespace
