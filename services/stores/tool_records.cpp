// Per-tool record files: the access bracket with its lock table, the by-code and by-key entry
// points and the in-memory copy of one tool.
#include "services/stores/tool_records.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "services/base/decimal_text.h"
#include "services/base/exit_handlers.h"
#include "services/base/posix_layer.h"
#include "services/files/lock_file.h"
#include "services/files/record_file.h"
#include "services/names/tool_file_names.h"
#include "services/stores/key_entries_internal.h"
#include "services/stores/keyed_store_internal.h"
#include "services/stores/zone_records.h"

namespace kvx {
namespace {

using keyed::ValueType;

// One entry of the lock table. A slot is taken from journal_lock until free_slot puts it back to
// these default values, so a free slot has tool -1, an empty name and time 0.
struct LockSlot {
  int tool = -1;  // -1: free
  std::string name;
  // What lock_acquire returned for this lock. lock_held gets it back with the name to tell whether
  // the lock still stands.
  std::int64_t time = 0;
  int status = 0;
};

// The state shared by the entry points below. At most one tool file is open in it, and held_tool,
// when set, is the tool whose file release leaves open.
struct JournalState {
  keyed::StoreFile file;         // outil<N>.inf of the open tool
  int open_tool = 0;             // the tool of the open file
  std::optional<int> held_tool;  // the tool held open, if any
  int open_count = 0;
  int requested = 0;  // the tool of the access under way
  bool exit_registered = false;
  std::vector<LockSlot> locks;  // made on first use
  // In-memory copy: the tool loaded and whether it was opened (held) rather than only loaded.
  int mem_tool = 0;
  bool mem_opened = false;
};

JournalState& state() {
  // Never destroyed: the exit handlers, which run after static destruction when main
  // returns, may still use it.
  static JournalState& s = *new JournalState();
  return s;
}

keyed::KeyTable& keys() {
  // Never destroyed: the exit handlers, which run after static destruction when main
  // returns, may still use it.
  static keyed::KeyTable& table = *new keyed::KeyTable(kToolKeys.rows);
  return table;
}

// The copy is built on keys(), so the key table exists before it and both work with the same rows.
keyed::MemCopy& memory() {
  // Never destroyed: the exit handlers, which run after static destruction when main
  // returns, may still use it.
  static keyed::MemCopy& copy = *new keyed::MemCopy(keys(), keyed::MemOptions{false});
  return copy;
}

// Gives the exit stage a plain function to call. journal_end may also run earlier: a second run
// finds no open file and no taken slot.
void exit_handler() { journal_end(); }

Status build_data_path(JournalState& j, int tool) {
  // Registered once, when the first data path is built, and so before the first tool file is
  // opened.
  if (!j.exit_registered) {
    register_exit_handler(ExitStage::tool_records, &exit_handler);
    j.exit_registered = true;
  }
  return keyed::store_path(zone_dir_get(), make_tool_name(tool, ".inf"), kZonePathField,
                           j.file.path);
}

std::string lock_name(int tool) {
  std::string name;
  keyed::store_path(zone_dir_get(), "outil" + std::to_string(tool) + ".lck", kZonePathField, name);
  return name;
}

// The pointer stays good until the state is reset, because the table gets its size once, in
// journal_lock. Before the first lock the table is empty and the result is null.
LockSlot* slot_of(int tool) {
  for (LockSlot& s : state().locks)
    if (s.tool == tool) return &s;
  return nullptr;
}

void free_slot(LockSlot& s) {
  // The release needs the name, so it must come before the slot is cleared.
  if (!s.name.empty()) lock_release(s.name);
  s = LockSlot{};
}

// The file of the requested tool under its lock in the lock table; holding one tool and then
// accessing another unholds the first.
class JournalAccess final : public keyed::StoreAccess {
 public:
  // Works on the same file object that journal_open and journal_end read through state().
  JournalAccess() : StoreAccess(state().file) {}

  int open(Status& status) override { return open_tool(state().requested, status); }

