/*
 * Runs one program over and over on a rebuilt zone, moving a planned fault or kill one point
 * further each time, and judges each result against the files of a first undisturbed run. The plan
 * goes to the program through environment variables, and the log it leaves tells which call was
 * hit; a run without a log ends the search. Broken rules are gathered as text in a report rather
 * than failing at once, so one pass shows them all, and expect_clean turns them into test
 * failures.
 */
#include "testkit/fault_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <map>
#include <system_error>

#include "testkit/file_bytes.h"
#include "testkit/program_run.h"

namespace kvx::testkit {

namespace fs = std::filesystem;

namespace {

using Files = std::map<std::string, std::string>;  // name -> bytes

// Takes only regular files directly in the directory; a directory that cannot be read gives an
// empty map.
Files snapshot(const fs::path& dir) {
  Files files;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    if (e.is_regular_file()) files[e.path().filename().string()] = read_file(e.path());
  }
  return files;
}

void fresh_zone(const FaultSubject& s, const fs::path& zone) {
  std::error_code ec;
  fs::remove_all(zone, ec);
  fs::create_directories(zone);
  s.make_zone(zone);
  // Written after make_zone, so the placeholder wins over anything it put under the same name. A
  // run that leaves the placeholder in place then fails the byte comparison.
  for (const std::string& name : s.replaced_outputs) write_file(zone / name, "stale output\n");
}

ProgramRun run_in(const FaultSubject& s, const fs::path& zone,
                  const std::vector<std::pair<std::string, std::string>>& plan) {
  ProgramCall call;
  call.program = s.program;
  call.input = s.input;
  call.directory = zone.string();
  if (s.work_zone) {
    // Only the zone, as the host gives it, and the sanitizers' own settings.
    std::vector<std::string> env{"KVXTMPDIR=" + zone.string()};
    for (const std::string& name : s.zone_variables) env.push_back(name + "=" + zone.string());
    env.insert(env.end(), s.settings.begin(), s.settings.end());
    for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
      if (const char* v = std::getenv(keep)) env.push_back(std::string(keep) + "=" + v);
    }
    for (const auto& [k, v] : plan) env.push_back(k + "=" + v);
    call.environment = env;
  } else {
    call.environment = environment_with(plan);
  }
  return run_program(call);
}

// A work-zone run needs both exit code 0 and no erreur.tmp, so a crash that had no time to write
// the file does not count as success. For a scan program the success text must be on standard
// output.
bool reports_success(const FaultSubject& s, const fs::path& zone, const ProgramRun& r) {
  if (s.work_zone) return r.code == 0 && !fs::exists(zone / "erreur.tmp");
  return r.code == 0 && r.out.find(s.success_text) != std::string::npos;
}

// The seam's log line "<call> <n> <file>", or nothing when the run passed no point.
std::optional<std::pair<std::string, std::string>> fired(const fs::path& log) {
  if (!fs::exists(log)) return std::nullopt;
  const std::string line = read_file(log);
  // "write 3 /z/x.bin" gives "write" and "/z/x.bin". Only the first two spaces separate fields, so
  // a file name may itself contain spaces.
  const std::size_t a = line.find(' ');
  const std::size_t b = line.find(' ', a + 1);
  std::string file = line.substr(b + 1);
  while (!file.empty() && file.back() == '\n') file.pop_back();
  return std::make_pair(line.substr(0, a), file);
}

// The name a message should give for a file: its own name, or for a temporary file beside a
// result ("x.bin.123.0") the result's name.
std::string name_to_find(const std::string& file) {
  // In "x.bin.123.0" the second dot is at index 5 and the rest, "123.0", is only digits and dots,
  // so the name is cut to "x.bin". "a.b.c" keeps its full name because "c" is not a digit, and
  // "x.123" because it has no second dot.
  std::string base = fs::path(file).filename().string();
  const std::size_t dot = base.find('.');
  if (dot != std::string::npos) {
    const std::size_t second = base.find('.', dot + 1);
    if (second != std::string::npos) {
      const std::string rest = base.substr(second + 1);
      if (!rest.empty() && rest.find_first_not_of("0123456789.") == std::string::npos) {
        base.resize(second);
      }
    }
  }
  return base;
}

struct Clean {
  Files inputs;   // inputs a clean run leaves as they were
  Files outputs;  // what a clean run writes
};

