// The routines that store their module's version stamp as the program identification on entry.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "curves/files/curve_files.h"
#include "curves/files/direct_files.h"
#include "curves/files/files_test_support.h"
#include "curves/files/spill_tables.h"
#include "curves/files/tool_result_files.h"
#include "curves/geometry/distance.h"
#include "curves/geometry/lines2d.h"
#include "curves/geometry/point.h"
#include "curves/geometry/xy_windows.h"
#include "progsvc/protocol/error_protocol.h"

namespace kvx {
namespace {

// $TMP is the test's own directory.
using Stamps = testkit::FilesTest;

TEST_F(Stamps, EnteringARoutineStoresItsModuleStamp) {
  const Point3 a{0, 0, 0};
  std::vector<Point3> pts(2);
  const struct {
    const char* routine;
    std::function<void()> call;
    const char* stamp;
  } cases[] = {
      {"dot3", [&] { dot3(a, a); }, "@(#)distance\t1.10  12/22/98 KARVEX"},
      {"normal2",
       [] {
         float x, y;
         normal2(1, 0, x, y);
       },
       "@(#)droite\t1.5  7/15/98 KARVEX"},
      // The trailing blanks before the quote are part of the stamp.
      {"set_xyz",
       [] {
         float x, y, z;
         set_xyz(x, y, z, 1, 2, 3);
       },
       "@(#)point\t1.1 4/28/97 KARVEX  \""},
      {"window_of_point", [&] { window_of_point(a, 1); }, "@(#)fenetre\t1.4  7/15/98 KARVEX"},
      {"read_curve",
       [&] {
         int n, e = 0;
         read_curve(99, pts, n, e);
       },
       "@(#)section\t1.8  11/18/98 KARVEX"},
      {"open_direct_file", [] { open_direct_file(30, "$TMP/x.res", 1, 16); },
       "@(#)openrec\t1.2  7/15/98 KARVEX"},
      // open_record_table stores its own stamp, then open_direct_file stores the other.
      {"open_record_table", [] { open_record_table(31, "9X", 2); },
       "@(#)ctrltab\t1.3  7/15/98 KARVEX"},
  };
  for (const auto& c : cases) {
    store_program_identification("before");
    c.call();
    EXPECT_EQ(program_identification_trimmed(), c.stamp) << c.routine;
  }
  // The other routines leave the identification alone.
  store_program_identification("before");
  sqdist3(a, a);
  std::int32_t code = 0;
  float value = 0;
  open_res_text_name(32, "$TMP/missing.res", code, value);
  EXPECT_EQ(program_identification_trimmed(), "before");
}

}  // namespace
}  // namespace kvx
