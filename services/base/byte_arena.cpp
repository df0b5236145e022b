/*
 * Keeps an arena as two tracked blocks, a small record and the storage it points to, and serves
 * reservations by moving a single fill mark forward. Space is never given back piece by piece: the
 * storage grows during a reservation, shrinks in a trim and goes away with the whole arena. A
 * pointer from dyn_ptr therefore holds only until the next reservation or trim.
 */
#include "services/base/byte_arena.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include "services/base/status.h"
#include "services/base/tracked_memory.h"

namespace kvx {

Arena* dyn_new(std::int32_t increment) {
  if (increment < 0) increment = 0;
  void* record = Kmallocp(sizeof(Arena));
  if (record == nullptr) {
    kvx_message("Dynamic storage: no more memory\n");
    return nullptr;
  }
  void* base = Kmallocp(static_cast<std::size_t>(increment));
  if (base == nullptr) {
    Kfree(record);
    kvx_message("Dynamic storage: no more memory\n");
    return nullptr;
  }
  // The record is raw storage, so the object is constructed in place; dyn_free runs the destructor
  // by hand to match.
  Arena* a = new (record) Arena;
  a->base = static_cast<unsigned char*>(base);
  a->capacity = increment;
  a->increment = increment;
  return a;
}

std::int32_t dyn_reserve(Arena* arena, std::size_t n) {
  constexpr std::int64_t kMaxBytes = std::numeric_limits<std::int32_t>::max();
  // Capping n keeps the rounding below within 64 bits. A capped n rounds up to 2147483648, more
  // than a 32-bit capacity can hold, so it ends in the failure branch.
  if (n > static_cast<std::size_t>(kMaxBytes)) n = static_cast<std::size_t>(kMaxBytes);
  const std::int64_t rounded =
      (static_cast<std::int64_t>(n) + kArenaAlignment - 1) / kArenaAlignment * kArenaAlignment;
  while (arena->used + rounded > arena->capacity) {
    const std::int64_t grown = static_cast<std::int64_t>(arena->capacity) + arena->increment;
    // An arena of increment 0 cannot grow, and offsets must stay 32-bit.
    void* base = nullptr;
    if (arena->increment > 0 && grown <= kMaxBytes)
      base = Kreallocp(arena->base, static_cast<std::size_t>(grown));
    if (base == nullptr) {
      char line[160];
      std::snprintf(line, sizeof line,
                    "Dynamic storage: no more memory, could not expand from %d to %lld bytes\n",
                    arena->capacity, static_cast<long long>(grown));
      kvx_message(line);
      return -1;
    }
    arena->base = static_cast<unsigned char*>(base);
    arena->capacity = static_cast<std::int32_t>(grown);
  }
  const std::int32_t offset = arena->used;
  arena->used = static_cast<std::int32_t>(arena->used + rounded);
  return offset;
}

std::int32_t dyn_strdup(Arena* arena, const char* text) {
  const std::size_t len = std::strlen(text);
  // The text must lie outside this arena, because the reservation may move the base before the
  // copy.
  const std::int32_t offset = dyn_reserve(arena, len + 1);
  if (offset >= 0) std::memcpy(arena->base + offset, text, len + 1);
  return offset;
}

unsigned char* dyn_ptr(const Arena* arena, std::int32_t offset) {
  if (offset < 0) return nullptr;
  if (offset >= arena->used) {
    kvx_message("Dynamic storage: trying to access unallocated memory\n");
    return nullptr;
  }
  return arena->base + offset;
}

void dyn_trim(Arena* arena) {
  void* base = Kreallocp(arena->base, static_cast<std::size_t>(arena->used));
  if (base == nullptr) return;
  arena->base = static_cast<unsigned char*>(base);
  arena->capacity = arena->used;
}

void dyn_free(Arena* arena) {
  if (arena == nullptr) return;
  // The base goes first, since its address is stored in the record.
  Kfree(arena->base);
  arena->~Arena();
  Kfree(arena);
}

}  // namespace kvx
