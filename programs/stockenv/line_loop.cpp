// stockenv's bands and line work on the envelope line loop.
#include "programs/stockenv/line_loop.h"

#include <memory>

namespace kvx::stockenv {

namespace env = envelope;

namespace {

// One worker's line state: the sweep lists, the rebuild grid and the candidate buffers.
class StockLineWorker final : public env::LineWorker {
 public:
  // The setup and the band are held by reference, so both must outlive the worker. cut() fills
  // work_ and write() builds the profile from what it finds there, so on one worker write(t) must
  // follow cut(t) before another line is cut.
  StockLineWorker(const RunSetup& setup, const Band& band, CutMethod method)
      : setup_(setup), band_(band), method_(method) {}
  void cut(float t) override {
    cut_line(setup_, band_, t, range_start(setup_.par), range_end(setup_.par), work_, method_);
  }
  env::ProfileLine write(float t) override {
    return write_line(setup_, t, range_start(setup_.par), range_end(setup_.par), work_);
  }

 private:
  const RunSetup& setup_;
  const Band& band_;
  CutMethod method_;
  LineWork work_;
};

}  // namespace

void run_line_loop(const RunSetup& setup, const std::function<void(ToolpathChains (&)[2])>& load,
                   const LoopOptions& options, const LineSink& sink) {
  const StockParameters& par = setup.par;
  const int threads = setup.debug ? 1 : thread_count(options.threads);
  ToolpathChains paths[2];
  MoveIndex moves;
  // Stays null for literal cuts, and open_band then replays the whole toolpath for the band. For
  // indexed cuts prepare sets it after load, because the index holds point numbers of the loaded
  // chains. The lambdas capture these locals by reference, so they must live until
  // run_banded_lines returns.
  const MoveIndex* index = nullptr;
  env::BandedRun<Band> run;
  run.prepare = [&] {
    load(paths);
    if (options.method == CutMethod::indexed) {
      moves = index_moves(setup, paths);
      index = &moves;
    }
  };
  run.open = [&](float t, float start, float end) {
    return open_band(setup, paths, t, start, end, index);
  };
  run.worker = [&](const Band& band) {
    return std::make_unique<StockLineWorker>(setup, band, options.method);
  };
  const env::LineRange range{first_line(par), last_line(par), par.p, range_start(par),
                             range_end(par)};
  env::run_banded_lines(range, threads, run, sink);
}

}  // namespace kvx::stockenv
