// The I/O fault loop and the kill loop on edgematch, in pass mode and in contour mode: every
// file call failed in turn (EIO, then ENOSPC) and the process killed at each of its writes in
// turn; see testkit/fault_loop.h for what every run is held to.
#include "testkit/fault_loop.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "testkit/file_bytes.h"
#include "testkit/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::string;

struct P {
  float x, y, z;
};

Bytes four(const void* v) { return Bytes(static_cast<const char*>(v), 4); }
// A record shorter than 128 bytes: its length byte, its bytes, its length byte.
Bytes record(const Bytes& data) { return char(data.size()) + data + char(data.size()); }
Bytes point(const P& p) { return record(four(&p.x) + four(&p.y) + four(&p.z)); }

// A curve file: 0x4B, the header record (REAL 2.0, INTEGER 0), each section's points and its
// end marker (99999, 99999, 99999), then 0x82.
Bytes curve_file(const std::vector<std::vector<P>>& sections) {
  const float two = 2.0f;
  const std::int32_t zero = 0;
  Bytes r = "\x4B" + record(four(&two) + four(&zero));
  for (const auto& s : sections) {
    for (const P& p : s) r += point(p);
    r += point({99999.0f, 99999.0f, 99999.0f});
  }
  return r + "\x82";
}
Bytes value_file(const std::string& text) { return " " + text + "\r\n"; }

void put(const fs::path& zone, const std::string& name, const Bytes& bytes) {
  ASSERT_TRUE(kvx::testkit::write_file(zone / name, bytes));
}

void pass_zone(const fs::path& z) {
  put(z, "opt01", value_file("1.0"));
  put(z, "usi.x3", curve_file({{{0, 0, 0}, {0, 1.5f, 0}, {0, 3, 0}}, {{1, 0, 0}, {1, 3, 0}}}));
  put(z, "diff1.res", curve_file({{{0, 2, 0}, {0, 3, 0}}, {{1.01f, 0.01f, 0}, {1, 1.5f, 0}}}));
  put(z, "usi.y3", curve_file({{{0, 1, 0}, {4, 1, 0}}}));
  put(z, "diff2.res", curve_file({{{0, 1, 0}, {4, 1, 0}}}));
}

void contour_zone(const fs::path& z) {
  put(z, "opt01", value_file("1.0"));
  put(z, "cmp_bor.tmp", "");
  put(z, "dmax.dat", value_file("0.01"));
  put(z, "c0", curve_file({{{1, 0.05f, 0}, {3, 0.05f, 0}}}));
  put(z, "c1", curve_file({{{10, 10, 0}, {12, 10, 0}}, {{0, 0, 0}, {4, 0, 0}}}));
  put(z, "usi.x3", curve_file({{{1, 0.09f, 0}, {1, 3, 0}}, {{3, 3, 0}, {3, 0.05f, 0}}}));
  put(z, "usi.y3", curve_file({{{-0.05f, 0.02f, 0}, {4.05f, 0.02f, 0}}}));
}

kvx::testkit::FaultSubject subject(const std::string& mode) {
  kvx::testkit::FaultSubject s;
  s.program = KVX_BIN_DIR "/edgematch";
  s.make_zone = mode == "pass" ? pass_zone : contour_zone;
  s.outputs = {"bordx1", "bordx2", "bordy1", "bordy2"};
  s.replaced_outputs = s.outputs;
  s.work_zone = true;
  return s;
}

class EdgematchFaultLoop : public kvx::testkit::ScratchDirTest,
                           public ::testing::WithParamInterface<const char*> {};

TEST_P(EdgematchFaultLoop, EveryFailedFileCallLeavesErreurTmpAndNamesItsFile) {
  const auto s = subject(GetParam());
  for (const char* e : {"EIO", "ENOSPC"}) {
    kvx::testkit::expect_clean(std::string("edgematch ") + GetParam() + " " + e,
                               kvx::testkit::run_fault_loop(s, fs::path(scratch_.make_dir(e)), e));
  }
}

TEST_P(EdgematchFaultLoop, AKillAtAnyWriteLeavesErreurTmpAndTheRerunFinishes) {
  kvx::testkit::expect_clean(
      std::string("edgematch ") + GetParam() + " kill",
      kvx::testkit::run_kill_loop(subject(GetParam()), fs::path(scratch_.make_dir("k"))));
}

INSTANTIATE_TEST_SUITE_P(Modes, EdgematchFaultLoop, ::testing::Values("pass", "contour"));

}  // namespace