  // A result of 1 means the file is ready; hold_tool and journal_open test for it. While a tool is
  // held there are three cases: the same tool under a good lock only has its file selected, the
  // same tool with a lost lock is closed and opened again, and another tool takes over the hold.
  // Holding 3 and then opening 7 thus leaves 7 held, not just open.
  int open_tool(int tool, Status& status) {
    JournalState& j = state();
    status = KF_OK;
    if (j.held_tool) {
      if (*j.held_tool == tool) {
        const LockSlot* s = slot_of(tool);
        // The slot can be gone while the file is still open, for example when journal_lock took it
        // over in a full table.
        if (s == nullptr || !lock_held(s->name, s->time)) {
          // The unhold has to come first. It clears held_tool, so the open_tool inside hold_tool
          // takes the normal path below instead of coming back to this branch.
          unhold(status);
          hold_tool(tool, status);
        }
      } else {
        unhold(status);
        hold_tool(tool, status);
      }
      return select_file(status);
    }
    status = build_data_path(j, tool);
    if (status != KF_OK) return 0;
    // Taken before the lock, so that a lack of handles leaves nothing to undo.
    const int handle = free_handle(status);
    if (handle == 0) return 0;
    // The lock is taken before the file is opened and given back if the opening fails; otherwise
    // the slot and the lock file would stay behind.
    journal_lock(tool);
    status = open_file(handle);
    if (status != KF_OK) {
      journal_unlock(tool);
      return 0;
    }
    // release unlocks by this number and not by requested, which may name another tool by then.
    j.open_tool = tool;
    ++j.open_count;
    return select_file(status);
  }

  void release(Status& status) override {
    JournalState& j = state();
    status = KF_OK;
    // This return keeps a held tool open, with its lock, from one access to the next. Only unhold,
    // which clears held_tool first, gets past it.
    if (j.held_tool) return;
    if (!file_.open) {
      status = KF_NOTOPEN;
      return;
    }
    // The status of the close is the result, but the steps after it run whatever it is. The lock
    // goes last, once the file is closed.
    status = close_file();
    --j.open_count;
    file_.path.clear();
    file_.put = false;
    journal_unlock(j.open_tool);
  }

  int hold_tool(int tool, Status& status) {
    const int r = open_tool(tool, status);
    // Recorded only after a successful open, since from here on release leaves the file open.
    if (r == 1) state().held_tool = tool;
    return r;
  }
  int hold(Status& status) override { return hold_tool(state().requested, status); }

  void unhold(Status& status) override {
    // Must be cleared before the release, which returns at once while a tool is held.
    state().held_tool.reset();
    release(status);
  }

  bool held() const override { return state().held_tool.has_value(); }

  // Closes and deletes the tool file; the lock stays until the release.
  Status close_and_delete() override {
    // Whether the file was really deleted is not passed on; the caller gets the status alone.
    bool deleted = false;
    return close_and_delete_file(deleted);
  }
};

JournalAccess& access() {
  // Never destroyed: the exit handlers, which run after static destruction when main
  // returns, may still use it.
  static JournalAccess& a = *new JournalAccess();
  return a;
}

// Selects the tool of the next access.
JournalAccess& for_tool(int tool) {
  // There is one access object and one requested tool, so a later for_tool also redirects a
  // reference obtained earlier. Finish with one tool before naming the next.
  state().requested = tool;
  return access();
}

// A by-code call names a tool: when a copy of another tool is loaded, it is written back and
// closed (or only freed when it was only loaded), and the requested tool opened (or loaded).
// False with the failure in `position` when that fails.
bool select_memory_tool(int tool, int& position) {
  JournalState& j = state();
  keyed::MemCopy& m = memory();
  // Nothing to switch when no copy is in use or when it already belongs to this tool.
  if (!(m.active || m.serving) || j.mem_tool == tool) return true;
  Status s = KF_OK;
  const bool opened = j.mem_opened;
  if (opened) {
    // The close writes through the access, which opens the requested tool, so that must still be
    // the old one. With tool 1 opened and a call naming tool 2, file 1 is written and closed
    // before requested becomes 2.
    state().requested = j.mem_tool;
    m.close(access(), s);
  } else {
    m.free(s);
  }
  j.mem_tool = tool;
  if (opened)
    m.open(for_tool(tool), s);
  else
    m.load(for_tool(tool), s);
  if (s != KF_OK) {
    // The status code takes the place of the record position; the callers return at once and leave
    // it there.
    position = s;
    return false;
  }
  return true;
}

// Here k is a row of the key table, not a code: IP has code 102 and row 2.
int file_get_str(int tool, int k, int& position, std::span<char> buffer) {
  return keyed::get_text(for_tool(tool), keys(), k, position, buffer);
}

// The file of one tool as the per-key entry points reach it, through the in-memory copy while it
// serves.
struct ToolStore {
  int tool;

