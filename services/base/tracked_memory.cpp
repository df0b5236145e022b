#include "services/base/tracked_memory.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>

#include "services/base/posix_layer.h"
#include "services/base/status.h"

namespace kvx {
namespace {

struct Header {
  std::size_t size = 0;
  std::uint32_t mark = 0;
  std::uint32_t serial = 0;
};

// Process-wide state of the allocator.
struct Allocator {
  std::uint64_t permanent = 0;  // sizes of live permanent blocks
  std::uint64_t total = 0;      // sizes of all live tracked blocks
  std::uint64_t limit = kDefaultMemoryLimit;
  std::uint32_t next_serial = 0;
  std::unordered_map<std::uintptr_t, Header> blocks;  // live and released blocks by address
};

Allocator& state() {
  // Never destroyed: the exit handlers, which run after static destruction when main
  // returns, may still use it.
  static Allocator& a = *new Allocator();
  return a;
}

// The plain allocator never sees a request of 0 bytes, so that every live block has its own
// address and a successful request never returns null.
void* plain_alloc(std::size_t size) { return std::malloc(size == 0 ? 1 : size); }
void* plain_realloc(void* p, std::size_t size) { return std::realloc(p, size == 0 ? 1 : size); }

std::uintptr_t key(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

Header* find(const void* p) {
  auto it = state().blocks.find(key(p));
  return it == state().blocks.end() ? nullptr : &it->second;
}

void* new_block(std::size_t size, std::uint32_t mark) {
  void* p = plain_alloc(size);
  if (p == nullptr) return nullptr;
  Allocator& a = state();
  a.blocks[key(p)] = Header{size, mark, a.next_serial++};
  a.total += size;
  if (mark == kMarkPermanent) a.permanent += size;
  return p;
}

// Moves a block's header to its new address after a successful reallocation; the old address
// is remembered as released when the block moved.
// (The old address is taken as a number before the reallocation: it is never dereferenced.)
void rehome(std::uintptr_t old_key, void* new_ptr, std::size_t new_size) {
  Allocator& a = state();
  Header h = a.blocks[old_key];
  a.total = a.total - h.size + new_size;
  if (h.mark == kMarkPermanent) a.permanent = a.permanent - h.size + new_size;
  if (key(new_ptr) != old_key) a.blocks[old_key].mark = kMarkReleased;
  h.size = new_size;
  a.blocks[key(new_ptr)] = h;
}

[[noreturn]] void fatal_with_serial(const char* format, const Header* h) {
  char line[128];
  std::snprintf(line, sizeof line, format, h == nullptr ? -1 : static_cast<int>(h->serial));
  kvx_fatal(line);
}

void compute_limit_if_unknown() {
  Allocator& a = state();
  if (a.limit == 0) a.limit = static_cast<std::uint64_t>(0.7 * static_cast<double>(probe_memory()));
}

}  // namespace

void* Kmallocp(std::size_t size) {
  if (size > kBudgetCheckThreshold && !memory_fits(size)) return nullptr;
  void* p = new_block(size, kMarkPermanent);
  if (p == nullptr) kvx_message("Kmallocp: No more memory !");
  return p;
}

void* Kreallocp(void* ptr, std::size_t size) {
  if (ptr == nullptr) return Kmallocp(size);
  Header* h = find(ptr);
  if (h == nullptr || h->mark != kMarkPermanent) {
    if (h != nullptr && h->mark == kMarkReleased)
      fatal_with_serial("Trying to reallocp previously freed memory #%d", h);
    if (h != nullptr && h->mark == kMarkTemporary)
      fatal_with_serial("Trying to reallocp temporary allocated memory#%d", h);
    fatal_with_serial("Trying to reallocp not allocated or corrupted memory #%d", h);
  }
  std::size_t old_size = h->size;
  if (old_size < size && size > kBudgetCheckThreshold && !memory_fits(size - old_size))
    return nullptr;
  const std::uintptr_t old_key = key(ptr);
  void* p = plain_realloc(ptr, size);
  if (p == nullptr) {
    char line[128];
    std::snprintf(line, sizeof line, "Kreallocp: unable to increase size from %zu to %zu.",
                  old_size, size);
    kvx_message(line);
    return nullptr;
  }
  rehome(old_key, p, size);
  return p;
}

void* Kmalloc(std::size_t size) {
  void* p = new_block(size, kMarkTemporary);
  if (p == nullptr) {
    char line[128];
    std::snprintf(line, sizeof line, "Kmalloc(%zu) : No more memory !", size);
    kvx_message(line);
  }
  return p;
}

void* Krealloc(void* ptr, std::size_t size) {
  if (ptr == nullptr) return Kmalloc(size);
  Header* h = find(ptr);
  if (h == nullptr || h->mark != kMarkTemporary) {
    if (h != nullptr && h->mark == kMarkReleased)
      kvx_fatal("Trying to realloc previously freed memory");
    if (h != nullptr && h->mark == kMarkPermanent)
      kvx_fatal("Trying to realloc (tmp) permanently allocated memory");
    kvx_fatal("Trying to realloc (tmp) not allocated or corrupted memory");
  }
  std::size_t old_size = h->size;
  const std::uintptr_t old_key = key(ptr);
  void* p = plain_realloc(ptr, size);
  if (p == nullptr) {
    char line[128];
    std::snprintf(line, sizeof line, "Krealloc: unable to increase size from %zu to %zu.", old_size,
                  size);
    kvx_message(line);
    return nullptr;
  }
  rehome(old_key, p, size);
  return p;
}

int Kfree(void* ptr) {
  if (ptr == nullptr) return 0;
  Header* h = find(ptr);
  if (h != nullptr && h->mark == kMarkReleased) {
    kvx_fatal("Trying to free previously freed memory");
  }
  if (h == nullptr) {
    kvx_fatal("Trying to free not allocated or corrupted memory");
  }
  Allocator& a = state();
  a.total -= h->size;
  if (h->mark == kMarkPermanent) a.permanent -= h->size;
  h->mark = kMarkReleased;
  std::free(ptr);
  return 0;
}

bool memory_fits(std::uint64_t size) {
  compute_limit_if_unknown();
  const Allocator& a = state();
  // 64-bit sum: a request near the 32-bit range cannot wrap around and pass.
  return size < a.limit && a.permanent < a.limit - size;
}

std::uint64_t probe_memory() { return posix::available_memory(); }

std::string memory_report() {
  char line[160];
  std::snprintf(line, sizeof line, "data base memory : %" PRIu64 "/%" PRIu64 ", rest : %" PRIu64,
                state().permanent, state().total, probe_memory());
  return line;
}

std::uint64_t memory_used() { return state().permanent; }

std::uint64_t memory_total() { return state().total; }

void set_memory_limit(std::uint64_t limit) { state().limit = limit; }

std::uint64_t get_memory_limit() {
  compute_limit_if_unknown();
  return state().limit;
}

std::int64_t memory_left() {
  compute_limit_if_unknown();
  return static_cast<std::int64_t>(state().limit) - static_cast<std::int64_t>(state().permanent);
}

void reset_memory_for_tests() {
  Allocator& a = state();
  for (auto& [p, h] : a.blocks) {
    if (h.mark != kMarkReleased) std::free(reinterpret_cast<void*>(p));
  }
  a = Allocator{};
}

}  // namespace kvx
