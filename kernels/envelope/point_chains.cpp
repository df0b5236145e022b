// Reading point chains from curve files.
#include "kernels/envelope/point_chains.h"

#include <array>
#include <cstdint>

#include "progsvc/numio/numeric_io.h"
#include "progsvc/protocol/open_by_pattern.h"
#include "progsvc/zone/zone_rotation.h"
#include "services/frames/frames.h"
#include "services/names/name_resolver.h"

namespace kvx::envelope {

// Loads a curve file into pen-down runs held in memory. read_toolpath_file resolves the name,
// opens and rewinds the unit, then leaves the records to read_toolpath_unit, which starts wherever
// the unit stands. The resolved name arrives in a fixed-length field, so its trailing blanks are
// cut; an all-blank field gives an empty string.
std::string expanded_name(std::string_view pattern) {
  std::array<char, kExpandedNameLength> field;
  int status = 0;
  resolve_name_f(pattern, field, status);
  std::string_view text(field.data(), field.size());
  const std::size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string() : std::string(text.substr(0, end + 1));
}

ToolpathChains read_toolpath_unit(int unit, PointFrame frame) {
  ToolpathChains chains;
  float header_real = 0.0f;
  std::int32_t header_int = 0;
  if (numio::read_record(unit, {header_real, header_int}, numio::Check::content) != numio::kIoOk) {
    return chains;
  }
  for (;;) {
    Point3 p;
    if (numio::read_record(unit, {p.x, p.y, p.z}, numio::Check::content) != numio::kIoOk) break;
    // Tested on the raw x, before a frame move could change it. The lifting point is not stored,
    // and repeated lifts add no empty chain.
    if (p.x > kPenLiftX) {
      chains.end_chain();
      continue;
    }
    if (frame == PointFrame::to_calcul) {
      frame_point(p.x, p.y, p.z, p.x, p.y, p.z, kFrameMachine);
    } else if (frame == PointFrame::from_calcul) {
      frame_point_inv(p.x, p.y, p.z, p.x, p.y, p.z, kFrameMachine);
    }
    chains.add_point(p);
  }
  // Closes a run that the file ends without a lift: three points, a lift and two points give
  // starts 0, 3, 5, so two chains.
  chains.end_chain();
  return chains;
}

ToolpathChains read_toolpath_file(int unit, std::string_view pattern, PointFrame frame) {
  const std::string name = expanded_name(pattern);
  numio::open(unit, {name, numio::FileStatus::unknown, numio::Access::sequential,
                     numio::Form::unformatted});
  numio::rewind(unit, numio::Check::status);
  ToolpathChains chains = read_toolpath_unit(unit, frame);
  numio::close(unit, numio::Disposition::keep, numio::Check::status);
  return chains;
}

}  // namespace kvx::envelope
