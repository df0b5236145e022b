// stockenv: the stock a toolpath leaves behind, as height profiles along parallel section lines,
// written to $TMP/brut.usi.
//
// Inputs: $TMP/volume.tmp (run parameters), the toolpath files $TMP/1.bin and $TMP/2.bin, the
// current tool's parameters $TMP/outil.par (parameter 2 names the tool view outil<n>.mul, frame
// CALCUL), the machine axis system transfo.dat (frame MACHINE), both scaled by the model scale;
// $KVXZONE/dbug.tmp turns the debug trace on. The scratch files tec.tmp, bil.tmp and cer.tmp are
// created in $TMP and left there. No command-line arguments, no console input; the progress bar
// runs on the console. A normal run ends with exit code 0 and no stop line; a fatal stop leaves
// erreur.tmp and the lines written so far.
#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include "kernels/envelope/profile_file.h"
#include "programs/stockenv/line_loop.h"
#include "programs/stockenv/stock_bands.h"
#include "programs/stockenv/stock_job.h"
#include "progsvc/numio/numeric_io.h"
#include "progsvc/protocol/error_protocol.h"
#include "progsvc/protocol/open_by_pattern.h"
#include "progsvc/texts/text_fields.h"
#include "progsvc/zone/length_unit.h"
#include "progsvc/zone/tool_params.h"
#include "services/base/exit_handlers.h"
#include "services/base/posix_layer.h"
#include "services/base/progress_bar.h"
#include "services/frames/frames.h"
#include "services/frames/frames_by_reference.h"
#include "services/names/delete_by_pattern.h"

namespace {

// The main module's version stamp, stored as the program identification.
constexpr char kStamp[] = "@(#)stockenv\t1.17  11/25/99 KARVEX VERSION \"";

namespace se = kvx::stockenv;

constexpr std::size_t kToolTextField = 80;
// Tool parameter 2 holds the number of the tool view.
constexpr int kToolViewParameter = 2;

struct ScratchFile {
  int unit;
  const char* name;
  int recl;
};
constexpr ScratchFile kScratchFiles[] = {{se::kPatchScratchUnit, "$TMP/tec.tmp", 48},
                                         {se::kSphereScratchUnit, "$TMP/bil.tmp", 20},
                                         {se::kCircleScratchUnit, "$TMP/cer.tmp", 20}};

// Frame 3 (CALCUL) from the tool view of the current tool, frame 2 from the machine axis
// system; both scaled by the model scale. A failed definition is not reported.
void define_frames() {
  std::array<float, kvx::kToolParamCount> values{};
  std::array<std::string, kvx::kToolParamCount> texts;
  for (std::string& t : texts) t.assign(kToolTextField, ' ');
  kvx::read_tmp_params(values, texts);
  std::string view;
  kvx::tool_file_name(kvx::envelope::fortran_int(values[kToolViewParameter - 1]), view, ".mul");
  float scale = 1.0f;
  kvx::get_unit_scale(scale);
  int status = 0;
  int frame = kvx::kFrameCalcul;
  kvx::define_frame_scaled_f(frame, scale, view, status);
  frame = kvx::kFrameMachine;
  kvx::define_frame_scaled_f(frame, scale, "MACHINE", status);
}

// A section step that cannot advance the line coordinate would never end the line loop.
void refuse_bad_step(const se::StockParameters& par) {
  const float p = par.p;
  if (!(p > 0.0f) || !std::isfinite(p)) kvx::fatal_error(100, "p <= 0");
  const float t0 = std::fabs(se::first_line(par));
  const float t1 = std::fabs(se::last_line(par));
  // NaN in either bound gives NaN here, which no step advances.
  const float t = std::isnan(t0) || std::isnan(t1) ? t0 + t1 : (t0 > t1 ? t0 : t1);
  if (!(t + p > t)) kvx::fatal_error(100, "p too small");
}

}  // namespace

int main() {
  kvx::posix::init_process();
  kvx::store_program_identification(kStamp);
  kvx::init_error_protocol(0);

  define_frames();
  int debug = 0;
  kvx::check_file_exists(se::kDebugFlagFile, debug);
  const se::StockParameters par = se::read_volume_file(se::kParameterFile);

  int status = 0;
  kvx::kfbdel(se::kProfileFile, status);
  refuse_bad_step(par);
  const se::RunSetup setup = se::make_setup(par, debug == 1);
  kvx::envelope::create_profile_file(se::kProfileUnit, se::expanded_name(se::kProfileFile),
                                     setup.tool.header_radius, par.sens);
  for (const ScratchFile& f : kScratchFiles) {
    kvx::numio::open(f.unit, {se::expanded_name(f.name), kvx::numio::FileStatus::unknown,
                              kvx::numio::Access::direct, kvx::numio::Form::unformatted, f.recl});
  }

  const int total = se::progress_line_count(par);
  int done = 0;
  kvx::progress_bar(total, 0);
  const se::LineSink sink{[&]() { kvx::progress_bar(total, ++done); },
                          [](const kvx::envelope::ProfileLine& line) {
                            kvx::envelope::write_profile_records(se::kProfileUnit, line);
                          }};
  const auto load = [&](se::ToolpathChains(&paths)[2]) {
    const se::PointFrame frame =
        par.adaptive() ? se::PointFrame::from_calcul : se::PointFrame::to_calcul;
    for (int pass = 0; pass < 2; ++pass) {
      paths[pass] = se::read_toolpath_file(se::kToolpathFiles[pass], frame);
    }
  };
  se::run_line_loop(setup, load, se::LoopOptions{}, sink);

  kvx::numio::close(se::kProfileUnit);
  kvx::end_error_protocol();
  kvx::exit_process(0);
}
