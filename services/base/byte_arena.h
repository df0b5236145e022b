// Growable byte arenas over the tracked allocator.
//
// An arena hands out storage by byte offset from its base; the base is a permanent block that
// moves when the arena grows, so offsets stay valid while pointers into the arena do not survive
// a reservation. Reservations are rounded up to a multiple of 4 bytes and the arena grows by its
// increment, one increment per step, each step a Kreallocp (budget rules included).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace kvx {

struct Arena {
  unsigned char* base = nullptr;  // permanent block of `capacity` bytes
  std::int32_t used = 0;          // bytes handed out
  std::int32_t capacity = 0;      // size of the base block
  std::int32_t increment = 0;     // growth step, also the first capacity
};

// Reservations are multiples of this many bytes.
inline constexpr std::int32_t kArenaAlignment = 4;

// A new arena of `increment` bytes (record and base both permanent blocks), or null with the
// message "Dynamic storage: no more memory\n".
Arena* dyn_new(std::int32_t increment);
// Reserves n bytes (rounded up to a multiple of 4) and returns their offset, or -1 with the
// message "Dynamic storage: no more memory, could not expand from %d to %d bytes\n" when the base
// cannot grow (what was reserved before is kept).
std::int32_t dyn_reserve(Arena* arena, std::size_t n);
// Reserves the text's length plus one and copies the text with its NUL; offset or -1.
std::int32_t dyn_strdup(Arena* arena, const char* text);
// base + offset for 0 <= offset < used; null silently for a negative offset; null with the
// message "Dynamic storage: trying to access unallocated memory\n" at or beyond used.
unsigned char* dyn_ptr(const Arena* arena, std::int32_t offset);
// Shrinks the base to exactly the used bytes.
void dyn_trim(Arena* arena);
// Releases the base block, then the arena record. A null arena is accepted.
void dyn_free(Arena* arena);

// Owner of an arena for callers that keep it in an object: frees it with dyn_free.
struct ArenaDeleter {
  void operator()(Arena* a) const { dyn_free(a); }
};
using ArenaOwner = std::unique_ptr<Arena, ArenaDeleter>;

}  // namespace kvx
