/*
 * Keeps named sections of text items in one growing byte arena, where a section's slots hold the
 * arena offsets of its current items. Setting a key again appends a new item, links it to the one
 * it replaces and points the slot at it; the old text stays in the arena. A '+' in the new text is
 * coded as a reference to the replaced item, and reading a value follows these references back
 * through the older texts. A lookup therefore goes from section to slot to text, and offsets
 * remain valid as long as the store lives.
 */
#include "services/names/message_store.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "services/base/text_field.h"
#include "services/names/message_store_internal.h"

namespace kvx {
namespace {

constexpr std::int32_t kRootIncrement = 1024;  // growth step of the string arena, bytes

// One flag for the whole process, not one per store; it decides whether new items carry
// kItemProgramSet.
bool& program_mode_flag() {
  static bool on = true;
  return on;
}

template <typename T>
void put(unsigned char* p, T value) {
  // Headers sit between texts of varying length and may be unaligned, so fields are copied
  // bytewise and not read through a cast pointer.
  std::memcpy(p, &value, sizeof value);
}

template <typename T>
T get(const unsigned char* p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

// Each single '+' of the text becomes "+(%08X)" naming `replaced`; "++" stays as it is.
std::string encode_references(std::string_view text, std::int32_t replaced) {
  std::string out;
  char ref[16];
  // Eight fixed digits make each reference exactly 11 characters, which parse_reference and
  // resolve_value rely on. With 44 as the replaced item, "K = +,A" becomes "K = +(0000002C),A".
  std::snprintf(ref, sizeof ref, "+(%08X)", static_cast<unsigned>(replaced));
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '+') {
      out += text[i];
    } else if (i + 1 < text.size() && text[i + 1] == '+') {
      out += "++";
      ++i;
    } else {
      out += ref;
    }
  }
  return out;
}

const StoreSection* section_at(const MessageStore* store, int section) {
  if (store == nullptr || section < 0 || section >= static_cast<int>(store->sections.size()))
    return nullptr;
  return &store->sections[static_cast<std::size_t>(section)];
}

StoreSection* section_at(MessageStore* store, int section) {
  return const_cast<StoreSection*>(section_at(static_cast<const MessageStore*>(store), section));
}

// The value part of an item text: after its first '=', leading blanks skipped.
std::optional<std::string_view> value_part(std::string_view text) {
  // Only the first '=' separates, so "K = a=b" has the value "a=b".
  std::size_t eq = text.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return field::skip_blanks(text.substr(eq + 1));
}

std::optional<std::int32_t> parse_reference(std::string_view s, std::size_t plus) {
  // The closing bracket must lie at plus + 10, so the bounds test comes first. Eight hexadecimal
  // digits just fill 32 bits; a number from 80000000 up turns negative and is_item then rejects
  // it.
  if (plus + 10 >= s.size() || s[plus + 1] != '(' || s[plus + 10] != ')') return std::nullopt;
  std::uint32_t v = 0;
  for (std::size_t k = plus + 2; k < plus + 10; ++k) {
    char c = s[k];
    int d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (c >= 'A' && c <= 'F') {
      d = c - 'A' + 10;
    } else if (c >= 'a' && c <= 'f') {
      d = c - 'a' + 10;
    } else {
      return std::nullopt;
    }
    v = v * 16 + static_cast<std::uint32_t>(d);
  }
  return static_cast<std::int32_t>(v);
}

// Resolves the '+' references of an item's value. A reference counts only when it names an
// item older than the one whose text holds it, so resolution always ends. `resolved` tells
// whether the text held any '+'.
std::string resolve_value(const MessageStore& store, std::int32_t item, bool& resolved) {
  // Take items 40 "O = +,home", 80 "O = +(00000028),B" and 120 "O = +(00000050),A". Resolving 120
  // gives "+(00000028),B,A", then "+,home,B,A", and finally "$(KVXNULL),home,B,A", because the
  // oldest '+' has nothing to refer to.
  std::string s(value_part(store_text(store, item)).value_or(""));
  struct Region {
    std::size_t end;     // end of the text put in for `owner`
    std::int32_t owner;  // item whose text this part of s came from
  };
  // Used as a stack of nested stretches, the innermost last. Stretches that end at or before the
  // current '+' are popped, so the last one left tells whose text holds it.
  std::vector<Region> regions{{s.size(), item}};
  auto shift = [&](std::ptrdiff_t by) {
    for (Region& r : regions)
      r.end = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(r.end) + by);
  };
  resolved = false;
  std::size_t pos = 0;
  for (;;) {
    std::size_t p = s.find('+', pos);
    if (p == std::string::npos) break;
    resolved = true;
    while (regions.size() > 1 && p >= regions.back().end) regions.pop_back();
    // A doubled '+' stands for a literal one: one is erased and the search goes on behind the
    // other, which would otherwise be taken for a reference.
    if (p + 1 < s.size() && s[p + 1] == '+') {
      s.erase(p, 1);
      shift(-1);
      pos = p + 1;
      continue;
    }
    std::optional<std::int32_t> ref = parse_reference(s, p);
    const std::int32_t owner = regions.back().owner;
    // Items are only appended, so a smaller offset means an older item. The is_item test rejects
    // numbers that point into the middle of a text or at a file name.
    if (ref && *ref < owner && is_item(store, *ref)) {
      std::string_view older = store_text(store, *ref);
      std::string origin;
      item_origin(origin, &store, owner);
      kvx_trace(("   - " + std::string(store_text(store, owner)) + " " + origin).c_str());
      item_origin(origin, &store, *ref);
      char hex[16];
      std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(*ref));
      kvx_trace(("   " + std::string(hex) + " -> " + std::string(older) + " " + origin).c_str());
      std::string put_in(value_part(older).value_or(""));
      s.replace(p, 11, put_in);
      // The enclosing ends move before the new region is pushed, as its own end is already counted
      // in the changed text. The position stays at p so that references inside the inserted text
      // are resolved too.
      shift(static_cast<std::ptrdiff_t>(put_in.size()) - 11);
      regions.push_back({p + put_in.size(), *ref});
      pos = p;
    } else {
      // Only the '+' itself is replaced, by ten characters, hence the shift of 9. The search
      // continues behind them.
      s.replace(p, 1, "$(KVXNULL)");
      shift(9);
      pos = p + 10;
    }
  }
  return s;
}

