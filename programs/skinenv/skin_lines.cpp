// skinenv's bands and line work on the envelope line loop.
#include "programs/skinenv/skin_lines.h"

#include <memory>

namespace kvx::skinenv {

namespace env = envelope;

namespace {

// One worker's line state: the sweep lists, the sphere candidates and the crossing list.
class SkinLineWorker final : public env::LineWorker {
 public:
  // Connects the band and line functions to the shared line loop: run_skin_lines supplies
  // callbacks that load the cloud, open a band and make workers for it. A worker's cut fills its
  // own sweep and write turns that sweep into a profile, so cut(t) must come before write(t) for
  // the same t. Workers keep references, so set-up, band, limit and options must outlive them.
  SkinLineWorker(const SkinSetup& setup, const SkinBand& band, const SkinLimit& limit,
                 const SkinLoopOptions& options)
      : setup_(setup), band_(band), limit_(limit), options_(options) {}
  void cut(float t) override {
    cut_line(setup_, band_, limit_, t, work_, options_.cuts, options_.limit);
  }
  env::ProfileLine write(float t) override {
    return write_line(setup_, t, range_start(setup_.par), range_end(setup_.par), work_.sweep);
  }

 private:
  const SkinSetup& setup_;
  const SkinBand& band_;
  const SkinLimit& limit_;
  const SkinLoopOptions& options_;
  SkinLineWork work_;
};

}  // namespace

void run_skin_lines(const SkinSetup& setup, const std::function<void(env::ToolpathChains&)>& load,
                    const SkinLimit& limit, const SkinLoopOptions& options,
                    const env::LineSink& sink) {
  const SkinParameters& par = setup.par;
  // Empty until prepare runs, so no band may be opened before that. The callbacks hold it by
  // reference and must not be used after this function returns.
  env::ToolpathChains cloud;
  env::BandedRun<SkinBand> run;
  run.prepare = [&] { load(cloud); };
  run.open = [&](float t, float start, float end) {
    return open_band(setup, cloud, t, start, end, options.moves);
  };
  run.worker = [&](const SkinBand& band) {
    return std::make_unique<SkinLineWorker>(setup, band, limit, options);
  };
  const env::LineRange range{first_line(par), last_line(par), par.p, range_start(par),
                             range_end(par)};
  env::run_banded_lines(range, env::thread_count(options.threads), run, sink);
}

}  // namespace kvx::skinenv
