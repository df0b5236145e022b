// Reading skinenv.par and deriving the run set-up.
#include "programs/skinenv/skin_job.h"

#include <cmath>
#include <string>

#include "kernels/envelope/point_chains.h"
#include "progsvc/numio/numeric_io.h"
#include "progsvc/numio/text_records.h"

namespace kvx::skinenv {

// Reads the parameter lines in file order, then derives the set-up that the rest of the run works
// from. Each value has its own read, so each starts on a new record, and the first failure returns
// with the later fields untouched. sens is not among the values read: the caller sets it before
// make_skin_setup.
int read_skin_lines(int unit, SkinParameters& v, numio::Check check) {
  for (float* item : {&v.xmin, &v.ymin, &v.xmax, &v.ymax, &v.p}) {
    if (const int rc = numio::read_list(unit, {*item}, check); rc != numio::kIoOk) return rc;
  }
  // Line 6: one record, whatever it holds.
  if (const int rc = numio::read_list(unit, {}, check); rc != numio::kIoOk) return rc;
  for (float* item : {&v.z, &v.r}) {
    if (const int rc = numio::read_list(unit, {*item}, check); rc != numio::kIoOk) return rc;
  }
  return numio::kIoOk;
}

SkinParameters read_skin_parameters(std::string_view pattern) {
  const std::string name = envelope::expanded_name(pattern);
  numio::open(kParameterUnit,
              {name, numio::FileStatus::old, numio::Access::sequential, numio::Form::formatted});
  SkinParameters v;
  read_skin_lines(kParameterUnit, v, numio::Check::stop);
  return v;
}

SkinSetup make_skin_setup(const SkinParameters& read) {
  SkinSetup s;
  s.par = read;
  // Pass the values as read: a set-up's own par would be enlarged twice. With xmax 50 and p 0.5
  // this gives 50.25, short of a further line at 50.5.
  s.par.xmax = read.xmax + read.p / 2.0f;
  s.par.ymax = read.ymax + read.p / 2.0f;
  s.tool = envelope::derive_skin_tool(read.r);
  s.band_width = envelope::band_width(read.p);
  s.direction = read.sens != 0 ? 1 : 0;
  return s;
}

float first_line(const SkinParameters& par) { return par.sens == 0 ? par.xmin : par.ymin; }
float last_line(const SkinParameters& par) { return par.sens == 0 ? par.xmax : par.ymax; }
float range_start(const SkinParameters& par) { return par.sens == 0 ? par.ymin : par.xmin; }
float range_end(const SkinParameters& par) { return par.sens == 0 ? par.ymax : par.xmax; }

int progress_line_count(const SkinParameters& par) {
  const float extent = par.sens == 0 ? par.xmax - par.xmin : par.ymax - par.ymin;
  // From 0 to 50.25 with p 0.5, the quotient 100.5 is cut to 100; a window narrower than one step
  // still counts as 1.
  const int n = envelope::fortran_int(std::fabs(extent / par.p));
  return n < 1 ? 1 : n;
}

}  // namespace kvx::skinenv