// Removed items match as well, so a parameter that is set again after removal gets its old slot
// back and becomes visible through the new item.
int find_key(const StoreSection& sec, const MessageStore& store, std::string_view key) {
  for (std::size_t k = 0; k < sec.slots.size(); ++k) {
    if (item_key(store_text(store, sec.slots[k])) == key) return static_cast<int>(k);
  }
  return -1;
}

}  // namespace

// Turns stored text back into its written form: "+(0000002C),A" gives "+,A" and "++" stays.
// Everything up to the next ')' is dropped, or the rest of the text when there is none.
std::string collapse_references(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text[i] != '+') continue;
    if (i + 1 < text.size() && text[i + 1] == '+') {
      out += '+';
      ++i;
    } else if (i + 1 < text.size() && text[i + 1] == '(') {
      std::size_t close = text.find(')', i + 1);
      i = close == std::string_view::npos ? text.size() : close;
    }
  }
  return out;
}

bool program_mode() { return program_mode_flag(); }

int set_program_mode(int flag) {
  int previous = program_mode_flag() ? 1 : 0;
  program_mode_flag() = flag != 0;
  return previous;
}

void reset_messages_for_tests() { program_mode_flag() = true; }

void MessageStoreDeleter::operator()(MessageStore* store) const { delete store; }

// The offset is not entered in store.items, so is_item rejects it. The terminating zero is
// required, because store_text finds the end of a text by it.
std::int32_t add_string(MessageStore& store, std::string_view text) {
  std::int32_t off = dyn_reserve(store.strings.get(), text.size() + 1);
  if (off < 0) return -1;
  unsigned char* p = store.strings->base + off;
  std::memcpy(p, text.data(), text.size());
  p[text.size()] = 0;
  return off;
}

std::int32_t add_item(MessageStore& store, const ItemHeader& header, std::string_view text) {
  std::int32_t off = dyn_reserve(store.strings.get(), kItemHeaderBytes + text.size() + 1);
  if (off < 0) return -1;
  // An item is known by the offset of its text; the header lies directly in front of it, where
  // item_header finds it.
  const std::int32_t item = off + static_cast<std::int32_t>(kItemHeaderBytes);
  set_item_header(store, item, header);
  unsigned char* p = store.strings->base + item;
  std::memcpy(p, text.data(), text.size());
  p[text.size()] = 0;
  // Offsets grow with each append, so the list stays sorted, as the binary search in is_item
  // requires.
  store.items.push_back(item);
  return item;
}

