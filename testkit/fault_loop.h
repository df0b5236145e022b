// The I/O fault loop and the kill loop: a calculator runs on a sample zone again and again, the
// file-call seam of the POSIX layer failing its N-th file call (N = 1, 2, 3, ...) or killing it
// at its k-th write, until a run passes no such point. Every run is checked against a clean
// run of the same zone:
//   fault run: a run that reports success (no erreur.tmp for a work-zone program, exit 0 and
//     its success line for a scan program) has every output byte for byte as the clean run;
//     a run that reports failure names the file whose call failed (a work-zone program whose
//     normal end cannot delete erreur.tmp reports by the file left itself, its outputs
//     complete); no input is damaged.
//   kill run: a work-zone program leaves erreur.tmp for the host (or, killed after the normal
//     end of its protocol, every output complete); no input is damaged; after erreur.tmp is
//     removed, a rerun in the same zone reports success with the clean outputs (so a cache is
//     never left half-built and accepted).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "testkit/program_run.h"

namespace kvx::testkit {

struct FaultSubject {
  std::string program;                                          // the executable
  std::function<void(const std::filesystem::path&)> make_zone;  // writes the inputs
  std::vector<std::string> outputs;  // the files a run writes into the zone
  // Outputs that every zone holds already, as an earlier run would have left them (the bytes
  // "stale output\n"): a run that reports success must have replaced them.
  std::vector<std::string> replaced_outputs;
  std::optional<std::string> input;  // console replies
  // Every run has the zone as its current directory.
  // Work-zone program: the zone is KVXTMPDIR, success is the absence of erreur.tmp.
  // Otherwise a scan program: success is exit 0 and success_text.
  bool work_zone = false;
  // A work-zone run sees KVXTMPDIR naming the zone, each variable named here naming it too
  // (KVXZONE, a search path such as CFGPATH), and these settings ("KVXUNITS=mm").
  std::vector<std::string> zone_variables;
  std::vector<std::string> settings;
  // Files the host removes with erreur.tmp before the rerun after a kill. A run killed while it
  // held the zone lock leaves zone.lck, which holds the rerun 10 seconds until it is taken as
  // stale (a wait the lock module's own tests cover); listing it spares the loop that wait.
  std::vector<std::string> cleared_after_kill;
  // Inputs that the run also rewrites for its own later steps (restloop's residu.tmp, which each
  // pass rewrites for the next and for a restart from it): a rerun of the whole job starts from
  // them as the host prepared them, so the host writes them again before it.
  std::vector<std::string> prepared_again_after_kill;
  std::string success_text;
  int limit = 5000;  // the most points tried (a loop that reaches it is a failure)
};

struct LoopReport {
  int points = 0;                     // fault or kill points tried
  std::vector<std::string> problems;  // one line per run that broke a rule
};

// `fault_errno` is "EIO" or "ENOSPC". `scratch` is a directory the loop owns for its zones.
LoopReport run_fault_loop(const FaultSubject& subject, const std::filesystem::path& scratch,
                          const std::string& fault_errno);
LoopReport run_kill_loop(const FaultSubject& subject, const std::filesystem::path& scratch);

// Prints how many points `what` tried and fails the test on none tried or on any problem.
void expect_clean(const std::string& what, const LoopReport& report);

// One point of the fault loop: the subject runs on a fresh zone (scratch/zone) with its N-th
// file call failed with EIO, N = 1, 2, ..., until the call failed is `call` ("open", "read",
// "write", ...) on the file whose name is `file` (or on a temporary file beside it, named `file`
// and a suffix of digits and dots). Returns that run (its zone left as it ended),
// or nothing when no such call comes.
std::optional<ProgramRun> run_failing_call(const FaultSubject& subject,
                                           const std::filesystem::path& scratch,
                                           const std::string& call, const std::string& file);

}  // namespace kvx::testkit
