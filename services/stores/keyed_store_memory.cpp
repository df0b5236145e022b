// The in-memory copy of a keyed record store.
#include <cstdio>
#include <cstring>

#include "services/files/record_file.h"
#include "services/files/record_items.h"
#include "services/files/typed_records.h"
#include "services/stores/keyed_store_internal.h"

namespace kvx::keyed {
namespace {

// Room a new value takes in the table (text: string room + 1, the room of its record).
int entry_size(ValueType type, std::size_t length) {
  // A text of 5 characters takes 80 + 1 = 81, one of 80 characters takes 160 + 1 = 161.
  if (type == ValueType::text) return string_room(static_cast<int>(length)) + 1;
  return value_size(type);
}

}  // namespace

// Brings a caller's code to the form kept in the entries, so that the other methods can compare
// codes with a plain equality. The slot's own code is resolved through the digits it holds now:
// with "07" in the slot it becomes 7, and the result changes when the slot does.
int MemCopy::normal_code(int code) const {
  if (code == kFirstCode) return code;
  if (code > kFirstCode && code <= keys_.last_named_code()) return code;
  if (code == kFirstCode + keys_.numbered()) return key_decimal_value(keys_.key(keys_.numbered()));
  return numbered_key_number(code);
}

// Expects a code from normal_code. Whatever lies outside the named range counts as a numbered key,
// and those hold text.
ValueType MemCopy::type_of(int code) const {
  if (code == kFirstCode) return ValueType::none;
  if (code > kFirstCode && code <= keys_.last_named_code()) return keys_.type(code - kFirstCode);
  return ValueType::text;
}

// Builds one entry per record, deleted ones included, by reading each record's head first and then
// its value with the layout its key calls for. One failed read gives up the whole table, so a
// partial copy is never left active.
void MemCopy::load(RecordAccess& access, Status& status) {
  status = KF_OK;
  changed = false;
  if (access.open(status) != 1 || status != KF_OK) {
    // An open that reports neither success nor a failure still has to reach the caller as an
    // error.
    if (status == KF_OK) status = KF_BADHANDLE;
    return;
  }
  const int h = access.handle();
  entries_.clear();
  const int count = fb_record_count(h);
  // The slot is shared with the file operations; it is put back to "00" before the scan and again
  // after it, whether the scan succeeded or not.
  keys_.reset_slot();
  Status s = KF_OK;
  for (int n = 1; n <= count && s == KF_OK; ++n) {
    MemEntry e;
    e.in_file = true;
    s = seq_fetch(h, n);
    RecordShape f;
    if (s == KF_OK && fb_current_shape(f) != KF_OK) s = KF_BADHANDLE;
    if (s != KF_OK) break;
    // The 4 bytes are the NUL, the status and the two key characters. A body of 100 bytes with a
    // 15-character descriptor leaves a room of 81, the same figure entry_size gives for a short
    // text.
    e.room = f.length - static_cast<int>(f.descriptor.size()) - 4;
    char state = kLive;
    std::array<char, 2> key{};
    if ((s = fbgetc(state)) == KF_OK && (s = fbgetc(key[0])) == KF_OK) s = fbgetc(key[1]);
    if (s != KF_OK) break;
    // A deleted or reserved record skips the value read and keeps code -1, but its room is already
    // noted, so put and find_free can offer it.
    if (state != kDeleted && state != kReserved) {
      const std::string_view k(key.data(), 2);
      const int index = keys_.index_of_key(k);
      const int code = index > 0 ? kFirstCode + index : key_decimal_value(k);
      const ValueType type = type_of(code);
      if (k != "??" && type != ValueType::none) {
        // Read with the layout of its own key (numbered keys through the slot).
        const int ki = index > 0 ? index : keys_.numbered();
        char st;
        std::array<char, 2> kk{};
        Value v;
        const std::string_view layout = keys_.descriptor(ki);
        switch (type) {
          case ValueType::text:
            s = seq_read(h, n, layout, {&st, &kk[0], &kk[1], &v.text});
            while (!v.text.empty() && v.text.back() == '\1') v.text.pop_back();
            break;
          case ValueType::integer:
            s = seq_read(h, n, layout, {&st, &kk[0], &kk[1], &v.ints[0]});
            break;
          case ValueType::real:
            s = seq_read(h, n, layout, {&st, &kk[0], &kk[1], &v.reals[0]});
            break;
          case ValueType::pair:
            s = seq_read(h, n, layout, {&st, &kk[0], &kk[1], &v.ints[0], &v.ints[1]});
            break;
          case ValueType::shape:
            s = seq_read(h, n, layout,
                         {&st, &kk[0], &kk[1], &v.ints[0], &v.reals[0], &v.reals[1], &v.reals[2],
                          &v.reals[3]});
            break;
          case ValueType::none:
            break;
        }
        if (s == KF_OK) {
          // The code is set only once the value has been read; until then the entry counts as
          // deleted.
          e.code = code;
          e.value = std::move(v);
        }
      }
    }
    // Pushed for deleted records too, because a skipped one would shift every later entry away
    // from its record number.
    entries_.push_back(std::move(e));
  }
  keys_.reset_slot();
  if (s == KF_OK) {
    active = true;
    status = KF_OK;
    // Loaded without holding: the copy is a snapshot taken under the lock.
    if (!access.held()) access.release(status);
    return;
  }
  status = s;
  entries_.clear();
  // The release gets its own status, so the read failure already in `status` is what the caller
  // sees.
  Status r = KF_OK;
  access.unhold(r);
  active = false;
  serving = false;
}

// Holding comes before loading: load then finds the file held, only selects it and does not
// release it at the end. The copy starts serving only when both steps succeed.
void MemCopy::open(RecordAccess& access, Status& status) {
  serving = false;
  access.hold(status);
  if (status == KF_OK && !access.held()) status = KF_BADHANDLE;
  if (status == KF_OK) load(access, status);
  cleared = false;
  if (status == KF_OK) serving = true;
}

// The position is the number of the last record seen, which is also the index of the next entry: 2
// starts the search at record 3. On success it becomes the number of the record found, so repeated
// calls walk through all records of a key and end with KF_EOF.
int MemCopy::get(int& position, int code, std::span<char> buffer) {
  const int c = normal_code(code);
  const int from = position < 0 ? 0 : position;
  const int count = static_cast<int>(entries_.size());
  if (from >= count) {
    position = KF_EOF;
    return 0;
  }
  int found = -1;
  for (int i = from; i < count; ++i)
    if (entries_[static_cast<std::size_t>(i)].code == c) {
      found = i;
      break;
    }
  if (found < 0) {
    position = KF_EOF;
    return 0;
  }
  const MemEntry& e = entries_[static_cast<std::size_t>(found)];
  const ValueType type = type_of(c);
  const int size = static_cast<int>(buffer.size());
  int length = 0;
  if (type == ValueType::none) {
    if (size > 0) buffer[0] = '\0';
  } else if (type == ValueType::text) {
    length = static_cast<int>(e.value.text.size());
    // A text that exactly fills the buffer is accepted and then gets no NUL; callers must go by
    // the returned length. A longer one leaves the buffer untouched.
    if (length > size) {
      if (options_.too_long_message) {
        std::fflush(stdout);
        std::printf("(MemZone : KF_TOOLONG) nbcar = %d, chaine_len = %d\n", length, size);
      }
      position = KF_TOOLONG;
      return 0;
    }
    std::memcpy(buffer.data(), e.value.text.data(), static_cast<std::size_t>(length));
    if (length < size) buffer[static_cast<std::size_t>(length)] = '\0';
  } else {
    const std::vector<char> bytes = value_bytes(type, e.value);
    length = static_cast<int>(bytes.size());
    if (length > size) {
      position = KF_TOOLONG;
      return 0;
    }
    std::memcpy(buffer.data(), bytes.data(), bytes.size());
  }
  position = found + 1;
  return length;
}

// Position 0 appends, n rewrites entry n, and -m reuses a deleted entry. Only the table changes
// here; the dirty mark on the entry and the changed flag tell write_back what to do later. The
// checks come before any change, so a refused put leaves the table as it was.
void MemCopy::put(int& position, int code, std::string_view bytes) {
  const int c = normal_code(code);
  const ValueType type = type_of(c);
  // Code 100 means any record and has no value type, so nothing can be stored under it.
  if (type == ValueType::none) {
    position = KF_MISMATCH;
    return;
  }
  if (type != ValueType::text && bytes.size() < static_cast<std::size_t>(value_size(type))) {
    position = KF_SMALL;
    return;
  }
  // The file refuses such a text; so does the copy, rather than fail at the write-back.
  if (type == ValueType::text && string_room(static_cast<int>(bytes.size())) > kMaxStringRoom) {
    // 239 characters need a room of 240 and pass; 240 characters need 320, above the limit of 256.
    position = KF_TOOLONG;
    return;
  }
  const int size = entry_size(type, bytes.size());
  const int count = static_cast<int>(entries_.size());
  if (position < 0) {
    // Counts down over the deleted entries with room enough, from the start of the table: with
    // entries 3 and 5 fitting, -1 takes 3 and -2 takes 5. When there are fewer than m, the
    // position stays 0 and the value is appended.
    int m = -position;
    position = 0;
    for (int i = 0; i < count; ++i) {
      const MemEntry& e = entries_[static_cast<std::size_t>(i)];
      if (e.code == -1 && e.room >= size && --m == 0) {
        position = i + 1;
        break;
      }
    }
  }
  // A number past the end of the table appends as well.
  if (position > count) position = 0;
  MemEntry fresh;
  MemEntry* e = &fresh;
  if (position >= 1) {
    e = &entries_[static_cast<std::size_t>(position - 1)];
    // An entry in the file stands for a record rewritten in place, so a value larger than its room
    // is refused. An entry chosen by the reuse search has already passed this test.
    if (e->room < size) {
      position = KF_SMALL;
      return;
    }
  }
  Value v =
      type == ValueType::text ? Value{std::string(bytes), {}, {}} : value_from_bytes(type, bytes);
  e->code = c;
  e->room = size;
  e->value = std::move(v);
  e->dirty = true;
  if (position == 0) {
    // A new entry keeps in_file false, which makes write_back append it instead of rewriting a
    // record.
    entries_.push_back(std::move(fresh));
    position = static_cast<int>(entries_.size());
  }
  changed = true;
}

// Code -1 empties the whole table. Otherwise a position of 0 or less deletes every entry of the
// code, and n deletes entry n only if it carries that code.
void MemCopy::remove(int& position, int code) {
  if (code == -1) {
    entries_.clear();
    active = true;
    changed = true;
    // With the entries gone, nothing is left to mark single records deleted; this flag makes
    // write_back recreate the file instead.
    cleared = true;
    return;
  }
  const int c = normal_code(code);
  // Deleting keeps the entry in its place, with its room and in_file mark: later entries keep
  // their numbers, the room can be reused, and write_back knows which record to mark.
  auto drop = [this](MemEntry& e) {
    e.deleted_code = e.code;
    e.code = -1;
    e.value = Value{};
    e.dirty = true;
    changed = true;
  };
  if (position <= 0) {
    for (MemEntry& e : entries_)
      if (e.code == c) drop(e);
  } else {
    if (position > static_cast<int>(entries_.size())) {
      position = KF_READ;
      return;
    }
    MemEntry& e = entries_[static_cast<std::size_t>(position - 1)];
    // An entry that is already deleted is not an error and gives position 0; one with another code
    // gives KF_MISMATCH and stays.
    if (e.code != c) {
      if (e.code == -1)
        position = 0;
      else
        position = KF_MISMATCH;
      return;
    }
    drop(e);
  }
  // Once no live entry is left, recreating the file replaces marking the records one by one.
  bool all_deleted = true;
  for (const MemEntry& e : entries_)
    if (e.code != -1) all_deleted = false;
  if (all_deleted) cleared = true;
}

// The same search as in get, without copying the value; the position continues from call to call
// in the same way.
void MemCopy::find(int& position, int code) const {
  const int c = normal_code(code);
  const int from = position < 0 ? 0 : position;
  for (int i = from; i < static_cast<int>(entries_.size()); ++i)
    if (entries_[static_cast<std::size_t>(i)].code == c) {
      position = i + 1;
      return;
    }
  position = KF_EOF;
}

void MemCopy::capacity(int& position, int& room) const {
  // A position of 0 or less asks about the first entry and is left unchanged.
  const int n = position <= 0 ? 1 : position;
  if (n > static_cast<int>(entries_.size())) {
    room = KF_READ;
    position = room;
    return;
  }
  room = entries_[static_cast<std::size_t>(n - 1)].room;
}

// With a size above 0 the first fitting deleted entry wins and the scan stops; with size 0 the
// whole table is scanned for the largest room. No match gives 0 for both position and size.
void MemCopy::find_free(int code, int& size, int& position) const {
  const int from = position < 0 ? 0 : position;
  // A text fits in any record that is large enough, while other types need the exact room: an
  // integer asking for 4 passes over a deleted entry of 81.
  const bool any_room = code == kFirstCode || type_of(normal_code(code)) == ValueType::text;
  const int wanted = size;
  int best = 0;
  int best_room = 0;
  for (int i = from; i < static_cast<int>(entries_.size()); ++i) {
    const MemEntry& e = entries_[static_cast<std::size_t>(i)];
    if (e.code != -1 || e.room < wanted || (!any_room && e.room != wanted)) continue;
    if (wanted > 0) {
      best = i + 1;
      best_room = e.room;
      break;
    }
    // The strict comparison keeps the earliest entry among equal rooms.
    if (best == 0 || e.room > best_room) {
      best = i + 1;
      best_room = e.room;
    }
  }
  position = best;
  size = best_room;
}

// Carries the dirty entries to the file in record order and rebuilds the table without the entries
// that never reached it. A failure does not stop the pass: the first one is returned, and the
// entries concerned stay dirty for a later attempt.
Status MemCopy::write_back(RecordAccess& access) {
  Status first = KF_OK;
  auto note = [&first](Status s) {
    if (first == KF_OK && s != KF_OK) first = s;
  };
  const bool was_active = active;
  const bool was_serving = serving;
  // Both flags direct calls to the table, so they are down while the file itself is written and
  // get their former values back at the end.
  active = false;
  serving = false;
  if (cleared) {
    note(access.recreate());
    for (MemEntry& e : entries_) {
      // The recreated file holds no records, so every live entry must be appended again, and the
      // deleted ones drop out in the loop below.
      e.in_file = false;
      e.dirty = true;
    }
    cleared = false;
  }
  std::vector<MemEntry> kept;
  kept.reserve(entries_.size());
  bool append_failed = false;
  for (MemEntry& e : entries_) {
    if (!e.in_file && e.code == -1) continue;  // added and deleted again: never in the file
    // Entry i is record i: the entries in the file come first, the new ones follow in order.
    const int number = static_cast<int>(kept.size()) + 1;
    // After a failed append no further new entry is tried. If entry 4 failed and entry 5 were
    // appended, it would become record 4 and the numbering would no longer match. Entries already
    // in the file are still updated.
    if (e.dirty && !(append_failed && !e.in_file)) {
      Status s = KF_OK;
      if (e.code == -1) {
        // A deleted record: its status byte becomes 'X', whatever value type it holds.
        Status o = KF_OK;
        // On a held file the open only selects it and the matching release does nothing, so the
        // lock stays in place between entries.
        if (access.open(o) == 1 && o == KF_OK) {
          const int h = access.handle();
          s = seq_fetch(h, number);
          RecordShape f;
          if (s == KF_OK && fb_current_shape(f) != KF_OK) s = KF_BADHANDLE;
          if (s == KF_OK) {
            const std::uint8_t x = static_cast<std::uint8_t>(kDeleted);
            // The offset skips the descriptor and its NUL: with 15 characters the status byte is
            // at 16. The rest of the record, key included, is left as it is.
            s = seq_patch(h, number, f.descriptor.size() + 1, std::span<const std::uint8_t>(&x, 1));
          }
          Status r = KF_OK;
          access.release(r);
          if (s == KF_OK) s = r;
        } else {
          s = o != KF_OK ? o : KF_BADHANDLE;
        }
      } else {
        // Position 0 makes put_value append, a record number makes it rewrite in place; a failure
        // comes back as a negative position.
        int n = e.in_file ? number : 0;
        put_value(access, keys_, keys_.index_of_code(e.code), n, e.value);
        if (n < 0) s = n;
        if (s != KF_OK && !e.in_file) append_failed = true;
      }
      note(s);
      // Only a successful write clears the mark. A deleted entry stays in the table as well, since
      // its record still takes up a number.
      if (s == KF_OK) {
        e.in_file = true;
        e.dirty = false;
      }
    }
    // Entries whose write failed are kept too, so neither their values nor the numbering is lost.
    kept.push_back(std::move(e));
  }
  entries_ = std::move(kept);
  active = was_active;
  serving = was_serving;
  // After a failure the flag stays up, so that close still attempts a write-back.
  if (first == KF_OK) changed = false;
  return first;
}

void MemCopy::flush(RecordAccess& access, Status& status) {
  status = KF_OK;
  // The file is left as it was found: only a hold taken here is undone at the end.
  const bool was_held = access.held();
  if (!was_held) {
    access.hold(status);
    if (status != KF_OK) return;
  }
  status = write_back(access);
  // The header reaches the file with a close: reopen under the same lock.
  const Status r = access.reopen();
  // An earlier write failure takes precedence over a failure of the reopen or the release.
  if (status == KF_OK) status = r;
  if (!was_held) {
    Status r = KF_OK;
    access.unhold(r);
    if (status == KF_OK) status = r;
  }
}

// The order matters: write back under the lock, delete the file if nothing remains, then release,
// and only then empty the table. An unchanged table causes no write at all.
void MemCopy::close(RecordAccess& access, Status& status) {
  status = KF_OK;
  const bool was_changed = changed;
  if (changed) {
    if (!access.held()) access.hold(status);
    if (status == KF_OK) status = write_back(access);
  }
  // No entry left: the file goes, as a file that holds no record does.
  if (status == KF_OK && was_changed && entries_.empty() && access.held())
    status = access.close_and_delete();
  Status r = KF_OK;
  if (access.held()) access.unhold(r);
  if (status == KF_OK) status = r;
  // The table is emptied whatever the status, so entries that could not be written are gone after
  // this call.
  entries_.clear();
  active = false;
  serving = false;
  changed = false;
  cleared = false;
}

// Drops the table without a write-back; changes not yet flushed do not reach the file.
void MemCopy::free(Status& status) {
  status = KF_OK;
  if (!active && !serving) {
    status = KF_BADMODE;
    return;
  }
  entries_.clear();
  cleared = false;
  active = false;
}

void MemCopy::dump(std::string_view name,
                   const std::function<void(int, const MemEntry&)>& named) const {
  std::fflush(stdout);
  std::printf("\n%.*s : %d records\n\n", static_cast<int>(name.size()), name.data(),
              static_cast<int>(entries_.size()));
  int n = 0;
  for (const MemEntry& e : entries_) {
    ++n;
    if (e.code == -1) {
      // The room is printed because it is what a deleted entry can still offer to a new value.
      if (e.room > 0)
        std::printf("[%3d]  --  : (%d bytes)\n", n, e.room);
      else
        std::printf("[%3d]  --  : -\n", n);
    } else if (e.code < kFirstCode) {
      // Codes below 100 are numbered keys, shown with two digits: code 7 prints as '07'.
      std::printf("[%3d] '%.2d' : %s\n", n, e.code, e.value.text.c_str());
    } else {
      // How a named value is printed is left to the caller, who gets the entry number for its own
      // line.
      named(n, e);
    }
  }
  std::fflush(stdout);
}

}  // namespace kvx::keyed
