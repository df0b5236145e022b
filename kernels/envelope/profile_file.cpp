// Writing the profile file.
#include "kernels/envelope/profile_file.h"

#include "progsvc/numio/numeric_io.h"

namespace kvx::envelope {

// Writes the profile as unformatted records: the header once at creation, then the records of each
// line on the same unit, which stays open between calls.
void write_profile_header(int unit, float radius, std::int32_t sens) {
  numio::write_record(unit, {radius, sens});
}

void create_profile_file(int unit, std::string_view name, float radius, std::int32_t sens) {
  numio::open(unit, {name, numio::FileStatus::new_file, numio::Access::sequential,
                     numio::Form::unformatted});
  write_profile_header(unit, radius, sens);
}

void write_profile_records(int unit, const ProfileLine& line) {
  if (!line.written) return;
  numio::write_record(unit, {line.t});
  for (std::size_t k = 0; k < line.points.size(); ++k) {
    numio::write_record(unit, {line.points.s[k], line.points.h[k]});
  }
  // Closes the line even when it has no points; two points give records of 4, 8, 8 and 12 bytes.
  numio::write_record(unit, {kLineEndReal, kLineEndReal, kLineEndInteger});
}

}  // namespace kvx::envelope
