/*
 * Follows the arena's fill mark, capacity and messages through reservation, growth, trimming and
 * release. The allocator's counters and limit are shared by the whole process, so the fixture
 * resets them around each test, and the tests can then compare exact byte totals or set a limit to
 * force a failure. Captured messages show both that a failure is reported and that a normal run
 * stays silent.
 */
#include "services/base/byte_arena.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "services/base/status.h"
#include "services/base/tracked_memory.h"
#include "testkit/hook_capture.h"

namespace {

class DynamicTest : public ::testing::Test {
 protected:
  void SetUp() override { kvx::reset_memory_for_tests(); }
  void TearDown() override { kvx::reset_memory_for_tests(); }
  // The messages written since the test began.
  std::vector<std::string> messages() const { return hooks_.messages(); }
  kvx::testkit::HookCapture hooks_;
};

TEST_F(DynamicTest, ReservationsAreRoundedToFourBytes) {
  kvx::ArenaOwner a(kvx::dyn_new(128));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->used, 0);
  EXPECT_EQ(a->capacity, 128);
  struct Step {
    std::size_t n;
    std::int32_t offset, used_after;
  };
  const Step steps[] = {
      {1, 0, 4},    // one byte takes four
      {1, 4, 8},    // the next reservation starts behind it
      {4, 8, 12},   // a multiple of four is taken as is
      {0, 12, 12},  // nothing reserved, offset of the end
      {5, 12, 20},
  };
  // The steps work on one arena in sequence, so each offset equals the fill mark left by the step
  // before.
  for (const Step& s : steps) {
    EXPECT_EQ(kvx::dyn_reserve(a.get(), s.n), s.offset) << "n=" << s.n;
    EXPECT_EQ(a->used, s.used_after) << "n=" << s.n;
  }
}

TEST_F(DynamicTest, OneReservationCanGrowSeveralIncrements) {
  kvx::ArenaOwner a(kvx::dyn_new(128));
  EXPECT_EQ(kvx::dyn_reserve(a.get(), 300), 0);
  EXPECT_EQ(a->capacity, 384);  // 128 -> 256 -> 384
  EXPECT_EQ(a->used, 300);
  // The record is a tracked block as well, so it counts next to the 384 bytes of storage.
  EXPECT_EQ(kvx::memory_used(), sizeof(kvx::Arena) + 384);
}

TEST_F(DynamicTest, OffsetsSurviveGrowth) {
  // The 200 texts take 8 or 12 bytes each, 2000 in all, so an arena of 16 bytes has to grow 124
  // times.
  kvx::ArenaOwner a(kvx::dyn_new(16));
  std::vector<std::int32_t> offsets;
  for (int i = 0; i < 200; ++i) {
    offsets.push_back(kvx::dyn_strdup(a.get(), ("item " + std::to_string(i)).c_str()));
    ASSERT_GE(offsets.back(), 0);
    EXPECT_EQ(offsets.back() % 4, 0);
  }
  // Offsets are resolved only after the last growth, when the base may have moved many times.
  for (int i = 0; i < 200; ++i) {
    const auto* text = reinterpret_cast<const char*>(kvx::dyn_ptr(a.get(), offsets[i]));
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, ("item " + std::to_string(i)).c_str());
  }
  EXPECT_TRUE(messages().empty());
}

TEST_F(DynamicTest, PointerOutsideTheUsedBytes) {
  kvx::ArenaOwner a(kvx::dyn_new(64));
  kvx::dyn_reserve(a.get(), 8);
  EXPECT_EQ(kvx::dyn_ptr(a.get(), 0), a->base);
  EXPECT_EQ(kvx::dyn_ptr(a.get(), 7), a->base + 7);
  EXPECT_EQ(kvx::dyn_ptr(a.get(), -1), nullptr);
  EXPECT_TRUE(messages().empty()) << "a negative offset is silent";
  EXPECT_EQ(kvx::dyn_ptr(a.get(), 8), nullptr);   // equal to used
  EXPECT_EQ(kvx::dyn_ptr(a.get(), 60), nullptr);  // inside the capacity, past used
  const std::vector<std::string> expected(2,
                                          "Dynamic storage: trying to access unallocated memory\n");
  EXPECT_EQ(messages(), expected);
}

TEST_F(DynamicTest, FailedGrowthKeepsTheArena) {
  kvx::ArenaOwner a(kvx::dyn_new(2048));
  ASSERT_NE(a, nullptr);
  const std::int32_t off = kvx::dyn_strdup(a.get(), "kept");
  // A growth of 2048 bytes is checked: leave less room than that.
  kvx::set_memory_limit(kvx::memory_used() + 2048);
  // "kept" and its NUL take 8 bytes, so 2048 more do not fit and the arena would have to grow to
  // 4096.
  EXPECT_EQ(kvx::dyn_reserve(a.get(), 2048), -1);
  EXPECT_EQ(messages(), std::vector<std::string>{
                            "Dynamic storage: no more memory, could not expand from 2048 to 4096 "
                            "bytes\n"});
  EXPECT_EQ(a->used, 8);
  EXPECT_EQ(a->capacity, 2048);
  EXPECT_STREQ(reinterpret_cast<const char*>(kvx::dyn_ptr(a.get(), off)), "kept");
  // What still fits is still handed out.
  EXPECT_EQ(kvx::dyn_reserve(a.get(), 2040), 8);
}

TEST_F(DynamicTest, ArenaWithoutRoomIsNotMade) {
  // The small record fits under this limit but the base of 4096 bytes does not, which leads into
  // the branch that must give the record back.
  kvx::set_memory_limit(2000);
  EXPECT_EQ(kvx::dyn_new(4096), nullptr);
  EXPECT_EQ(messages(), std::vector<std::string>{"Dynamic storage: no more memory\n"});
  EXPECT_EQ(kvx::memory_used(), 0u) << "the arena record is released again";
}

// Regression: an arena of increment 0 looped for ever on its first reservation.
TEST_F(DynamicTest, ZeroIncrementCannotGrowAndDoesNotHang) {
  kvx::ArenaOwner a(kvx::dyn_new(0));
  ASSERT_NE(a, nullptr);
  // Zero bytes fit into a capacity of 0, while one byte rounds up to 4 and needs growth. The next
  // size is 0 + 0, hence "from 0 to 0" in the message.
  EXPECT_EQ(kvx::dyn_reserve(a.get(), 0), 0);
  EXPECT_EQ(kvx::dyn_reserve(a.get(), 1), -1);
  EXPECT_EQ(messages(), std::vector<std::string>{
                            "Dynamic storage: no more memory, could not expand from 0 to 0 "
                            "bytes\n"});
}

TEST_F(DynamicTest, TrimAndFreeReturnTheBytes) {
  // A plain pointer instead of ArenaOwner, because the test frees the arena itself and then looks
  // at the counters.
  kvx::Arena* a = kvx::dyn_new(1000);
  kvx::dyn_reserve(a, 10);
  kvx::dyn_trim(a);
  // The 10 bytes were rounded up to 12 when reserved, and the trim keeps that rounded size.
  EXPECT_EQ(a->capacity, 12);
  EXPECT_EQ(kvx::memory_used(), sizeof(kvx::Arena) + 12);
  kvx::dyn_free(a);
  EXPECT_EQ(kvx::memory_used(), 0u);
  EXPECT_EQ(kvx::memory_total(), 0u);
  kvx::dyn_free(nullptr);
}

}  // namespace
