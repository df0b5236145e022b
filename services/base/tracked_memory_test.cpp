/*
 * Exercises the tracked allocator in-process: the budget for permanent blocks, the two byte
 * counters, the failure messages and the fatal misuse checks. The allocator's state is
 * process-wide, so the fixture resets it around each test, and table-driven tests that allocate in
 * the parent process reset it again for each case. Ordinary failures are read back from the
 * captured messages. Misuse ends the process, so those calls run in death-test children and are
 * judged by exit status and standard error.
 */
#include "services/base/tracked_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "services/base/status.h"
#include "testkit/hook_capture.h"

// Huge requests must come back as null (the allocator's failure path), not abort the sanitizer
// build.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

// A request no allocator can serve.
constexpr std::size_t kHuge = std::numeric_limits<std::size_t>::max() / 4;

// Resetting on both sides means that a test starts with zero counters, serial 0 and the default
// limit, and that blocks it leaves live are released afterwards.
class MallocTest : public ::testing::Test {
 protected:
  void SetUp() override { kvx::reset_memory_for_tests(); }
  void TearDown() override { kvx::reset_memory_for_tests(); }
  // The messages written since the test began.
  std::vector<std::string> messages() const { return hooks_.messages(); }
  kvx::testkit::HookCapture hooks_;
};

TEST_F(MallocTest, PermanentRequestsAboveOneKilobyteMeetTheBudget) {
  struct Case {
    std::uint64_t limit;
    std::size_t size;
    bool granted;
  };
  // The check is size < limit and permanent < limit - size. With nothing allocated, 1025 under a
  // limit of 1026 passes because 0 < 1, while under 1025 the first comparison already fails.
  const Case cases[] = {
      {1000, 1024, true},   // 1024 bytes are never checked, even past the limit
      {1025, 1025, false},  // 0 + 1025 reaching the limit is refused
      {1026, 1025, true},   // just below the limit
      {kvx::kDefaultMemoryLimit, kvx::kDefaultMemoryLimit, false},
      {kvx::kDefaultMemoryLimit, kvx::kDefaultMemoryLimit - 1, true},
  };
  for (const Case& c : cases) {
    // The reset also restores the default limit, so it has to come before set_memory_limit.
    kvx::reset_memory_for_tests();
    kvx::set_memory_limit(c.limit);
    void* p = kvx::Kmallocp(c.size);
    EXPECT_EQ(p != nullptr, c.granted) << "limit " << c.limit << " size " << c.size;
    EXPECT_EQ(kvx::memory_used(), c.granted ? c.size : 0u);
    // For the refused cases p is null, which Kfree accepts.
    kvx::Kfree(p);
  }
  EXPECT_TRUE(messages().empty()) << "a budget refusal is silent";
}

TEST_F(MallocTest, TemporaryRequestsIgnoreTheBudget) {
  // Kmalloc never consults the limit, so 5000 bytes pass under a limit of 10 and show up only in
  // the total.
  kvx::set_memory_limit(10);
  void* p = kvx::Kmalloc(5000);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(kvx::memory_used(), 0u);
  EXPECT_EQ(kvx::memory_total(), 5000u);
  EXPECT_EQ(kvx::Kfree(p), 0);
  EXPECT_EQ(kvx::memory_total(), 0u);
}

TEST_F(MallocTest, GrowthIsCheckedShrinkingIsNot) {
  struct Case {
    std::uint64_t limit;
    std::size_t from, to;
    bool granted;
  };
  // Only the growth is tested against the budget, but the 1024-byte threshold applies to the whole
  // new size. For 100 to 2000 the growth is 1900: a limit of 2000 leaves 100, and 100 < 100 fails;
  // a limit of 2001 leaves 101 and passes.
  const Case cases[] = {
      {2000, 100, 2000, false},  // growth 1900 + permanent 100 reaches 2000
      {2001, 100, 2000, true},   // 1900 + 100 < 2001
      {200, 100, 1024, true},    // a new size of 1024 is not checked
      {1, 3000, 2000, true},     // shrinking never checks
  };
  for (const Case& c : cases) {
    kvx::reset_memory_for_tests();
    // A generous limit for the set-up block; under the case's own limit of 1, the 3000-byte
    // request would be refused before any resize took place.
    kvx::set_memory_limit(1u << 30);
    auto* p = static_cast<char*>(kvx::Kmallocp(c.from));
    ASSERT_NE(p, nullptr);
    std::memset(p, 'x', c.from);
    kvx::set_memory_limit(c.limit);
    auto* q = static_cast<char*>(kvx::Kreallocp(p, c.to));
    EXPECT_EQ(q != nullptr, c.granted) << c.from << " -> " << c.to << " limit " << c.limit;
    // A refused resize must leave the counter at the old size.
    EXPECT_EQ(kvx::memory_used(), c.granted ? c.to : c.from);
    // After a successful resize p may no longer be valid, so only q is used; after a refusal p is
    // still the live block.
    char* live = q != nullptr ? q : p;
    EXPECT_EQ(live[0], 'x');
    // The last byte common to both sizes shows that the contents were carried over in full.
    EXPECT_EQ(live[std::min(c.from, c.to) - 1], 'x');
    kvx::Kfree(live);
  }
  EXPECT_EQ(kvx::memory_used(), 0u);
}

