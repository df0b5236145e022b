// The overflow stops of the envelope run.
#include "kernels/envelope/overflow_stops.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "kernels/envelope/envelope_test_support.h"
#include "progsvc/numio/text_records.h"

namespace kvx::envelope {
namespace {

using OverflowStops = testing::EnvelopeStopTest;

std::string shown(numio::OutItems items) {
  std::string r;
  for (const std::string& rec : numio::list_records(items)) r += rec.substr(1);
  return r;
}

// The overflow messages used to go a second time to a message channel that nothing opens, where
// the write would have asked on the console for a file name before the fatal error. Each stop now
// writes its items once on the console, never reads its input, and ends with fatal error 100.
TEST_F(OverflowStops, MessagesGoOnceToTheConsoleAndNothingWaitsForInput) {
  const char* kSupport = "to many points call your support";
  struct Case {
    std::function<void()> stop;
    std::string items;
    const char* text;
  };
  const Case cases[] = {
      {[] { stop_segment_overflow(150000, 150000, 2.5f); },
       shown({"lrdim", 150000, 150000, kSupport, 2.5f}), "lr"},
      {[] { stop_near_circle_overflow(800001); }, shown({"nk", 800001, kSupport}), "nk ncerm"},
      {[] { stop_segment_list_overflow(50001); }, shown({"nu", 50001, kSupport}), "lpoint"},
      {[] { stop_circle_list_overflow(80001); }, shown({"nk", 80001, kSupport}), "cer"},
      {[] { stop_profile_point_overflow(20001); }, shown({"ngt", 20001, kSupport}), "sortie"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::filesystem::remove(dir_ / "erreur.tmp");
    std::filesystem::remove(dir_ / "kvxerror.prg");
    const testing::StopRun r = run_stop(c.stop);
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find(c.items), std::string::npos) << r.out;
    EXPECT_EQ(count_of(r.out, kSupport), 1) << r.out;
    EXPECT_NE(r.out.find("Stop - Program terminated."), std::string::npos) << r.out;
    EXPECT_NE(r.report.find(std::string(" Error number  100 : ") + c.text + "\r\n"),
              std::string::npos)
        << r.report;
    EXPECT_TRUE(r.error_file);
    // Nothing but the error protocol's files is written.
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) {
      files += e.path().filename() != "stdout.txt";
    }
    EXPECT_EQ(files, 2);
  }
}

// A line computed on a worker thread must not end the process there: with the stops deferred a
// stop throws what it would have written, and replaying it gives the stop's own console record
// and report.
TEST_F(OverflowStops, DeferredStopIsThrownAndItsReplayWritesWhatTheStopWrites) {
  const std::function<void()> stops[] = {
      [] { stop_segment_overflow(400000, 400000, -1.5f); },
      [] { stop_near_circle_overflow(800001); },
      [] { stop_segment_list_overflow(200001); },
      [] { stop_circle_list_overflow(800001); },
      [] { stop_profile_point_overflow(20001); },
  };
  for (const auto& stop : stops) {
    OverflowStop caught;
    bool thrown = false;
    {
      DeferOverflowStops defer;
      try {
        stop();
      } catch (const OverflowStopped& e) {
        caught = e.stop;
        thrown = true;
      }
    }
    ASSERT_TRUE(thrown);
    std::filesystem::remove(dir_ / "erreur.tmp");
    std::filesystem::remove(dir_ / "kvxerror.prg");
    const testing::StopRun direct = run_stop(stop);
    std::filesystem::remove(dir_ / "erreur.tmp");
    std::filesystem::remove(dir_ / "kvxerror.prg");
    const testing::StopRun replayed = run_stop([&] { replay_overflow_stop(caught); });
    EXPECT_EQ(replayed.code, direct.code);
    // Up to the report's date line, which may differ by a second.
    EXPECT_EQ(replayed.out.substr(0, replayed.out.find('/')),
              direct.out.substr(0, direct.out.find('/')));
    EXPECT_EQ(replayed.report.substr(replayed.report.find("Error")),
              direct.report.substr(direct.report.find("Error")));
    EXPECT_TRUE(replayed.error_file);
  }
}

}  // namespace
}  // namespace kvx::envelope
