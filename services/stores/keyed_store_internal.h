// The keyed record store shared by the work-zone record file (zone.inf) and the per-tool record
// files (outil<N>.inf). Not for use outside the services library.
//
// A store is a typed sequential record file (services/files/typed_records.h) in which every record
// holds one keyed value. Record layout (body, after the 4-byte record link):
//
//   offset  size     content
//   0       15       type descriptor, by value type (every descriptor is 15 characters):
//                      text   "001C 002C 001S "   integer "001C 002C 001I "
//                      real   "001C 002C 001R "   pair    "001C 002C 002I "
//                      shape  "003C 001I 004R "   (tool records only)
//   15      1        NUL
//   16      1        record status: ' ' live, 'X' deleted (room reusable), 'x' deleted and
//                    reserved by a caller (never offered again)
//   17      2        key: two letters, or the two digits of a numbered key
//   19      ...      the value: a counted string written with room (length byte, the text,
//                    bytes of value 1 up to the room), one integer, one real, two integers, or
//                    the shape's integer type and four reals X, Y, Zmax, Zmin
//
// So the status byte always lies 20 bytes after the start of the record link. A text of length
// L is stored with a string room of (L div 80) x 80 + 80 characters; a room above 256 (a text of
// 240 characters or more) is refused. The room of a record (what it offers to a later value) is
// body length - descriptor length - 4: the string room + 1 for a text record.
//
// The mechanism is written once: the key table, the search and the record operations of an open
// file, the access bracket (open under the lock file, the operation, release) through the
// RecordAccess interface, the in-memory copy (MemCopy) and the per-key entry points
// (services/stores/key_entries_internal.h). The zone and tool modules configure it with their
// key tables (services/stores/key_tables.h), paths and locks.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "services/base/status.h"
#include "services/stores/key_tables.h"

namespace kvx::keyed {

// Bytes of a value through the by-code entry points: a text buffer 256, an integer or real 4, a
// pair 8, a shape 20 (X, Y, Zmax, Zmin as 32-bit reals, then the 32-bit integer type).
int value_size(ValueType type);

inline constexpr int kRoomStep = 80;         // string rooms are multiples of 80 characters
inline constexpr int kMaxStringRoom = 256;   // a larger room is refused with KF_TOOLONG
inline constexpr int kTextReadBuffer = 256;  // a stored text is read into this many bytes
inline constexpr std::size_t kDescriptorLength = 15;

// The type descriptor of the records of a value type (none: "", the "??" row).
constexpr std::string_view descriptor_of(ValueType type) {
  switch (type) {
    case ValueType::text:
      return "001C 002C 001S ";
    case ValueType::integer:
      return "001C 002C 001I ";
    case ValueType::real:
      return "001C 002C 001R ";
    case ValueType::pair:
      return "001C 002C 002I ";
    case ValueType::shape:
      return "003C 001I 004R ";
    case ValueType::none:
      break;
  }
  return "";
}

// String room of a text of `length` characters.
inline int string_room(int length) { return length / kRoomStep * kRoomStep + kRoomStep; }

// One record value. Text: `text`; integer: ints[0]; real: reals[0]; pair: ints[0], ints[1];
// shape: ints[0] the type, reals[0..3] X, Y, Zmax, Zmin.
struct Value {
  std::string text;
  std::array<std::int32_t, 2> ints{};
  std::array<float, 4> reals{};
};

// The value as the bytes of the by-code entry points (native order), and back. `bytes` must
// hold value_size(type) bytes; a text takes all of `bytes`.
std::vector<char> value_bytes(ValueType type, const Value& v);
Value value_from_bytes(ValueType type, std::string_view bytes);

// Record statuses.
inline constexpr char kLive = ' ';
inline constexpr char kDeleted = 'X';
inline constexpr char kReserved = 'x';

// The key table of a store at run time, on the rows of its KeyList: index 0 is "??" (any
// record), indexes 1 to numbered - 1 the named keys, index `numbered` (the last row) the
// numbered slot, whose key is the two digits last written into it ("00" at start; shared state
// of the module that owns the table).
class KeyTable {
 public:
  explicit KeyTable(std::span<const KeySpec> defs)
      : defs_(defs), numbered_(static_cast<int>(defs.size()) - 1) {}

  int numbered() const { return numbered_; }
  // Code of the last named key: higher codes, and codes below 101 other than 100, are numbered.
  int last_named_code() const { return kFirstCode + numbered_ - 1; }
  ValueType type(int k) const { return defs_[static_cast<std::size_t>(k)].type; }
  std::string_view descriptor(int k) const { return descriptor_of(type(k)); }
  // The key of index k (the slot's current digits for the numbered index).
  std::string key(int k) const;
  // The index of a code: 101 up to 100 + numbered by the table (the slot as it stands for the
  // last), any other code the numbered slot with the digits of (code mod 100) written into it.
  int index_of_code(int code);
  // Index of a named key (1 to numbered - 1), or -1.
  int index_of_key(std::string_view key) const;
  // Writes the two digits of number mod 100 into the slot.
  void set_slot(int number);
  void reset_slot() { slot_ = {'0', '0'}; }

