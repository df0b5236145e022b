// Shared by the tests of the numeric input/output layer: a fixture with a scratch directory per
// test and the unit table emptied before and after, and the bytes of values as the unformatted
// files hold them.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "progsvc/numio/numeric_io.h"
#include "testkit/file_bytes.h"
#include "testkit/scratch_dir.h"

namespace kvx::testkit {

inline void append(Bytes& out, std::initializer_list<std::uint8_t> bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

// The four little-endian bytes of a REAL.
inline Bytes real_bytes(float v) {
  Bytes b(4);
  std::memcpy(b.data(), &v, 4);
  return b;
}

// A fresh directory for each test; the unit table is emptied before and after.
class NumioTest : public ScratchDirTest {
 protected:
  void reset_state() override { numio::reset_numio_for_tests(); }
};

}  // namespace kvx::testkit
