/*
 * Filters the section ends of one family's difference file down to those that lie on a pass end. A
 * loop reads a section, looks up its first point among the starts and its last among the ends, and
 * writes each hit to that side's border unit. The input is opened and the border files are created
 * before the header is read, and all three units are closed after the loop.
 */
#include "programs/edgematch/pass_borders.h"

#include <cmath>

#include "programs/edgematch/border_files.h"
#include "programs/edgematch/border_input.h"
#include "progsvc/numio/numeric_io.h"

namespace kvx::edgematch {

bool find_pass_match(const Point3& p, std::span<const Point3> ends, int& position, int family,
                     float offset) {
  constexpr float t = kPassMatchTolerance;
  const float pk = key_of(p, family);
  const float pc = cross_of(p, family);
  const float low = pk - offset - t;
  const float high = pk + t;
  const float lowest_key = pk - t;
  bool moved = false;
  for (std::size_t i = static_cast<std::size_t>(position); i < ends.size(); ++i) {
    const Point3& e = ends[i];
    const float ek = key_of(e, family);
    // Done before the stop test, so a miss that ends the search still advances the position for
    // the next call.
    if (!moved && ek > low) {
      position = static_cast<int>(i);
      moved = true;
    }
    if (ek > high) return false;
    if (ek >= lowest_key && std::fabs(pc - cross_of(e, family)) < t && std::fabs(p.z - e.z) < t) {
      position = static_cast<int>(i) + 1;
      return true;
    }
  }
  return false;
}

void write_pass_borders(std::span<const Point3> starts, std::span<const Point3> ends, int family,
                        float offset, std::vector<Point3>& section) {
  const FamilyFiles& files = kFamilyFiles[family];
  open_curve_input(kInputUnit, files.difference);
  create_border_files(files);
  read_curve_header(kInputUnit);
  // Two positions, because the first and last points sweep two separate sequences.
  int start_position = 0;
  int end_position = 0;
  bool end_of_file = false;
  while (!end_of_file) {
    read_section(section, end_of_file);
    // An empty section ends the loop even without end_of_file; a filled one read together with
    // end_of_file is still matched.
    if (section.empty()) break;
    if (find_pass_match(section.front(), starts, start_position, family, offset)) {
      write_border_point(kStartBorderUnit, section.front());
    }
    if (find_pass_match(section.back(), ends, end_position, family, offset)) {
      write_border_point(kEndBorderUnit, section.back());
    }
  }
  numio::close(kInputUnit);
  numio::close(kStartBorderUnit);
  numio::close(kEndBorderUnit);
}

}  // namespace kvx::edgematch