 private:
  std::span<const KeySpec> defs_;
  int numbered_;
  std::array<char, 2> slot_{'0', '0'};
};

// The digits of a numbered key (code mod 100, taken non-negative) and back (non-digits count 0).
int numbered_key_number(int code);
int key_decimal_value(std::string_view key);

// The access bracket of a store: how its module opens its file under the lock and releases it.
class RecordAccess {
 public:
  virtual ~RecordAccess() = default;
  // Opens the file (or, when held, selects it): 1 when open, with `status` 0; else 0 and the
  // failure in `status`.
  virtual int open(Status& status) = 0;
  // Releases an open, unheld file and its lock; nothing when held.
  virtual void release(Status& status) = 0;
  // Open and kept open and locked; unhold releases.
  virtual int hold(Status& status) = 0;
  virtual void unhold(Status& status) = 0;
  virtual bool held() const = 0;
  // The record-file handle of the open file.
  virtual int handle() const = 0;
  // Notes that something was put since the open (an empty file is then kept).
  virtual void note_put() = 0;
  // With the file open and locked: closes it, deletes it and opens a new empty one; the lock is
  // kept throughout.
  virtual Status recreate() = 0;
  // With the file open and locked: closes it (its header written) and opens it again for
  // update; the lock is kept throughout.
  virtual Status reopen() = 0;
  // With the file open and locked: closes and deletes it, keeping the lock (a later release
  // frees the lock).
  virtual Status close_and_delete() = 0;
};

// The file side of a store's state, kept by its module.
struct StoreFile {
  int handle = 0;  // record-file handle while open
  int mode = 0;    // open mode last used
  bool open = false;
  bool put = false;  // something was put since the open
  std::string path;  // the record file
};

// The part of the access bracket that is the same for every store, on its module's StoreFile.
// The module adds what differs between stores: its paths, its locks and how it holds a file
// (open, release, hold, unhold, held, close_and_delete).
class StoreAccess : public RecordAccess {
 public:
  explicit StoreAccess(StoreFile& file) : file_(file) {}

  int handle() const override { return file_.handle; }
  void note_put() override { file_.put = true; }
  Status recreate() override;
  Status reopen() override;

 protected:
  // Opens file_.path on `handle` (open_store_file); on success that is the open file. Returns
  // the open's status.
  Status open_file(int handle);
  // Selects the open file after an open that gave `status`: 1 when that is 0, the file is open
  // and it could be selected; else 0, with KF_BADHANDLE in `status` when the selection failed.
  int select_file(Status& status) const;
  // Closes the open file, deleting it when it holds no record and nothing was put; returns the
  // close status.
  Status close_file();
  // Closes the file when open and deletes it; the put flag is cleared. Returns the close status;
  // `deleted` tells whether the file was deleted.
  Status close_and_delete_file(bool& deleted);

  // A free record-file handle; 0 with KF_BADHANDLE in `status` when there is none.
  static int free_handle(Status& status);

  StoreFile& file_;