ItemHeader item_header(const MessageStore& store, std::int32_t item) {
  const unsigned char* p = store.strings->base + item - kItemHeaderBytes;
  ItemHeader h;
  h.origin = get<std::int32_t>(p);
  h.previous = get<std::int32_t>(p + 4);
  h.line = get<std::uint16_t>(p + 8);
  h.flags = p[10];
  return h;
}

void set_item_header(MessageStore& store, std::int32_t item, const ItemHeader& header) {
  unsigned char* p = store.strings->base + item - kItemHeaderBytes;
  put<std::int32_t>(p, header.origin);
  put<std::int32_t>(p + 4, header.previous);
  put<std::uint16_t>(p + 8, header.line);
  p[10] = header.flags;
  p[11] = 0;
}

// The view points into the arena, so do not keep it across add_string or add_item, which may make
// the arena grow.
std::string_view store_text(const MessageStore& store, std::int32_t offset) {
  return reinterpret_cast<const char*>(store.strings->base + offset);
}

bool is_item(const MessageStore& store, std::int32_t offset) {
  return std::binary_search(store.items.begin(), store.items.end(), offset);
}

std::string_view item_key(std::string_view text) {
  std::size_t eq = text.find('=');
  return field::trim(eq == std::string_view::npos ? text : text.substr(0, eq));
}

// The section index must be valid, as it is not checked here. Origin is the offset of the file
// name in the arena, or negative for a value set by the program.
bool merge_parameter(MessageStore& store, int section, std::string_view text, std::int32_t origin,
                     int line) {
  StoreSection& sec = store.sections[static_cast<std::size_t>(section)];
  ItemHeader h;
  h.origin = origin;
  h.line = static_cast<std::uint16_t>(line);
  h.flags = program_mode() ? kItemProgramSet : 0;
  int k = find_key(sec, store, item_key(text));
  if (k < 0) {
    std::int32_t item = add_item(store, h, text);
    if (item < 0) return false;
    sec.slots.push_back(item);
    return true;
  }
  std::int32_t replaced = sec.slots[static_cast<std::size_t>(k)];
  h.previous = replaced;
  std::int32_t item = add_item(store, h, encode_references(text, replaced));
  if (item < 0) return false;
  // The slot changes only after the new item is stored, so a failure leaves the old value in
  // force. The parameter keeps its index within the section.
  sec.slots[static_cast<std::size_t>(k)] = item;
  return true;
}

StorePtr new_store() {
  ArenaOwner strings(dyn_new(kRootIncrement));
  if (!strings) return nullptr;
  StorePtr store(new MessageStore);
  store->strings = std::move(strings);
  return store;
}

Status free_store(StorePtr store) {
  store.reset();
  return KF_OK;
}

