// edgematch: selects the end points of machining passes that lie on a border and writes them as
// the four border files bordx1, bordx2, bordy1, bordy2 of the temporary directory.
//
// Pass mode (no $TMP/cmp_bor.tmp): the ends of the difference sections (diff1.res, diff2.res)
// that coincide with pass ends (usi.x3, usi.y3). Contour mode (cmp_bor.tmp present): the pass
// ends near the curves of c1 that run near the start curves c0. No command-line arguments, no
// console input. A normal run ends with exit code 0 and no stop line.
#include <new>
#include <vector>

#include "curves/geometry/point.h"
#include "programs/edgematch/border_files.h"
#include "programs/edgematch/border_input.h"
#include "programs/edgematch/contour_borders.h"
#include "programs/edgematch/pass_borders.h"
#include "progsvc/protocol/error_protocol.h"
#include "progsvc/protocol/open_by_pattern.h"
#include "services/base/exit_handlers.h"
#include "services/base/older_wording.h"
#include "services/base/posix_layer.h"

namespace {

// The main module's version stamp, stored as the program identification.
constexpr char kStamp[] = "@(#)edgematch\t1.9  2/27/96 KARVEX VERSION \"";

using kvx::Point3;
namespace em = kvx::edgematch;

void run_contour_mode(std::vector<Point3>& section) {
  em::CurveSet c0;
  em::CurveSet c1;
  em::read_contour_file(em::kStartCurves, c0, section);
  em::read_contour_file(em::kFirstPassCurves, c1, section);
  const std::vector<em::CurveRange> selected = em::match_contours(c0, c1);
  em::write_contour_borders(c1.points, selected, section);
}

void run_pass_mode(float offset, std::vector<Point3>& section) {
  std::vector<Point3> starts;
  std::vector<Point3> ends;
  for (int family = 0; family < 2; ++family) {
    em::read_pass_ends(em::kFamilyFiles[family].passes, starts, ends, section);
    em::write_pass_borders(starts, ends, family, offset, section);
  }
}

int run() {
  kvx::posix::init_process();
  kvx::set_legacy_texts(true);
  kvx::store_program_identification(kStamp);
  kvx::init_error_protocol(0);

  std::vector<Point3> section;
  section.reserve(em::kSectionCapacity);
  const float offset = em::read_real_parameter(em::kOffsetFile);
  int contour_mode = 0;
  kvx::check_file_exists(em::kContourModeFlag, contour_mode);
  if (contour_mode == 1) {
    run_contour_mode(section);
  } else {
    run_pass_mode(offset, section);
  }

  kvx::end_error_protocol();
  kvx::exit_process(0);
}

}  // namespace

int main() {
  try {
    return run();
  } catch (const std::bad_alloc&) {
    kvx::fatal_no_memory();
  }
}