  int get_text(int k, int& position, std::span<char> buffer) const {
    // Goes through journal_get and not straight to memory(), so that select_memory_tool can first
    // switch the copy to this tool.
    if (memory().serving) return journal_get(tool, position, keyed::kFirstCode + k, buffer);
    return file_get_str(tool, k, position, buffer);
  }

  bool get_value(int k, int& position, keyed::Value& v) const {
    const ValueType type = keys().type(k);
    if (memory().serving) {
      // Room for the largest value of the tool keys: a PP has 20 bytes and is read with 21.
      char bytes[24] = {};
      const int size = keyed::value_size(type);
      // One byte more than the value, because journal_get refuses a buffer that is only as large
      // as the value.
      journal_get(tool, position, keyed::kFirstCode + k,
                  std::span<char>(bytes, static_cast<std::size_t>(size) + 1));
      if (position <= 0) return false;
      v = keyed::value_from_bytes(type, std::string_view(bytes, static_cast<std::size_t>(size)));
      return true;
    }
    keyed::get_value(for_tool(tool), keys(), k, position, v);
    return position > 0;
  }

  void put_text(int k, int& position, std::string_view text) const {
    keyed::Value v;
    v.text.assign(text);
    put_value(k, position, v);
  }

  void put_value(int k, int& position, const keyed::Value& v) const {
    // The put flag is set by the put itself (journal_put_f or the store), not for a refused text.
    if (memory().serving) {
      // The by-code entry point takes bytes, so the value is laid out as value_from_bytes reads
      // it.
      const std::vector<char> bytes = keyed::value_bytes(keys().type(k), v);
      journal_put_f(tool, position, keyed::kFirstCode + k,
                    std::string_view(bytes.data(), bytes.size()));
      return;
    }
    keyed::put_value(for_tool(tool), keys(), k, position, v);
  }

