// Shared by the tests of the curve files, the direct result files and spilling tables, the text
// result files, the file move and the version stamps: the testkit scratch fixture (by default
// named by KVXTMPDIR, so that $TMP names resolve into it) with the numeric layer and the
// environment started afresh and left clean.
#pragma once

#include "progsvc/numio/numeric_io.h"
#include "services/names/environment.h"
#include "testkit/scratch_dir.h"

namespace kvx::testkit {

class FilesTest : public ScratchDirTest {
 protected:
  explicit FilesTest(bool name_as_tmp = true) : ScratchDirTest(name_as_tmp) {}
  void reset_state() override {
    numio::reset_numio_for_tests();
    reset_environment_for_tests();
  }
};

}  // namespace kvx::testkit
