// Frame files, view files and axis-system files: the same input read by each reader, and loaded
// as a frame of the table, which is then brought up to date and used.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "services/frames/frames.h"
#include "services/frames/zone_file_kinds.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kvx::fuzz::start();
  const std::string file = kvx::fuzz::write_input("frame.mul", kvx::fuzz::as_text(data, size));
  try {
    kvx::FrameRecord record;
    kvx::read_frame_file4(file, record);
    kvx::read_frame_file3(file, record);
    kvx::ViewRecord view;
    kvx::read_view(file, view);
    kvx::AxisSystemRecord axes;
    kvx::read_axis_system(file, axes);
    if (kvx::define_frame(4, file) == kvx::KF_OK) {
      kvx::define_frame_scaled(5, 2.5, file);
      kvx::Vec3 p{1, 2, 3};
      kvx::frame_to_calcul(4, p);
      kvx::frame_from_calcul(5, p);
    }
  } catch (const kvx::fuzz::Stopped&) {
  }
  kvx::fuzz::reset_process_state();
  return 0;
}
