// Layout of a message store, shared by the store's own source files only.
//
// Every item text, and the name of every loaded file, lives in one string arena and is named by
// its byte offset there. An item is a record in the string arena:
//
//   offset  type     field
//   0       int32    origin: offset of the loading file's name, -1 = set by the program
//   4       int32    previous: offset of the text of the value this item replaced, -1 = none
//   8       uint16   line number in that file, 0 for the program
//   10      uint8    flags: bit 0 = created in program-set mode, bit 1 = removed
//   11      uint8    0
//   12      bytes    the text, NUL-terminated
//
// An item is named by the offset of its text (record start + 12). The arena only grows, so an
// older item always has a smaller offset than a newer one; a '+' reference in a value names the
// replaced item's text as "+(%08X)".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/base/byte_arena.h"
#include "services/names/message_store.h"

namespace kvx {

inline constexpr std::uint8_t kItemProgramSet = 1;
inline constexpr std::uint8_t kItemRemoved = 2;
inline constexpr std::size_t kItemHeaderBytes = 12;
inline constexpr std::size_t kSectionNameMax = 31;

struct ItemHeader {
  std::int32_t origin = -1;
  std::int32_t previous = -1;
  std::uint16_t line = 0;
  std::uint8_t flags = 0;
};

struct StoreSection {
  std::string name;
  std::vector<std::int32_t> slots;  // newest item of each key, in order of first appearance
};

struct MessageStore {
  ArenaOwner strings;
  std::vector<StoreSection> sections;
  std::vector<std::int32_t> items;  // every item's text offset, ascending
};

// Appends a string (name of a loaded file); its offset or -1 when storage runs out.
std::int32_t add_string(MessageStore& store, std::string_view text);
// Appends an item record; its text offset or -1 when storage runs out.
std::int32_t add_item(MessageStore& store, const ItemHeader& header, std::string_view text);
ItemHeader item_header(const MessageStore& store, std::int32_t item);
void set_item_header(MessageStore& store, std::int32_t item, const ItemHeader& header);
std::string_view store_text(const MessageStore& store, std::int32_t offset);
bool is_item(const MessageStore& store, std::int32_t offset);

// Key of an item text: the text before its first '=' (all of it without one), without blanks.
std::string_view item_key(std::string_view text);

// Merges a parameter line (no leading blanks, holding '=') into the section: the first item of
// the same key, removed ones included, is replaced (each single '+' of the text then naming the
// replaced item), else the line is appended. False when storage runs out.
bool merge_parameter(MessageStore& store, int section, std::string_view text, std::int32_t origin,
                     int line);

bool program_mode();

// An item text as written back to a file: every encoded reference collapsed to '+'.
std::string collapse_references(std::string_view text);

}  // namespace kvx