// The match is exact and the first section of that name wins; add_section does not look for
// duplicates, so a later one is reached by index only.
int find_section(const MessageStore* store, const std::string& name) {
  if (store == nullptr) return -1;
  for (std::size_t i = 0; i < store->sections.size(); ++i) {
    if (store->sections[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

std::optional<std::string> section_name(const MessageStore* store, int section) {
  const StoreSection* sec = section_at(store, section);
  if (sec == nullptr) return std::nullopt;
  return sec->name;
}

int section_count(const MessageStore* store) {
  return store == nullptr ? 0 : static_cast<int>(store->sections.size());
}

// Removed items are counted, since they keep their slots; -1 tells a missing section from an empty
// one, which gives 0.
int item_count(const MessageStore* store, int section) {
  const StoreSection* sec = section_at(store, section);
  return sec == nullptr ? -1 : static_cast<int>(sec->slots.size());
}

std::optional<std::string> get_store_item(const MessageStore* store, int section, int index) {
  const StoreSection* sec = section_at(store, section);
  if (sec == nullptr || index < 0 || index >= static_cast<int>(sec->slots.size()))
    return std::nullopt;
  std::int32_t item = sec->slots[static_cast<std::size_t>(index)];
  if (item_header(*store, item).flags & kItemRemoved) return std::string();
  return std::string(store_text(*store, item));
}

std::optional<StoreValue> find_value(const MessageStore* store, int section,
                                     const std::string& key) {
  const StoreSection* sec = section_at(store, section);
  if (sec == nullptr) return std::nullopt;
  for (std::int32_t item : sec->slots) {
    if (item_header(*store, item).flags & kItemRemoved) continue;
    if (item_key(store_text(*store, item)) != key) continue;
    bool resolved = false;
    std::string text = resolve_value(*store, item, resolved);
    // Any '+' in the text, even a doubled one, gives item -1 in place of the offset.
    return StoreValue{std::move(text), resolved ? -1 : item};
  }
  return std::nullopt;
}

std::optional<std::string> get_value(const MessageStore* store, int section,
                                     const std::string& key) {
  std::optional<StoreValue> v = find_value(store, section, key);
  if (!v) return std::nullopt;
  return std::move(v->text);
}

Status item_origin(std::string& out, const MessageStore* store, std::int32_t item) {
  out.clear();
  if (item == -1) {
    out = "set by program";
    return KF_OK;
  }
  if (store == nullptr || !is_item(*store, item)) return KF_FAIL;
  ItemHeader h = item_header(*store, item);
  if (h.origin < 0) {
    out = "set by program";
  } else {
    out = "from '" + std::string(store_text(*store, h.origin)) + "' line " + std::to_string(h.line);
  }
  return KF_OK;
}

int add_section(MessageStore* store, const std::string& name) {
  if (store == nullptr) return -1;
  StoreSection sec;
  sec.name = name.substr(0, kSectionNameMax);
  store->sections.push_back(std::move(sec));
  return static_cast<int>(store->sections.size()) - 1;
}

Status set_parameter(MessageStore* store, int section, const std::string& text) {
  StoreSection* sec = section_at(store, section);
  if (sec == nullptr) return KF_FAIL;
  std::string_view line = field::skip_blanks(text);
  if (line.find('=') == std::string_view::npos) {
    kvx_message(("set_parameter : The program is trying to modify a non-parameter message: [" +
                 sec->name + "] " + text + "\n")
                    .c_str());
    return KF_FAIL;
  }
  return merge_parameter(*store, section, line, -1, 0) ? KF_OK : KF_FAIL;
}

Status set_message(MessageStore* store, int section, int index, const std::string& text) {
  StoreSection* sec = section_at(store, section);
  if (sec == nullptr || index < 0) return KF_FAIL;
  ItemHeader h;
  h.flags = program_mode() ? kItemProgramSet : 0;
  if (index < static_cast<int>(sec->slots.size())) {
    std::int32_t replaced = sec->slots[static_cast<std::size_t>(index)];
    h.previous = replaced;
    std::int32_t item = add_item(*store, h, encode_references(text, replaced));
    if (item < 0) return KF_FAIL;
    sec->slots[static_cast<std::size_t>(index)] = item;
    return KF_OK;
  }
  // Fills the gap so that the text lands exactly at its index: with 2 slots and index 4, fillers
  // take 2 and 3. If an append fails, the fillers already added stay.
  while (static_cast<int>(sec->slots.size()) < index) {
    std::int32_t filler = add_item(*store, h, "undefined message");
    if (filler < 0) return KF_FAIL;
    sec->slots.push_back(filler);
  }
  std::int32_t item = add_item(*store, h, text);
  if (item < 0) return KF_FAIL;
  sec->slots.push_back(item);
  return KF_OK;
}

Status remove_parameter(MessageStore* store, int section, const std::string& text) {
  StoreSection* sec = section_at(store, section);
  if (sec == nullptr) return KF_FAIL;
  int k = find_key(*sec, *store, item_key(text));
  if (k < 0) return KF_NOTFOUND;
  // Follows the previous links until a negative one, marking the replaced items too. Nothing
  // leaves the slots, so the indexes of other items do not change, and removing the same key twice
  // succeeds again.
  for (std::int32_t item = sec->slots[static_cast<std::size_t>(k)]; item >= 0;) {
    ItemHeader h = item_header(*store, item);
    h.flags |= kItemRemoved;
    set_item_header(*store, item, h);
    item = h.previous;
  }
  return KF_OK;
}

std::string unescape_newlines(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A backslash before any other character, or at the end of the text, is copied unchanged.
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
      out += '\n';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

void unescape_store(MessageStore* store) {
  if (store == nullptr) return;
  for (const StoreSection& sec : store->sections) {
    for (std::int32_t item : sec.slots) {
      std::string text = unescape_newlines(std::string(store_text(*store, item)));
      // The text only shrinks, so it is rewritten in place.
      unsigned char* p = store->strings->base + item;
      // The length includes the terminating zero, which marks the new, earlier end. The bytes
      // behind it stay unused, so the offsets of the other items remain right.
      std::memcpy(p, text.c_str(), text.size() + 1);
    }
  }
}

}  // namespace kvx