 private:
  // Opens the closed file again on its handle in `mode`, selected when open; the open's status.
  Status open_closed(int mode);
};

// --- Files of a store ---

// <directory>/<file>, the directory without its trailing blanks (bytes 0 to 32), expanded and
// normalised within `field` characters: 0 or the expansion's failure.
Status store_path(std::string_view directory, std::string_view file, std::size_t field,
                  std::string& path);

// Opens a store's file on `handle`: for update when it exists, else created. When that fails, a
// new file is created only when none exists or it is empty; otherwise it is opened read-only,
// and if that fails too the status is returned with the file untouched. `mode` receives the
// mode of the last attempt.
Status open_store_file(int handle, const std::string& path, int& mode);

// --- Record operations of an open file (handle) ---

// The head of record n: its type descriptor, status byte, key and record room.
struct RecordHead {
  std::string descriptor;
  char status = kLive;
  std::array<char, 2> key{};
  int room = 0;  // body length - descriptor length - 4
};

// The next live record of key index k after record `position` (0: from the first record); the
// record number goes to `position`. KF_EOF when there is none (or on any read failure).
Status find_next(int handle, const KeyTable& keys, int k, int& position);

// --- Operations of one access: open, operate, release; statuses and record numbers in
// `position` as the zone and tool records define them ---

// Get of key index k: position 0 the first live record of the key, n >= 1 the next after record
// n. A text has its trailing bytes of value 1 dropped.
void get_value(RecordAccess& access, KeyTable& keys, int k, int& position, Value& value);
// Get of the text of key index k into a caller's buffer, which is cleared first (an empty
// buffer: KF_SMALL). The text is copied whole when shorter than the buffer, else cut to size - 1
// characters; NUL-terminated. Returns the length copied.
int get_text(RecordAccess& access, KeyTable& keys, int k, int& position, std::span<char> buffer);
// Blank-pads a by-reference field after a get that copied `length` bytes: from that length when
// the get found a record (position > 0), else the whole field.
void pad_field(std::span<char> field, int position, int length);
// A text given NUL-terminated: up to its first NUL, or whole when it has none.
inline std::string_view before_nul(std::string_view text) {
  return text.substr(0, text.find('\0'));
}
// Put of key index k: position 0 appends, n >= 1 rewrites record n in place, -m reuses the first
// deleted record of the same type with room enough from record m on (else appends). The put flag
// is set. A text of 240 characters or more: KF_TOOLONG, nothing reserved or written, no flag set.
void put_value(RecordAccess& access, KeyTable& keys, int k, int& position, const Value& value);
// Delete of key index k: position 0 every live record of the key, n >= 1 record n only (another
// key: KF_MISMATCH; another value type: KF_SYNTAX; already deleted: left as it is).
void delete_key(RecordAccess& access, KeyTable& keys, int k, int& position);
// The next live record of key index k after the position, or KF_EOF.
void find_key(RecordAccess& access, KeyTable& keys, int k, int& position);
// The room of record `position` into `room`; a negative room also goes to the position.
void record_capacity(RecordAccess& access, int& position, int& room);
// A deleted record ('X') matching the code's descriptor (codes 0 and 100: any 15-character
// descriptor; codes 1 to numbered as indexes) from record position + 1 on, with room of at least
// `size`: size > 0 the first (reserved as 'x' when `reserve`), size 0 the largest (the later
// among equal rooms). Its number goes to `position` (0 when none or on failure), its room to
// `size`.
void find_free_record(RecordAccess& access, KeyTable& keys, int code, int& size, int& position,
                      int reserve);
// Marks every record after `position` deleted, whatever its key; the position receives the
// failure or the release status.
void truncate_records(RecordAccess& access, int& position);

// --- The in-memory copy ---

// How the owning module differs.
struct MemOptions {
  // Print "(MemZone : KF_TOOLONG) ..." when a text does not fit the caller's buffer.
  bool too_long_message = true;
};

// One entry per record, in record order: entry i is record i.
struct MemEntry {
  int code = -1;  // 101.. for named keys, 0 to 99 for numbered keys, -1 deleted
  int room = 0;   // record room; for a new value its size (text: string room + 1)
  Value value;
  int deleted_code = 0;  // for a deleted entry: the code it had (0 when loaded deleted)
  bool in_file = false;  // the record exists in the file under this number
  bool dirty = false;    // changed or deleted since loading or the last write-back
};

class MemCopy {
 public:
  MemCopy(KeyTable& keys, MemOptions options) : keys_(keys), options_(options) {}

  bool active = false;   // the code entry points use the table
  bool serving = false;  // the key entry points, puts and deletes forward to the table
  bool changed = false;
  bool cleared = false;  // every entry deleted: the write-back recreates the file first

  // Loads every record of the open file (held: only selected).
  void load(RecordAccess& access, Status& status);
  // Hold, then load; serving on success.
  void open(RecordAccess& access, Status& status);
  // Writes the changes back with the file held and locked throughout; the file stays held as
  // it was (held or open) afterwards. States are reset, so a later write-back writes nothing
  // twice; entries added and deleted again are dropped, so entry i stays record i.
  void flush(RecordAccess& access, Status& status);
  // Writes back (when something changed), releases the file and its lock, frees the table.
  void close(RecordAccess& access, Status& status);
  // Frees the table; KF_BADMODE when neither active nor serving.
  void free(Status& status);

  int get(int& position, int code, std::span<char> buffer);
  void put(int& position, int code, std::string_view bytes);
  void remove(int& position, int code);
  void find(int& position, int code) const;
  void capacity(int& position, int& room) const;
  void find_free(int code, int& size, int& position) const;

  const std::vector<MemEntry>& entries() const { return entries_; }
  // Prints the table under the title "<name> : <count> records", stdout flushed before and
  // after: a line per entry, deleted and numbered entries here, named ones (code 100 and up)
  // by `named` with the entry's number.
  void dump(std::string_view name, const std::function<void(int, const MemEntry&)>& named) const;
  void reset() {
    entries_.clear();
    active = serving = changed = cleared = false;
  }

  // The code as the table keeps it: named codes as given, 100 as given, every other code the
  // number of its numbered key (the current slot for the slot's own code).
  int normal_code(int code) const;
  ValueType type_of(int code) const;

 private:
  Status write_back(RecordAccess& access);

  KeyTable& keys_;
  MemOptions options_;
  std::vector<MemEntry> entries_;
};

}  // namespace kvx::keyed