// Regression: with 32-bit sums a request close to 4 GiB wrapped around and fitted.
TEST_F(MallocTest, BudgetSumDoesNotWrapAt32Bits) {
  void* p = kvx::Kmallocp(100);
  ASSERT_NE(p, nullptr);
  // Together with the 100 permanent bytes this makes exactly 2^32, which would be 0 in 32 bits.
  EXPECT_FALSE(kvx::memory_fits(0xFFFFFFFFull - 99));
  EXPECT_FALSE(kvx::memory_fits(0xFFFFFFFFull));
  // Fails at size < limit, before limit - size could underflow.
  EXPECT_FALSE(kvx::memory_fits(std::numeric_limits<std::uint64_t>::max()));
  // Leaves 101 bytes of room for the 100 in use; the next line leaves exactly 100, and equality is
  // refused.
  EXPECT_TRUE(kvx::memory_fits(kvx::kDefaultMemoryLimit - 101));
  EXPECT_FALSE(kvx::memory_fits(kvx::kDefaultMemoryLimit - 100));
  kvx::Kfree(p);
}

TEST_F(MallocTest, CountersFollowBothKinds) {
  void* a = kvx::Kmallocp(100);
  void* b = kvx::Kmalloc(50);
  EXPECT_EQ(kvx::memory_used(), 100u);
  EXPECT_EQ(kvx::memory_total(), 150u);
  EXPECT_EQ(kvx::memory_left(), static_cast<std::int64_t>(kvx::kDefaultMemoryLimit) - 100);
  // The total goes from 150 to 170 here and to 110 after the next line, where the permanent count
  // also drops from 100 to 40.
  b = kvx::Krealloc(b, 70);
  a = kvx::Kreallocp(a, 40);
  EXPECT_EQ(kvx::memory_used(), 40u);
  EXPECT_EQ(kvx::memory_total(), 110u);
  // The first 32 characters stop just before the colon after "rest", leaving out the memory
  // estimate, which varies between runs.
  EXPECT_EQ(kvx::memory_report().substr(0, 32), "data base memory : 40/110, rest ");
  kvx::Kfree(a);
  kvx::Kfree(b);
  EXPECT_EQ(kvx::memory_total(), 0u);
  EXPECT_EQ(kvx::Kfree(nullptr), 0);
}

TEST_F(MallocTest, NullPointerReallocationAllocates) {
  // Each call falls back to the allocation function of its own kind, so only the first block
  // counts as permanent.
  void* p = kvx::Kreallocp(nullptr, 10);
  void* t = kvx::Krealloc(nullptr, 20);
  EXPECT_EQ(kvx::memory_used(), 10u);
  EXPECT_EQ(kvx::memory_total(), 30u);
  kvx::Kfree(p);
  kvx::Kfree(t);
}

TEST_F(MallocTest, SmallRequestsPastTheLimitLeaveANegativeRest) {
  // A request of 100 bytes is under the 1024-byte threshold and is granted unchecked, giving 10 -
  // 100 = -90. The result has to be signed for this.
  kvx::set_memory_limit(10);
  void* p = kvx::Kmallocp(100);
  EXPECT_EQ(kvx::memory_left(), -90);
  kvx::Kfree(p);
}

TEST_F(MallocTest, UnknownLimitComesFromTheMemoryEstimate) {
  const std::uint64_t probe = kvx::probe_memory();
  ASSERT_GT(probe, 0u) << "no MemAvailable in /proc/meminfo";
  // 0 stands for a limit not yet known; the next call computes it as 0.7 times the estimate and
  // stores it.
  kvx::set_memory_limit(0);
  const double limit = static_cast<double>(kvx::get_memory_limit());
  // The estimate moves a little between two readings.
  EXPECT_NEAR(limit, 0.7 * static_cast<double>(probe), 0.05 * static_cast<double>(probe));
  EXPECT_NE(kvx::get_memory_limit(), 0u);
}

