// Tracked allocator of the services library.
//
// Two kinds of block: permanent blocks (Kmallocp/Kreallocp), which hold the configuration and
// message stores and count against a budget, and temporary blocks (Kmalloc/Krealloc), which
// count only in the total. Every block has a header record:
//
//   field   type      meaning
//   size    unsigned  byte count the caller asked for
//   mark    32 bits   0xA5A5A5A5 live permanent, 0xFC0DCAB4 live temporary, 0xFD0ECBB5 released
//   serial  32 bits   allocation number, counting every new block from 0 (reallocation keeps it)
//
// The headers live in a registry keyed by the caller's pointer, not in front of the block, so
// that misuse (freeing twice, freeing a foreign pointer, mixing the kinds) is recognised
// without reading memory that may already be freed, and the caller's storage keeps the plain
// allocator's alignment. A released block stays in the registry as released until its address
// is handed out again.
//
// Budget: a permanent request or growth of more than 1024 bytes is refused (null, no message)
// when permanent bytes + request would reach the limit (1,048,576 at start; 0 = not yet known,
// then 0.7 times the memory estimate on first need). All arithmetic is 64-bit.
//
// Misuse is fatal: the text goes to the fatal hook, which ends the process with exit code -1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kvx {

inline constexpr std::uint32_t kMarkPermanent = 0xA5A5A5A5u;
inline constexpr std::uint32_t kMarkTemporary = 0xFC0DCAB4u;
inline constexpr std::uint32_t kMarkReleased = 0xFD0ECBB5u;

// Requests above this many bytes are checked against the permanent budget.
inline constexpr std::size_t kBudgetCheckThreshold = 1024;
// Permanent limit at start.
inline constexpr std::uint64_t kDefaultMemoryLimit = 1048576;

// Permanent block; null when refused by the budget (silent) or when the plain allocator fails
// (message "Kmallocp: No more memory !").
void* Kmallocp(std::size_t size);
// Resizes a live permanent block (null pointer: Kmallocp). On failure the result is null and the
// old block stays live and unchanged.
void* Kreallocp(void* ptr, std::size_t size);
// Temporary block, no budget; null with the message "Kmalloc(%d) : No more memory !".
void* Kmalloc(std::size_t size);
// Resizes a live temporary block (null pointer: Kmalloc).
void* Krealloc(void* ptr, std::size_t size);
// Releases a live block of either kind; 0. A null pointer is accepted and does nothing.
// Anything but a live tracked block is fatal (-1 only if a replaced fatal hook returned).
int Kfree(void* ptr);

// True when size + permanent bytes is below the limit (equal is refused).
bool memory_fits(std::uint64_t size);
// Estimate of free memory in bytes, from the system's own figure; allocates nothing.
std::uint64_t probe_memory();
// "data base memory : <permanent>/<total>, rest : <probe>".
std::string memory_report();
// Permanent bytes in use.
std::uint64_t memory_used();
// Total bytes in use (permanent and temporary).
std::uint64_t memory_total();
void set_memory_limit(std::uint64_t limit);
// The limit, computed first when it is 0.
std::uint64_t get_memory_limit();
// Limit minus permanent bytes (negative when small unchecked requests went past it).
std::int64_t memory_left();

// Forgets the counters and the registry and releases every block still live, for tests that
// exercise the allocator in-process. The limit goes back to its start value.
void reset_memory_for_tests();

}  // namespace kvx