// Sets the standard for all later runs. A failure here is noted but does not stop the loop.
Clean clean_run(const FaultSubject& s, const fs::path& zone, LoopReport& report) {
  fresh_zone(s, zone);
  const Files before = snapshot(zone);
  const ProgramRun r = run_in(s, zone, {});
  if (!reports_success(s, zone, r)) {
    report.problems.push_back("the clean run fails: code " + std::to_string(r.code) + "\n" + r.out +
                              r.err);
  }
  Clean c;
  const Files after = snapshot(zone);
  for (const auto& [name, bytes] : before) {
    // These files hold only the placeholder before the run, so they are not inputs to protect.
    if (std::find(s.replaced_outputs.begin(), s.replaced_outputs.end(), name) !=
        s.replaced_outputs.end())
      continue;
    auto it = after.find(name);
    // An input that the clean run itself changes or deletes is left out, since a later run may
    // rightly do the same.
    if (it != after.end() && it->second == bytes) c.inputs[name] = bytes;
  }
  for (const std::string& name : s.outputs) {
    auto it = after.find(name);
    if (it == after.end()) {
      report.problems.push_back("the clean run writes no " + name);
    } else {
      c.outputs[name] = it->second;
    }
  }
  return c;
}

void check_inputs(const Clean& c, const fs::path& zone, const std::string& where,
                  LoopReport& report) {
  for (const auto& [name, bytes] : c.inputs) {
    // The existence test is needed because read_file gives an empty string for a missing file: a
    // deleted empty input would otherwise compare equal.
    if (!fs::exists(zone / name) || read_file(zone / name) != bytes) {
      report.problems.push_back(where + ": input " + name + " damaged");
    }
  }
}

// Every output present with the bytes of the clean run; the first that is not, or nothing.
std::optional<std::string> stale_output(const Clean& c, const fs::path& zone) {
  for (const auto& [name, bytes] : c.outputs) {
    if (!fs::exists(zone / name)) return name + " missing";
    if (read_file(zone / name) != bytes) return name + " not as a clean run writes it";
  }
  return std::nullopt;
}

}  // namespace

LoopReport run_fault_loop(const FaultSubject& s, const fs::path& scratch,
                          const std::string& fault_errno) {
  LoopReport report;
  const fs::path zone = scratch / "zone";
  const fs::path log = scratch / "fault.log";
  const Clean c = clean_run(s, zone, report);
  for (int n = 1;; ++n) {
    if (n > s.limit) {
      report.problems.push_back("more than " + std::to_string(s.limit) + " fault points");
      break;
    }
    fresh_zone(s, zone);
    std::error_code ec;
    // A log left from the previous point would look like a hit, and the loop would run on to its
    // limit instead of stopping after the last call.
    fs::remove(log, ec);
    const ProgramRun r = run_in(s, zone,
                                {{"KVX_FAULT_AT", std::to_string(n)},
                                 {"KVX_FAULT_ERRNO", fault_errno},
                                 {"KVX_FAULT_LOG", log.string()}});
    const auto hit = fired(log);
    // The run finished with fewer than n file calls, so every point has been tried and
    // report.points stays at n - 1.
    if (!hit) break;
    report.points = n;
    const std::string where =
        fault_errno + " at call " + std::to_string(n) + " (" + hit->first + " " + hit->second + ")";
    if (!r.ended) report.problems.push_back(where + ": the run does not end");
    // A run may survive the failed call, by a retry for instance, but only if its outputs are
    // still complete.
    if (reports_success(s, zone, r)) {
      if (auto bad = stale_output(c, zone)) {
        report.problems.push_back(where + ": success reported with " + *bad);
      }
    } else if (s.work_zone && hit->first == "unlink" && name_to_find(hit->second) == "erreur.tmp") {
      // The normal end could not delete erreur.tmp: the host sees a failed run by the file
      // itself, and every output is already complete.
      if (auto bad = stale_output(c, zone)) {
        report.problems.push_back(where + ": erreur.tmp left with " + *bad);
      }
    } else {
      // The file name may turn up in any of the places a user or the host would look: standard
      // output, standard error or erreur.tmp.
      const std::string message =
          r.out + r.err + (s.work_zone ? read_file(zone / "erreur.tmp") : std::string());
      const std::string name = name_to_find(hit->second);
      // A logged name that begins with "fd" is not demanded of the message.
      if (!name.starts_with("fd") && message.find(name) == std::string::npos) {
        report.problems.push_back(where + ": the failure does not name " + name + ":\n" + r.out +
                                  r.err);
      }
    }
    check_inputs(c, zone, where, report);
  }
  return report;
}

