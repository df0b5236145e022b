// The keyed record store: key tables, values, and the record operations of one access.
#include <algorithm>
#include <cstring>

#include "services/base/posix_layer.h"
#include "services/files/record_file.h"
#include "services/files/record_items.h"
#include "services/files/typed_records.h"
#include "services/names/name_expansion.h"
#include "services/stores/keyed_store_internal.h"

namespace kvx::keyed {

// A text has no fixed size, so its figure is the read buffer, which bounds it together with its
// NUL. The other sizes match what value_bytes produces, for example 20 for a shape: four reals
// (16) and one integer (4). An untyped key gives 0.
int value_size(ValueType type) {
  switch (type) {
    case ValueType::text:
      return kTextReadBuffer;
    case ValueType::integer:
    case ValueType::real:
      return 4;
    case ValueType::pair:
      return 8;
    case ValueType::shape:
      return 20;
    case ValueType::none:
      break;
  }
  return 0;
}

// The image of a value outside the file, in native byte order; value_from_bytes is its inverse,
// and the two must change together. A text gives just its own characters, without NUL or padding.
std::vector<char> value_bytes(ValueType type, const Value& v) {
  std::vector<char> out;
  auto append = [&out](const void* p, std::size_t n) {
    const char* c = static_cast<const char*>(p);
    out.insert(out.end(), c, c + n);
  };
  switch (type) {
    case ValueType::text:
      out.assign(v.text.begin(), v.text.end());
      break;
    case ValueType::integer:
      append(&v.ints[0], 4);
      break;
    case ValueType::real:
      append(&v.reals[0], 4);
      break;
    case ValueType::pair:
      append(v.ints.data(), 8);
      break;
    case ValueType::shape:
      // The reals come before the integer here, whereas read_record and write_record pass the
      // integer first. The two orders are independent, so an image must not be taken for a
      // record's contents.
      append(v.reals.data(), 16);
      append(&v.ints[0], 4);
      break;
    case ValueType::none:
      break;
  }
  return out;
}

// For the fixed-size types the caller must supply at least value_size(type) bytes, since the
// length is not checked here. Copying with memcpy lets the bytes start at any alignment. Parts
// that the type does not use keep their defaults.
Value value_from_bytes(ValueType type, std::string_view bytes) {
  Value v;
  switch (type) {
    case ValueType::text:
      v.text.assign(bytes);
      break;
    case ValueType::integer:
      std::memcpy(&v.ints[0], bytes.data(), 4);
      break;
    case ValueType::real:
      std::memcpy(&v.reals[0], bytes.data(), 4);
      break;
    case ValueType::pair:
      std::memcpy(v.ints.data(), bytes.data(), 8);
      break;
    case ValueType::shape:
      std::memcpy(v.reals.data(), bytes.data(), 16);
      std::memcpy(&v.ints[0], bytes.data() + 16, 4);
      break;
    case ValueType::none:
      break;
  }
  return v;
}

// C++ remainders take the sign of the dividend, so 100 is added before the second reduction to
// bring negative codes into 0 to 99: 142 gives 42, and -5 gives -5, then 95.
int numbered_key_number(int code) { return (code % 100 + 100) % 100; }

// Missing characters and characters that are not digits count as 0, so "42" gives 42, "4" gives 40
// and "A7" gives 7.
int key_decimal_value(std::string_view key) {
  auto digit = [](char c) { return c >= '0' && c <= '9' ? c - '0' : 0; };
  return digit(key.size() > 0 ? key[0] : '0') * 10 + digit(key.size() > 1 ? key[1] : '0');
}

// The numbered row takes its key from the slot, so the answer depends on the last set_slot. The
// result is a copy and stays as it is when the slot changes later.
std::string KeyTable::key(int k) const {
  if (k == numbered_) return std::string(slot_.data(), 2);
  return std::string(defs_[static_cast<std::size_t>(k)].key);
}

// Codes of rows 1 to numbered_ map straight to their row and leave the slot alone. Any other code
// rewrites the slot and gives the numbered row, so that index stands for this code only until the
// slot is set again.
int KeyTable::index_of_code(int code) {
  if (code > kFirstCode && code <= kFirstCode + numbered_) return code - kFirstCode;
  set_slot(code);
  return numbered_;
}

int KeyTable::index_of_key(std::string_view key) const {
  for (int k = 1; k < numbered_; ++k)
    if (defs_[static_cast<std::size_t>(k)].key == key) return k;
  return -1;
}

// The key has two digits with a leading zero: 7 gives "07" and 142 gives "42".
void KeyTable::set_slot(int number) {
  const int n = numbered_key_number(number);
  slot_ = {static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
}

Status store_path(std::string_view directory, std::string_view file, std::size_t field,
                  std::string& path) {
  // Trailing blanks and control characters go, so a blank-padded field can be passed as it is. The
  // cast matters where char is signed: bytes from 128 up would otherwise compare as negative and
  // be trimmed too.
  while (!directory.empty() && static_cast<unsigned char>(directory.back()) <= 32)
    directory.remove_suffix(1);
  path.assign(directory);
  path += '/';
  path += file;
  return normalise_name(path, field);
}

// Tries update (or create for a missing file), then create, then read-only. The mode of the last
// try is left in mode, so the caller can tell whether it may write. When all fail, the status is
// that of the read-only try.
Status open_store_file(int handle, const std::string& path, int& mode) {
  const bool exists = posix::file_attributes(path).has_value();
  mode = exists ? kModeUpdate : kModeCreate;
  int h = handle;
  Status s = fbopens(h, path, mode);
  if (s == KF_OK) return s;
  // The attributes are read again because the file may have disappeared since the first look. Only
  // a missing or empty file is created anew, so one with contents is never replaced here.
  const auto attrs = posix::file_attributes(path);
  if (!attrs || (!attrs->is_directory && attrs->size == 0)) {
    mode = kModeCreate;
    h = handle;
    s = fbopens(h, path, mode);
    if (s == KF_OK) return s;
  }
  mode = kModeRead;
  h = handle;
  return fbopens(h, path, mode);
}

namespace {

// The layout of a record of key index k (the descriptor itself is a valid layout).
std::string_view layout_of(const KeyTable& keys, int k) { return keys.descriptor(k); }

// Reads the head of record n: descriptor, status byte and key, and its room.
Status read_head(int handle, int n, RecordHead& head) {
  // The fetch makes record n the current one; the shape and the three fbgetc calls then work on
  // it, and must stay in the stored order: status, first key character, second key character.
  Status s = seq_fetch(handle, n);
  if (s != KF_OK) return s;
  RecordShape shape;
  if (fb_current_shape(shape) != KF_OK) return KF_BADHANDLE;
  head.descriptor = shape.descriptor;
  // The 4 bytes taken off are the descriptor's NUL, the status byte and the two key characters.
  // What is left is the room for the value, including a text's NUL.
  head.room = shape.length - static_cast<int>(shape.descriptor.size()) - 4;
  if ((s = fbgetc(head.status)) != KF_OK) return s;
  if ((s = fbgetc(head.key[0])) != KF_OK) return s;
  return fbgetc(head.key[1]);
}

// Writes one status byte over record n (it lies just past the descriptor's NUL).
Status write_status(int handle, int n, const RecordHead& head, char status) {
  const std::uint8_t byte = static_cast<std::uint8_t>(status);
  return seq_patch(handle, n, head.descriptor.size() + 1, std::span<const std::uint8_t>(&byte, 1));
}

// Reads record n with key index k's layout into its status, key and value.
Status read_record(int handle, const KeyTable& keys, int k, int n, char& status,
                   std::array<char, 2>& key, Value& v) {
  const std::string_view layout = layout_of(keys, k);
  switch (keys.type(k)) {
    case ValueType::text: {
      Status s = seq_read(handle, n, layout, {&status, &key[0], &key[1], &v.text});
      // Room bytes are not part of the text.
      while (!v.text.empty() && v.text.back() == '\1') v.text.pop_back();
      // One byte less than the read buffer, so that the text and its NUL still fit a buffer of
      // that size.
      if (v.text.size() >= static_cast<std::size_t>(kTextReadBuffer))
        v.text.resize(kTextReadBuffer - 1);
      return s;
    }
    case ValueType::integer:
      return seq_read(handle, n, layout, {&status, &key[0], &key[1], &v.ints[0]});
    case ValueType::real:
      return seq_read(handle, n, layout, {&status, &key[0], &key[1], &v.reals[0]});
    case ValueType::pair:
      return seq_read(handle, n, layout, {&status, &key[0], &key[1], &v.ints[0], &v.ints[1]});
    case ValueType::shape:
      return seq_read(handle, n, layout,
                      {&status, &key[0], &key[1], &v.ints[0], &v.reals[0], &v.reals[1], &v.reals[2],
                       &v.reals[3]});
    case ValueType::none:
      break;
  }
  return KF_SYNTAX;
}

// Writes a live record of key index k: n 0 appends (the new number back in n), n >= 1 rewrites
// record n in place. A text is written with its string room.
Status write_record(int handle, const KeyTable& keys, int k, int& n, const Value& v) {
  const std::string_view layout = layout_of(keys, k);
  const std::string key = keys.key(k);
  std::int32_t number = n;
  Status s = KF_SYNTAX;
  switch (keys.type(k)) {
    case ValueType::text: {
      std::string roomed = v.text;
      // The text is filled up with '\1' to its string room, which lets a longer text reuse the
      // record later. read_record strips these bytes, so '\1' characters at the end of a text are
      // not kept.
      roomed.resize(static_cast<std::size_t>(string_room(static_cast<int>(v.text.size()))), '\1');
      s = seq_write(handle, number, layout, {kLive, key[0], key[1], std::string_view(roomed)});
      break;
    }
    case ValueType::integer:
      s = seq_write(handle, number, layout, {kLive, key[0], key[1], v.ints[0]});
      break;
    case ValueType::real:
      s = seq_write(handle, number, layout, {kLive, key[0], key[1], v.reals[0]});
      break;
    case ValueType::pair:
      s = seq_write(handle, number, layout, {kLive, key[0], key[1], v.ints[0], v.ints[1]});
      break;
    case ValueType::shape:
      s = seq_write(
          handle, number, layout,
          {kLive, key[0], key[1], v.ints[0], v.reals[0], v.reals[1], v.reals[2], v.reals[3]});
      break;
    case ValueType::none:
      break;
  }
  // On failure n keeps the caller's number.
  if (s == KF_OK) n = number;
  return s;
}

// Releases after an operation: a failure of the release goes to the position when the
// operation itself succeeded.
void release_into(RecordAccess& access, int& position) {
  Status s = KF_OK;
  access.release(s);
  // A negative position already holds the operation's own status, which must not be hidden by a
  // later one.
  if (position >= 0 && s != KF_OK) position = s;
}

// Opens for one operation; on failure the status goes to the position.
bool open_into(RecordAccess& access, int& position) {
  Status s = KF_OK;
  if (access.open(s) == 1 && s == KF_OK) return true;
  // An open that fails without giving a status still has to leave an error in the position, or the
  // caller would take the old value for a record number.
  position = s != KF_OK ? s : KF_BADHANDLE;
  return false;
}

// A reserved record is hidden from searches like a deleted one, but find_free_record accepts only
// kDeleted, so a reserved record is not handed out a second time.
bool is_deleted(char status) { return status == kDeleted || status == kReserved; }

// Does a record of descriptor `descriptor` qualify as a free record for `code`?
bool descriptor_matches(const KeyTable& keys, int code, std::string_view descriptor) {
  // Codes 0 and 100 accept every descriptor of the store's usual length. Otherwise a row may be
  // given by its code or its bare index: 103 and 3 both mean row 3 when the table has that many
  // rows. Remaining codes mean the numbered slot.
  if (code == 0 || code == kFirstCode) return descriptor.size() == kDescriptorLength;
  int k;
  if (code > kFirstCode && code <= kFirstCode + keys.numbered())
    k = code - kFirstCode;
  else if (code >= 1 && code <= keys.numbered())
    k = code;
  else
    k = keys.numbered();
  return descriptor == keys.descriptor(k);
}

}  // namespace

// The search starts after position, so passing the result back in walks through all live records
// of the key. Any failure to read a head ends the search as KF_EOF, and position then stays
// unchanged.
Status find_next(int handle, const KeyTable& keys, int k, int& position) {
  const std::string key = keys.key(k);
  RecordHead head;
  for (int n = position + 1;; ++n) {
    if (read_head(handle, n, head) != KF_OK) return KF_EOF;
    if (is_deleted(head.status)) continue;
    if (head.key[0] == key[0] && head.key[1] == key[1]) {
      position = n;
      return KF_OK;
    }
  }
}

// Reads the first live record of the key after position, not the record at position: 0 or a
// negative number searches from record 1, and 4 from record 5. Afterwards position holds the
// number found or a negative status, and on a failed read the value is empty.
void get_value(RecordAccess& access, KeyTable& keys, int k, int& position, Value& value) {
  value = Value{};
  if (!open_into(access, position)) return;
  const int h = access.handle();
  int p = position < 0 ? 0 : position;
  Status s = KF_OK;
  // The starting record must itself be readable. Otherwise its own status is reported, where
  // find_next would turn it into KF_EOF.
  if (p >= 1) {
    RecordHead head;
    s = read_head(h, p, head);
  }
  if (s == KF_OK) s = find_next(h, keys, k, p);
  if (s == KF_OK) {
    char status = kLive;
    std::array<char, 2> key{};
    s = read_record(h, keys, k, p, status, key, value);
  }
  if (s != KF_OK) value = Value{};
  position = s != KF_OK ? s : p;
  release_into(access, position);
}

// Returns the length stored, which may be less than the text's: "seven" in a buffer of 4 gives
// "sev" and 3. An empty buffer is refused before the store is opened, as it has no place for the
// NUL.
int get_text(RecordAccess& access, KeyTable& keys, int k, int& position, std::span<char> buffer) {
  std::fill(buffer.begin(), buffer.end(), '\0');
  if (buffer.empty()) {
    position = KF_SMALL;
    return 0;
  }
  Value v;
  get_value(access, keys, k, position, v);
  if (position <= 0) return 0;
  const std::size_t n = std::min(v.text.size(), buffer.size() - 1);
  std::memcpy(buffer.data(), v.text.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

// Blanks start at the NUL that get_text left, so "sev" in a field of 4 becomes "sev ". When
// position shows a failure the whole field is blanked.
void pad_field(std::span<char> field, int position, int length) {
  const int from = position > 0 ? std::max(length, 0) : 0;
  for (std::size_t i = static_cast<std::size_t>(from); i < field.size(); ++i) field[i] = ' ';
}

// The sign of position selects the record: n >= 1 rewrites record n, 0 appends, and -n looks for a
// free record from n onwards and appends when there is none.
void put_value(RecordAccess& access, KeyTable& keys, int k, int& position, const Value& value) {
  const bool text = keys.type(k) == ValueType::text;
  const int room = text ? string_room(static_cast<int>(value.text.size())) : 0;
  // Refused before anything is reserved, so that a refused text leaves no record reserved, and
  // before the put flag is set: no release follows to clear it, and a flag left set would keep
  // the empty file that the next access creates.
  if (room > kMaxStringRoom) {
    position = KF_TOOLONG;
    return;
  }
  access.note_put();
  if (position < 0) {
    // find_free_record starts one past the position it is given, so -1 becomes 0 and searches from
    // record 1, and -5 becomes 4 and searches from record 5.
    int start = -position - 1;
    // A text needs one byte more than its string room, for the NUL that the record's room also
    // counts.
    int size = text ? room + 1 : value_size(keys.type(k));
    // The search opens and releases the store by itself, so the record is marked reserved to hold
    // it until the write below makes it live. When nothing is found start becomes 0, which
    // appends.
    find_free_record(access, keys, kFirstCode + k, size, start, 1);
    position = start;
  }
  if (!open_into(access, position)) return;
  int n = position;
  Status s = write_record(access.handle(), keys, k, n, value);
  position = s != KF_OK ? s : n;
  release_into(access, position);
}

void delete_key(RecordAccess& access, KeyTable& keys, int k, int& position) {
  if (!open_into(access, position)) return;
  const int h = access.handle();
  Status s = KF_OK;
  // With a record number only that record is deleted, provided its layout and key are those of k.
  // One already deleted or reserved is left alone and counts as success.
  if (position >= 1) {
    RecordHead head;
    s = read_head(h, position, head);
    if (s == KF_OK && head.descriptor != keys.descriptor(k)) s = KF_SYNTAX;
    if (s == KF_OK && !is_deleted(head.status)) {
      const std::string key = keys.key(k);
      if (head.key[0] != key[0] || head.key[1] != key[1])
        s = KF_MISMATCH;
      else
        s = write_status(h, position, head, kDeleted);
    }
  } else {
    int p = 0;
    // Without a record number, every live record of the key is deleted. The end of the search does
    // not go into s, so finding none is no error.
    while (s == KF_OK && find_next(h, keys, k, p) == KF_OK) {
      RecordHead head;
      s = read_head(h, p, head);
      if (s == KF_OK) s = write_status(h, p, head, kDeleted);
    }
  }
  if (s != KF_OK) position = s;
  release_into(access, position);
}

void find_key(RecordAccess& access, KeyTable& keys, int k, int& position) {
  if (!open_into(access, position)) return;
  // Unlike get_value, the starting record is not checked, so a position past the last record gives
  // KF_EOF.
  int p = position < 0 ? 0 : position;
  Status s = find_next(access.handle(), keys, k, p);
  position = s != KF_OK ? s : p;
  release_into(access, position);
}

// On failure both room and position receive the status.
void record_capacity(RecordAccess& access, int& position, int& room) {
  if (!open_into(access, position)) {
    room = position;
    return;
  }
  room = seq_capacity(access.handle(), position);
  if (room < 0) position = room;
  release_into(access, position);
}

void find_free_record(RecordAccess& access, KeyTable& keys, int code, int& size, int& position,
                      int reserve) {
  // The inputs are saved first because position is cleared at once: 0 is the answer for nothing
  // found and for every failure. size changes only on success, to the room of the record found.
  const int start = position + 1;
  const int wanted = size;
  position = 0;
  Status s = KF_OK;
  if (access.open(s) != 1 || s != KF_OK) return;
  const int h = access.handle();
  int best = 0;
  int best_room = -1;
  RecordHead head;
  for (int n = start < 1 ? 1 : start; read_head(h, n, head) == KF_OK; ++n) {
    if (head.status != kDeleted || !descriptor_matches(keys, code, head.descriptor)) continue;
    if (head.room < wanted) continue;
    // A positive size takes the first record that is large enough and can reserve it. Otherwise
    // the scan runs to the end for the largest room, the later record winning a tie, and reserves
    // nothing.
    if (wanted > 0) {
      best = n;
      best_room = head.room;
      if (reserve != 0) s = write_status(h, n, head, kReserved);
      break;
    }
    if (head.room >= best_room) {
      best = n;
      best_room = head.room;
    }
  }
  Status r = KF_OK;
  access.release(r);
  if (s != KF_OK || r != KF_OK || best == 0) return;
  position = best;
  size = best_room;
}

// The records after position are marked deleted one by one and stay in the file for reuse: 3
// deletes from record 4 on, 0 deletes them all. Afterwards position holds a status, not a record
// number.
void truncate_records(RecordAccess& access, int& position) {
  if (!open_into(access, position)) return;
  const int h = access.handle();
  Status s = KF_OK;
  RecordHead head;
  for (int n = (position < 0 ? 0 : position) + 1; s == KF_OK && read_head(h, n, head) == KF_OK; ++n)
    s = write_status(h, n, head, kDeleted);
  Status r = KF_OK;
  access.release(r);
  position = s != KF_OK ? s : r;
}

}  // namespace kvx::keyed
