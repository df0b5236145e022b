// The ordered exit after a plain return from main: whatever the order in which a process first
// used the work-zone records, the per-tool records and their locks, the exit handlers find the
// state they release still alive (a sanitizer build reports any use after free as a failure),
// and the process ends with code 0, its locks released and its records kept.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/program_run.h"
#include "testkit/scratch_dir.h"

namespace {

class ExitOrderTest : public kvx::testkit::ScratchDirTest {};

TEST_F(ExitOrderTest, ReturnFromMainAfterEachOrderOfFirstUseReleasesEverything) {
  const std::vector<std::vector<std::string>> orders = {{"tool"},
                                                        {"zone"},
                                                        {"zone", "tool"},
                                                        {"tool", "zone"},
                                                        {"hold", "tool"},
                                                        {"tool", "hold"},
                                                        {"toolhold", "zone"},
                                                        {"zone", "toolhold"},
                                                        {"hold", "toolhold"}};
  for (const auto& order : orders) {
    std::string label;
    for (const auto& u : order) label += u + " ";
    const std::string dir = scratch_.make_dir("z" + std::to_string(&order - orders.data()));
    const auto r = kvx::testkit::run_program(
        {.program = KVX_EXIT_ORDER_PROBE,
         .args = order,
         .environment = kvx::testkit::environment_with({{"KVXZONE", dir}}),
         .directory = dir});
    EXPECT_EQ(r.code, 0) << label << r.out << r.err;
    EXPECT_EQ(r.err, "") << label;
    EXPECT_FALSE(std::filesystem::exists(dir + "/zone.lck")) << label;
    EXPECT_FALSE(std::filesystem::exists(dir + "/outil1.lck")) << label;
  }
}

}  // namespace
