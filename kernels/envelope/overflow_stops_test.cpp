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

}  // namespace
}  // namespace kvx::envelope