  void remove(int k, int& position) const {
    if (memory().serving) {
      MemJournal_delete(tool, position, keyed::kFirstCode + k);
      return;
    }
    keyed::delete_key(for_tool(tool), keys(), k, position);
  }
};

// Ties the key table, one key code and the store together at compile time. The calls below pass
// {tool}, which makes a ToolStore for that single call; it holds the number and no other state.
template <int Code>
using Key = keyed::KeyEntries<kToolKeys, Code, ToolStore>;

}  // namespace

// --- Access bracket ---

int journal_open(int& handle, int tool, Status& status) {
  const int r = access().open_tool(tool, status);
  // A handle is given out only for a file that is ready; otherwise the caller gets 0.
  handle = r == 1 ? state().file.handle : 0;
  return r;
}
void journal_release(Status& status) { access().release(status); }
int journal_hold(int tool, Status& status) { return access().hold_tool(tool, status); }
void journal_unhold(Status& status) { access().unhold(status); }
void journal_hold_f(int tool, Status& status) { journal_hold(tool, status); }
void journal_unhold_f(Status& status) { journal_unhold(status); }

void journal_end() {
  JournalState& j = state();
  Status s = KF_OK;
  if (j.file.open) {
    // Without this, release would leave a held tool open.
    j.held_tool.reset();
    access().release(s);
  }
  // The release above has already freed the slot of the open tool. What is left are locks taken
  // with journal_lock and not yet given back.
  for (LockSlot& slot : j.locks)
    if (slot.tool != -1) free_slot(slot);
}

// --- Locks ---

void journal_lock(int tool) {
  JournalState& j = state();
  if (j.locks.empty()) j.locks.resize(kJournalLockSlots);
  const std::string name = lock_name(tool);
  LockSlot* slot = nullptr;
  for (LockSlot& s : j.locks)
    if (s.tool == -1) {
      slot = &s;
      break;
    }
  // With all 999 slots taken, the next lock releases the first slot and takes it over, so a lock
  // request still gets a slot. A later unlock of the displaced tool finds no slot and does
  // nothing.
  if (slot == nullptr) {
    slot = &j.locks.front();
    free_slot(*slot);
  }
  slot->tool = tool;
  slot->name = name;
  if (!lock_held(slot->name, slot->time)) slot->time = lock_acquire(slot->name, slot->status);
}

void journal_unlock(int tool) {
  if (LockSlot* s = slot_of(tool)) free_slot(*s);
}

// --- By code ---

int journal_get(int tool, int& position, int code, std::span<char> buffer) {
  // The copy is asked before the checks below, so it reports its own errors: a PP read into 8
  // bytes gives KF_TOOLONG from the copy but KF_SMALL from the file.
  if (memory().active || memory().serving) {
    if (!select_memory_tool(tool, position)) return 0;
    if (memory().active) return memory().get(position, code, buffer);
  }
  if (code == kJournalNumbered) {
    position = KF_SYNTAX;
    return 0;
  }
  const int k = keys().index_of_code(code);
  const ValueType type = keys().type(k);
  if (type == ValueType::text) return file_get_str(tool, k, position, buffer);
  // The buffer must be larger than the value, not just equal: 20 bytes are refused for a PP and 21
  // accepted, 8 are refused for a pair and 9 accepted. Texts have returned above and are not held
  // to this.
  if (buffer.size() <= static_cast<std::size_t>(keyed::value_size(type))) {
    position = KF_SMALL;
    return 0;
  }
  keyed::Value v;
  keyed::get_value(for_tool(tool), keys(), k, position, v);
  // On failure the buffer is left as it was and position tells the reason.
  if (position <= 0) return 0;
  const std::vector<char> bytes = keyed::value_bytes(type, v);
  std::memcpy(buffer.data(), bytes.data(), bytes.size());
  return static_cast<int>(bytes.size());
}

void journal_get_f(int tool, int& position, int code, std::span<char> field) {
  const int n = journal_get(tool, position, code, field);
  // Runs after a failed get as well, with n = 0. A text "seven" read into a field of 12 ends in
  // seven blanks.
  keyed::pad_field(field, position, n);
}

void journal_put_f(int tool, int& position, int code, std::string_view value) {
  // Puts test serving alone, while gets also test active. A copy that is active without serving
  // answers gets, but puts go to the file.
  if (memory().serving) {
    if (!select_memory_tool(tool, position)) return;
    // The put is noted on the access here because the change itself stays in memory until the copy
    // is written back.
    access().note_put();
    memory().put(position, code, value);
    return;
  }
  const int k = keys().index_of_code(code);
  const ValueType type = keys().type(k);
  // A put needs at least the size of the value, so 20 bytes do for a PP, where a get asks for more
  // than 20.
  if (type != ValueType::text && value.size() < static_cast<std::size_t>(keyed::value_size(type))) {
    position = KF_SMALL;
    return;
  }
  // A text keeps its full length, trailing blanks included: "insert  " is stored with 8
  // characters. journal_put cuts at the first NUL before it comes here.
  keyed::Value v = type == ValueType::text ? keyed::Value{std::string(value), {}, {}}
                                           : keyed::value_from_bytes(type, value);
  keyed::put_value(for_tool(tool), keys(), k, position, v);
}

void journal_put(int tool, int& position, int code, std::string_view text) {
  journal_put_f(tool, position, code, keyed::before_nul(text));
}

void journal_delete(int tool, int& position, int code) {
  // This test comes first, so while the copy serves, code -1 goes to the copy too and the file is
  // not removed here.
  if (memory().serving) {
    MemJournal_delete(tool, position, code);
    return;
  }
  if (code == -1) {
    journal_remove(tool);
    position = KF_OK;
    return;
  }
  keyed::delete_key(for_tool(tool), keys(), keys().index_of_code(code), position);
}

void journal_find(int tool, int& position, int code) {
  if (memory().active) {
    if (!select_memory_tool(tool, position)) return;
    memory().find(position, code);
    return;
  }
  keyed::find_key(for_tool(tool), keys(), keys().index_of_code(code), position);
}

void journal_capacity(int tool, int& position, int& room) {
  if (memory().active) {
    if (!select_memory_tool(tool, position)) return;
    memory().capacity(position, room);
    return;
  }
  keyed::record_capacity(for_tool(tool), position, room);
}

void journal_find_free(int tool, int code, int& size, int& position, int reserve) {
  if (memory().active) {
    // A failed switch writes its status into this local, so the caller sees position 0 and not a
    // status code.
    int p = position;
    if (!select_memory_tool(tool, p)) {
      position = 0;
      return;
    }
    // The reserve counts for the file only; the copy is not given it.
    memory().find_free(code, size, position);
    return;
  }
  keyed::find_free_record(for_tool(tool), keys(), code, size, position, reserve);
}

void journal_truncate(int tool, int& position) {
  // Goes straight to the file without asking the in-memory copy. With five records and position 2,
  // records 3 to 5 are marked.
  keyed::truncate_records(for_tool(tool), position);
}

void journal_remove(int tool) {
  JournalState& j = state();
  Status s = KF_OK;
  // The file is opened under its lock first; if that fails, nothing is deleted.
  if (for_tool(tool).open(s) != 1) return;
  access().close_and_delete();
  // From here the steps of release are done by hand, since the file is already closed and release
  // would close it again. The hold is dropped too, or the next access would take the tool for
  // open.
  j.held_tool.reset();
  j.file.open = false;
  --j.open_count;
  j.file.path.clear();
  j.file.put = false;
  journal_unlock(tool);
}

// --- By key ---

void journal_get_PP(int tool, int& position, float& x, float& y, float& zmax, float& zmin,
                    std::int32_t& type) {
  // The order here is the four reals and then the type, as in the by-code bytes; in the file
  // record the type comes first.
  Key<kJournalPP>::get({tool}, position, x, y, zmax, zmin, type);
}
void journal_put_PP(int tool, int& position, float x, float y, float zmax, float zmin,
                    std::int32_t type) {
  Key<kJournalPP>::put({tool}, position, x, y, zmax, zmin, type);
}
void journal_delete_PP(int tool, int& position) { Key<kJournalPP>::remove({tool}, position); }

int journal_get_IP(int tool, int& position, std::span<char> buffer) {
  return Key<kJournalIP>::get({tool}, position, buffer);
}
void journal_get_IP_f(int tool, int& position, std::span<char> field) {
  Key<kJournalIP>::get_f({tool}, position, field);
}
// The field is stored with its full length, blanks included, while journal_put_IP stops at a NUL.
void journal_put_IP_f(int tool, int& position, std::string_view field) {
  Key<kJournalIP>::put_f({tool}, position, field);
}
void journal_put_IP(int tool, int& position, std::string_view text) {
  Key<kJournalIP>::put({tool}, position, text);
}
void journal_delete_IP(int tool, int& position) { Key<kJournalIP>::remove({tool}, position); }

int journal_get_ER(int tool, int& position, std::span<char> buffer) {
  return Key<kJournalER>::get({tool}, position, buffer);
}
void journal_get_ER_f(int tool, int& position, std::span<char> field) {
  Key<kJournalER>::get_f({tool}, position, field);
}
void journal_put_ER_f(int tool, int& position, std::string_view field) {
  Key<kJournalER>::put_f({tool}, position, field);
}
void journal_put_ER(int tool, int& position, std::string_view text) {
  Key<kJournalER>::put({tool}, position, text);
}
void journal_delete_ER(int tool, int& position) { Key<kJournalER>::remove({tool}, position); }

// CO, CS and CR differ only in the code given to Key; the pair itself has the same form for the
// three.
void journal_get_CO(int tool, int& position, std::int32_t& a, std::int32_t& b) {
  Key<kJournalCO>::get({tool}, position, a, b);
}
void journal_put_CO(int tool, int& position, std::int32_t a, std::int32_t b) {
  Key<kJournalCO>::put({tool}, position, a, b);
}
void journal_delete_CO(int tool, int& position) { Key<kJournalCO>::remove({tool}, position); }

void journal_get_CS(int tool, int& position, std::int32_t& a, std::int32_t& b) {
  Key<kJournalCS>::get({tool}, position, a, b);
}
void journal_put_CS(int tool, int& position, std::int32_t a, std::int32_t b) {
  Key<kJournalCS>::put({tool}, position, a, b);
}
void journal_delete_CS(int tool, int& position) { Key<kJournalCS>::remove({tool}, position); }

void journal_get_CR(int tool, int& position, std::int32_t& a, std::int32_t& b) {
  Key<kJournalCR>::get({tool}, position, a, b);
}
void journal_put_CR(int tool, int& position, std::int32_t a, std::int32_t b) {
  Key<kJournalCR>::put({tool}, position, a, b);
}
void journal_delete_CR(int tool, int& position) { Key<kJournalCR>::remove({tool}, position); }

// --- In-memory copy ---

void MemJournal_open(int tool, Status& status) {
  // Set together with the copy, because select_memory_tool compares later calls with this number
  // and flush and close write to the file of this tool.
  state().mem_tool = tool;
  state().mem_opened = true;
  memory().open(for_tool(tool), status);
}

void MemJournal_load(int tool, Status& status) {
  state().mem_tool = tool;
  // Makes a later switch free this copy without writing it back, and load the next tool instead of
  // opening it.
  state().mem_opened = false;
  memory().load(for_tool(tool), status);
}

void MemJournal_flush(Status& status) { memory().flush(for_tool(state().mem_tool), status); }
void MemJournal_close(Status& status) { memory().close(for_tool(state().mem_tool), status); }
// Gets no access, unlike flush and close, so it has no way to write to the tool file.
void MemJournal_free(Status& status) { memory().free(status); }

int MemJournal_get(int tool, int& position, int code, std::span<char> buffer) {
  // There is no way round to the file here: with no copy in use the switch does nothing and the
  // copy itself gives the answer.
  if (!select_memory_tool(tool, position)) return 0;
  return memory().get(position, code, buffer);
}

void MemJournal_put(int tool, int& position, int code, std::string_view value) {
  if (!select_memory_tool(tool, position)) return;
  access().note_put();
  memory().put(position, code, value);
}

void MemJournal_delete(int tool, int& position, int code) {
  if (!select_memory_tool(tool, position)) return;
  memory().remove(position, code);
}

void journal_dump() {
  const std::string name = make_tool_name(state().mem_tool, ".inf");
  // The callback prints one entry and picks the layout by key code, since only the fields of that
  // key's type mean something in the value.
  memory().dump(name, [](int n, const keyed::MemEntry& e) {
    const int code = e.code;
    const keyed::Value& v = e.value;
    if (code == kJournalIP || code == kJournalER) {
      std::printf("[%3d] '%s' : %s\n", n, keys().key(code - keyed::kFirstCode).c_str(),
                  v.text.c_str());
    } else if (code == kJournalPP) {
      std::printf("[%3d] '%s' : type %d, X = %s, Y = %s, Zmax = %s, Zmin = %s\n", n, "PP",
                  v.ints[0], fixed_text(v.reals[0], 4).c_str(), fixed_text(v.reals[1], 4).c_str(),
                  fixed_text(v.reals[2], 4).c_str(), fixed_text(v.reals[3], 4).c_str());
    } else if (code >= kJournalCO && code <= kJournalCR) {
      // Relies on CO, CS and CR being neighbours in kToolKeys (codes 104 to 106). A row of another
      // type put between them would be printed as a pair.
      std::printf("[%3d] '%s' : %d %d\n", n, keys().key(code - keyed::kFirstCode).c_str(),
                  v.ints[0], v.ints[1]);
    } else {
      std::printf("[%3d] '%s' (%d)\n", n, "??", code);
    }
  });
}

void reset_journal_for_tests() {
  JournalState& j = state();
  // Kept over the reset, because the handler stays registered and must not be registered a second
  // time.
  const bool registered = j.exit_registered;
  // Assigned in place, so the file object that access() works on stays at the same address. The
  // lock table is dropped without free_slot, which leaves lock files on disk.
  j = JournalState{};
  j.exit_registered = registered;
  keys().reset_slot();
  memory().reset();
}

}  // namespace kvx
