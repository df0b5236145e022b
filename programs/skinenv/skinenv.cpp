// skinenv: offset surface profiles of a scanned point cloud, written to brut.usi in the current
// directory. Every point chain of total.bin is swept by a ball of radius r + 0.02; the lower
// envelope of the balls along parallel section lines gives the profiles, held at the limit
// height z outside the limit contour $TMP/limit.bin.
//
// Inputs: skinenv.par (layout in skin_job.h), sens.x (presence only) and total.bin in the
// current directory; $TMP/limit.bin. total.bin and limit.bin are created empty when missing. The
// scratch files tec.tmp, bil.tmp and cer.tmp are created in $TMP and left there. No
// command-line arguments, no console input; the parameters are echoed and the progress bar runs
// on the console. A normal run ends with exit code 0 and no stop line; a fatal stop leaves
// erreur.tmp and the lines written so far. The lines of a band are computed on the machine's
// cores (KVX_THREADS limits them) and written in line order: the same bytes at any count.
#include <cmath>
#include <cstdint>
#include <string>

#include "kernels/envelope/limit_clip.h"
#include "kernels/envelope/point_chains.h"
#include "kernels/envelope/profile_file.h"
#include "programs/skinenv/skin_job.h"
#include "programs/skinenv/skin_lines.h"
#include "progsvc/numio/numeric_io.h"
#include "progsvc/numio/text_records.h"
#include "progsvc/protocol/error_protocol.h"
#include "progsvc/protocol/open_by_pattern.h"
#include "services/base/exit_handlers.h"
#include "services/base/older_wording.h"
#include "services/base/posix_layer.h"
#include "services/base/progress_bar.h"
#include "services/names/delete_by_pattern.h"

namespace {

// The main module's version stamp, stored as the program identification.
constexpr char kStamp[] = "@(#)skinenv\t1.5  3/1/99 KARVEX VERSION \"";
constexpr std::size_t kIdentificationField = 80;

namespace sk = kvx::skinenv;
namespace env = kvx::envelope;

struct ScratchFile {
  int unit;
  const char* name;
  int recl;
};
constexpr ScratchFile kTecFile{13, "$TMP/tec.tmp", 48};
constexpr ScratchFile kBilFile{14, "$TMP/bil.tmp", 20};
constexpr ScratchFile kCerFile{15, "$TMP/cer.tmp", 20};

void open_scratch(const ScratchFile& f) {
  kvx::numio::open(f.unit, {env::expanded_name(f.name), kvx::numio::FileStatus::unknown,
                            kvx::numio::Access::direct, kvx::numio::Form::unformatted, f.recl});
}

// A section step that cannot advance the line coordinate would never end the line loop.
void refuse_bad_step(const sk::SkinParameters& par) {
  const float p = par.p;
  if (!(p > 0.0f) || !std::isfinite(p)) kvx::fatal_error(100, "p <= 0");
  const float t0 = std::fabs(sk::first_line(par));
  const float t1 = std::fabs(sk::last_line(par));
  const float t = std::isnan(t0) || std::isnan(t1) ? t0 + t1 : (t0 > t1 ? t0 : t1);
  if (!(t + p > t)) kvx::fatal_error(100, "p too small");
}

// The contour of $TMP/limit.bin, read once (the file stays open for the run).
env::LimitContour read_limit() {
  const std::string name = env::expanded_name(sk::kLimitFile);
  // An open that fails is the run-time error naming the file, never a run without its limit.
  kvx::numio::open(sk::kLimitUnit, {name, kvx::numio::FileStatus::unknown,
                                    kvx::numio::Access::sequential, kvx::numio::Form::unformatted});
  env::LimitContour contour = env::read_limit_unit(sk::kLimitUnit);
  kvx::numio::rewind(sk::kLimitUnit, kvx::numio::Check::status);
  return contour;
}

}  // namespace

int main() {
  kvx::posix::init_process();
  kvx::set_legacy_texts(true);
  std::string field(kStamp);
  field.resize(kIdentificationField, ' ');
  kvx::numio::console_list({field});
  kvx::store_program_identification(kStamp);
  kvx::init_error_protocol(0);

  sk::SkinParameters read = sk::read_skin_parameters(sk::kParameterFile);
  const float xmax = read.xmax + read.p / 2.0f;
  const float ymax = read.ymax + read.p / 2.0f;
  kvx::numio::console_list({"r= ", read.r});
  kvx::numio::console_list({"xmini,xmaxi,ymini,ymaxi", read.xmin, xmax, read.ymin, ymax});
  kvx::numio::console_list({"z=", read.z});
  kvx::numio::console_list({"p=", read.p});
  int found = 0;
  kvx::check_file_exists(sk::kDirectionFlagFile, found);
  read.sens = found == 1 ? 0 : 1;
  kvx::numio::console_list({"sens", read.sens});
  kvx::numio::close(sk::kParameterUnit);

  const sk::SkinSetup setup = sk::make_skin_setup(read);
  const sk::SkinParameters& par = setup.par;
  int status = 0;
  kvx::kfbdel(sk::kProfileFile, status);
  refuse_bad_step(par);
  env::create_profile_file(sk::kProfileUnit, env::expanded_name(sk::kProfileFile),
                           setup.tool.header_radius, par.sens);
  const int total = sk::progress_line_count(par);
  int done = 0;
  kvx::progress_bar(total, 0);
  open_scratch(kTecFile);
  open_scratch(kBilFile);
  const sk::SkinLimit limit = sk::index_skin_limit(setup, read_limit());
  open_scratch(kCerFile);

  const env::LineSink sink{
      [&]() { kvx::progress_bar(total, ++done); },
      [](const env::ProfileLine& line) { env::write_profile_records(sk::kProfileUnit, line); }};
  sk::run_skin_lines(
      setup,
      [](env::ToolpathChains& cloud) {
        cloud = env::read_toolpath_file(sk::kCloudUnit, sk::kCloudFile, env::PointFrame::none);
      },
      limit, sk::SkinLoopOptions{}, sink);

  kvx::numio::close(sk::kProfileUnit);
  kvx::end_error_protocol();
  kvx::exit_process(0);
}