TEST_F(MallocTest, AllocationFailuresGiveNullAndTheirMessages) {
  // With the highest limit the huge permanent requests pass the budget and fail in the plain
  // allocator, which is the path that writes a message. A budget refusal would be silent.
  kvx::set_memory_limit(std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(kvx::Kmalloc(kHuge), nullptr);
  EXPECT_EQ(kvx::Kmallocp(kHuge), nullptr);
  auto* p = static_cast<char*>(kvx::Kmallocp(16));
  auto* t = static_cast<char*>(kvx::Kmalloc(16));
  std::strcpy(p, "permanent");
  std::strcpy(t, "temporary");
  EXPECT_EQ(kvx::Kreallocp(p, kHuge), nullptr);
  EXPECT_EQ(kvx::Krealloc(t, kHuge), nullptr);
  const std::string huge = std::to_string(kHuge);
  const std::vector<std::string> expected = {
      "Kmalloc(" + huge + ") : No more memory !",
      "Kmallocp: No more memory !",
      "Kreallocp: unable to increase size from 16 to " + huge + ".",
      "Krealloc: unable to increase size from 16 to " + huge + ".",
  };
  // Compares the order as well as the texts, so this list must follow the order of the calls
  // above.
  EXPECT_EQ(messages(), expected);
  // The old blocks stay live and unchanged.
  EXPECT_STREQ(p, "permanent");
  EXPECT_STREQ(t, "temporary");
  // The two 16-byte blocks; the failed requests added nothing.
  EXPECT_EQ(kvx::memory_total(), 32u);
  EXPECT_EQ(kvx::Kfree(p), 0);
  EXPECT_EQ(kvx::Kfree(t), 0);
}

// Every misuse ends the process with exit code -1 (255) and its fatal text on standard error.
// Serials count from 0 after the reset, so the first block is #0.
struct MisuseCase {
  const char* what;
  // Runs in a child process, so its allocations never reach the parent's registry and every case
  // starts again at serial 0.
  std::function<void()> misuse;
  const char* text;  // regular expression
};

TEST_F(MallocTest, MisuseIsFatal) {
  // Static, so the captureless lambdas below can name it; its address was never registered with
  // the allocator.
  static char on_stack[16];
  const MisuseCase cases[] = {
      {"double free",
       [] {
         void* p = kvx::Kmallocp(8);
         kvx::Kfree(p);
         kvx::Kfree(p);
       },
       "^Trying to free previously freed memory\n$"},
      {"double free of a temporary block",
       [] {
         void* p = kvx::Kmalloc(8);
         kvx::Kfree(p);
         kvx::Kfree(p);
       },
       "^Trying to free previously freed memory\n$"},
      {"free of a plain block", [] { kvx::Kfree(std::malloc(8)); },
       "^Trying to free not allocated or corrupted memory\n$"},
      {"free inside a block", [] { kvx::Kfree(static_cast<char*>(kvx::Kmallocp(8)) + 4); },
       "^Trying to free not allocated or corrupted memory\n$"},
      {"free of a static buffer", [] { kvx::Kfree(on_stack); },
       "^Trying to free not allocated or corrupted memory\n$"},
      {"reallocp of a freed block",
       [] {
         void* p = kvx::Kmallocp(8);
         kvx::Kfree(p);
         kvx::Kreallocp(p, 16);
       },
       "^Trying to reallocp previously freed memory #0\n$"},
      {"reallocp of a temporary block",
       [] {
         // Takes serial 0, so the temporary block on the next line is the #1 in the expected text.
         kvx::Kmallocp(8);
         kvx::Kreallocp(kvx::Kmalloc(8), 16);
       },
       "^Trying to reallocp temporary allocated memory#1\n$"},
      {"reallocp of a foreign block", [] { kvx::Kreallocp(on_stack, 16); },
       "^Trying to reallocp not allocated or corrupted memory #-1\n$"},
      {"realloc of a freed block",
       [] {
         void* p = kvx::Kmalloc(8);
         kvx::Kfree(p);
         kvx::Krealloc(p, 16);
       },
       "^Trying to realloc previously freed memory\n$"},
      {"realloc of a permanent block", [] { kvx::Krealloc(kvx::Kmallocp(8), 16); },
       "^Trying to realloc \\(tmp\\) permanently allocated memory\n$"},
      {"realloc of a foreign block", [] { kvx::Krealloc(on_stack, 16); },
       "^Trying to realloc \\(tmp\\) not allocated or corrupted memory\n$"},
  };
  for (const MisuseCase& c : cases) {
    EXPECT_EXIT(c.misuse(), ::testing::ExitedWithCode(255), c.text) << c.what;
  }
}

// A move leaves the old address in the registry marked as released. Freeing the stale pointer is
// therefore reported as a double free, not as an unknown block, and the plain allocator never sees
// it.
TEST_F(MallocTest, BlockLeftBehindByAMoveCountsAsFreed) {
  EXPECT_EXIT(
      {
        void* p = kvx::Kmalloc(16);
        void* blocker = kvx::Kmalloc(16);
        // 4 MiB is past the plain allocator's in-place range: the block moves.
        kvx::Krealloc(p, 1 << 22);
        kvx::Kfree(blocker);
        kvx::Kfree(p);
      },
      ::testing::ExitedWithCode(255), "^Trying to free previously freed memory\n$");
}

TEST_F(MallocTest, ReleasedAddressHandedOutAgainIsLive) {
  // The first block is temporary and the later ones permanent, so a reused address must get a
  // completely new header. If the released mark survived, Kfree would end the process.
  void* p = kvx::Kmalloc(24);
  kvx::Kfree(p);
  // Whatever address comes back, a live block is freed without complaint.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(kvx::Kfree(kvx::Kmallocp(24)), 0);
}

}  // namespace
