// Message and configuration store.
//
// A store keeps sectioned lists of text lines loaded from text files: message catalogues,
// addressed by section and line index, and configuration files, whose lines read key = value
// and are addressed by section and key. A store is loaded from one file and further files are
// merged over it; later values replace earlier ones and can extend them with '+'.
//
// Configuration file syntax (every environ.cfg):
//   - leading and trailing blanks (bytes 1 to 32; trailing 0 to 32) are dropped; empty lines
//     are ignored; bytes of 128 and above are text;
//   - the first '#' not followed by '#' starts a comment; "##" stands for '#';
//   - [name] opens a section (name cut to 31 characters); lines before the first section are
//     ignored;
//   - /if NAME, /if NAME == text, /if NAME != text, /else and /endif select lines; NAME is a
//     variable looked up through the loader's variable lookup; at most 7 blocks nest;
//   - a line starting with "//" is an ordinary line; any other line is an item of the current
//     section. For a parameter the key is the text before the first '=' without its blanks
//     (compared exactly) and the value the text after it, leading blanks skipped.
// A new load appends every section and item as read. A merge finds each section by name and
// replaces the item of the same key (or appends it); in a replacing value each single '+'
// stands for the value replaced, "++" for one '+'.
//
// Stores live until freed; pointers into them are never handed out: every lookup returns an
// owned string.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "services/base/status.h"

namespace kvx {

struct MessageStore;
struct MessageStoreDeleter {
  void operator()(MessageStore* store) const;
};
using StorePtr = std::unique_ptr<MessageStore, MessageStoreDeleter>;

// Answers a variable named by a "/if" condition; nothing when it is undefined. The default
// lookup reads the process environment.
using VariableLookup = std::function<std::optional<std::string>(const std::string& name)>;

// An empty store, no sections; null when no memory.
StorePtr new_store();

// With a null store: builds a new store from the file. With a store: merges the file into it.
// A missing file returns the store given (null for a new load) unchanged. Syntax faults and a
// file that exists but cannot be read are fatal texts (the process ends).
StorePtr load_messages(StorePtr store, const std::string& file_name,
                       const VariableLookup& lookup = {});

// Releases the store (null accepted); 0.
Status free_store(StorePtr store);

// First section named exactly `name`; -1 when none (or for a null store).
int find_section(const MessageStore* store, const std::string& name);
std::optional<std::string> section_name(const MessageStore* store, int section);
int section_count(const MessageStore* store);
int item_count(const MessageStore* store, int section);

// The current text of item `index` of the section: empty for a removed item; nothing when the
// store, section or index does not exist.
std::optional<std::string> get_store_item(const MessageStore* store, int section, int index);

// A value found by key.
struct StoreValue {
  std::string text;  // '+' references resolved
  // Offset of the item's text in the store, or -1 when the text was built by resolving '+'
  // references (its origin then reads "set by program").
  std::int32_t item;
};
// The value of the first live item of the section whose key is `key`.
std::optional<StoreValue> find_value(const MessageStore* store, int section,
                                     const std::string& key);
std::optional<std::string> get_value(const MessageStore* store, int section,
                                     const std::string& key);

// Where an item came from: "set by program" or "from '<file>' line <n>"; -1 and an empty text
// when `item` names no item (an item of -1 reads "set by program").
Status item_origin(std::string& out, const MessageStore* store, std::int32_t item);

// Appends a section even when the name exists (lookups see the first one); its index or -1.
int add_section(MessageStore* store, const std::string& name);

// Merges "key = value" into the section as a file line would be merged, as set by the program;
// -1 (with a message) for a text without '=', for a missing section or when storage runs out.
Status set_parameter(MessageStore* store, int section, const std::string& text);

// Replaces item `index` (as a replacement: '+' stands for the old text); appends it when the
// section has exactly `index` items, after "undefined message" items when it has fewer.
Status set_message(MessageStore* store, int section, int index, const std::string& text);

// Marks the first item whose key is the key of `text` (up to its first '=') removed, with all
// its older values. -2 when no item has the key, -1 for a missing section.
Status remove_parameter(MessageStore* store, int section, const std::string& text);

// Program-set mode, on at start: stamped into every new item; stores it, returns the previous.
int set_program_mode(int flag);

// Writes the parameters that came from this file or were set by the program back to the file,
// through a fresh temporary file in its directory renamed over it. 0, or -1 (null store).
Status store_parameters(MessageStore* store, const std::string& file_name);
// Writes every section and every item's current text.
Status store_messages(MessageStore* store, const std::string& file_name);

// Turns each backslash followed by 'n' into a newline character.
std::string unescape_newlines(const std::string& text);
void unescape_store(MessageStore* store);

// Program-set mode back to on, for tests.
void reset_messages_for_tests();

}  // namespace kvx