LoopReport run_kill_loop(const FaultSubject& s, const fs::path& scratch) {
  LoopReport report;
  const fs::path zone = scratch / "zone";
  const fs::path log = scratch / "fault.log";
  const Clean c = clean_run(s, zone, report);
  const fs::path prepared = scratch / "prepared";
  // An untouched copy of the prepared zone, made once, from which inputs are restored before each
  // rerun.
  if (!s.prepared_again_after_kill.empty()) fresh_zone(s, prepared);
  for (int k = 1;; ++k) {
    if (k > s.limit) {
      report.problems.push_back("more than " + std::to_string(s.limit) + " kill points");
      break;
    }
    fresh_zone(s, zone);
    std::error_code ec;
    fs::remove(log, ec);
    const ProgramRun r = run_in(
        s, zone, {{"KVX_KILL_AT_WRITE", std::to_string(k)}, {"KVX_FAULT_LOG", log.string()}});
    const auto hit = fired(log);
    if (!hit) break;
    report.points = k;
    const std::string where = "kill at write " + std::to_string(k) + " (" + hit->second + ")";
    // The loop takes code -1 as the sign that the kill took effect; another code means the run
    // ended by itself although the log shows a hit.
    if (r.code != -1) report.problems.push_back(where + ": the run was not killed");
    if (s.work_zone && !fs::exists(zone / "erreur.tmp")) {
      // Killed after the normal end of the protocol, the run leaves what a finished run leaves.
      if (auto bad = stale_output(c, zone)) {
        report.problems.push_back(where + ": no erreur.tmp for the host, and " + *bad);
      }
    }
    // Must come before the host's clean-up below, which rewrites some inputs and would hide damage
    // to them.
    check_inputs(c, zone, where, report);
    // Plays the host's part between the two runs. A leftover erreur.tmp would make reports_success
    // reject the rerun even if it went well.
    fs::remove(zone / "erreur.tmp", ec);
    for (const std::string& name : s.cleared_after_kill) fs::remove(zone / name, ec);
    for (const std::string& name : s.prepared_again_after_kill) {
      write_file(zone / name, read_file(prepared / name));
    }
    // Runs with an empty plan and on the same zone, not a fresh one, so that whatever the killed
    // run left half-done is what the rerun meets.
    const ProgramRun again = run_in(s, zone, {});
    if (!reports_success(s, zone, again)) {
      report.problems.push_back(where + ": the rerun fails: " + again.out + again.err);
    } else if (auto bad = stale_output(c, zone)) {
      report.problems.push_back(where + ": the rerun leaves " + *bad);
    }
  }
  return report;
}

std::optional<ProgramRun> run_failing_call(const FaultSubject& s, const fs::path& scratch,
                                           const std::string& call, const std::string& file) {
  const fs::path zone = scratch / "zone";
  const fs::path log = scratch / "fault.log";
  for (int n = 1; n <= s.limit; ++n) {
    fresh_zone(s, zone);
    std::error_code ec;
    fs::remove(log, ec);
    const ProgramRun r = run_in(s, zone,
                                {{"KVX_FAULT_AT", std::to_string(n)},
                                 {"KVX_FAULT_ERRNO", "EIO"},
                                 {"KVX_FAULT_LOG", log.string()}});
    const auto hit = fired(log);
    if (!hit) break;
    // Returning here, before the next fresh_zone, is what leaves the zone as the failed run ended
    // it. The logged name is reduced first, so "x.bin.123.0" matches a search for "x.bin".
    if (hit->first == call && name_to_find(hit->second) == file) return r;
  }
  return std::nullopt;
}

void expect_clean(const std::string& what, const LoopReport& report) {
  std::cout << what << ": " << report.points << " points tried\n";
  // With no point tried there would be no problems either, and the test would pass without having
  // checked anything.
  EXPECT_GT(report.points, 0) << what;
  for (const std::string& p : report.problems) ADD_FAILURE() << what << ": " << p;
}

}  // namespace kvx::testkit
