// Reading the run parameters and the toolpath files.
#include "programs/stockenv/stock_job.h"

#include <array>

#include "progsvc/numio/numeric_io.h"
#include "progsvc/numio/text_records.h"
#include "progsvc/protocol/open_by_pattern.h"
#include "progsvc/zone/zone_rotation.h"
#include "services/frames/frames.h"
#include "services/names/name_resolver.h"

namespace kvx::stockenv {

// Loads a run's inputs: parameters by list-directed reads in the file's line order, which must not
// change, and toolpath points through the shared envelope reader.
StockParameters read_volume_file(std::string_view pattern) {
  const std::string name = expanded_name(pattern);
  numio::open(kParameterUnit,
              {name, numio::FileStatus::old, numio::Access::sequential, numio::Form::formatted});
  StockParameters v;
  numio::read_list(kParameterUnit, {v.R1, v.R2, v.allowance});
  numio::read_list(kParameterUnit, {v.p});
  numio::read_list(kParameterUnit, {v.xmin, v.xmax, v.ymin, v.ymax});
  numio::read_list(kParameterUnit, {v.H});
  numio::read_list(kParameterUnit, {v.mode});
  // Only end of file is tolerated: five lines give sens 0, while an unreadable sixth still ends
  // the run.
  if (numio::read_list(kParameterUnit, {v.sens}, numio::Check::eof) == numio::kIoEof) v.sens = 0;
  numio::close(kParameterUnit);
  return v;
}

// Points are transformed while being read, so the MACHINE frame must be defined first; both passes
// use one unit, hence one after the other.
ToolpathChains read_toolpath_file(std::string_view pattern, PointFrame frame) {
  return envelope::read_toolpath_file(kToolpathUnit, pattern, frame);
}

}  // namespace kvx::stockenv
