// The work-zone record file zone.inf: the access bracket, the by-code, by-index and by-key entry
// points.
#include "services/stores/zone_records.h"

#include <algorithm>
#include <cstring>

#include "services/base/exit_handlers.h"
#include "services/base/posix_layer.h"
#include "services/files/lock_file.h"
#include "services/files/record_file.h"
#include "services/stores/key_entries_internal.h"
#include "services/stores/zone_records_internal.h"

namespace kvx {
namespace zone_detail {
namespace {

// Lets go of a hold or lock that is still in force when the process ends.
void exit_handler() { zone_end(); }

// Builds both paths; registers the exit handler the first time.
Status build_paths(ZoneState& z) {
  if (!z.exit_registered) {
    register_exit_handler(ExitStage::zone_records, &exit_handler);
    z.exit_registered = true;
  }
  // The directory is read again on each call, so a change made by zone_dir_set reaches the next
  // open that is not under a hold; a held file stays where it is.
  const std::string dir = zone_dir_get();
  Status s = keyed::store_path(dir, "zone.inf", kZonePathField, z.file.path);
  // The lock path is built only once the file path has succeeded, so the first failure is the one
  // returned.
  if (s == KF_OK) s = keyed::store_path(dir, "zone.lck", kZonePathField, z.lck_path);
  return s;
}

// Releases our lock (only while the lock file holds our process id) and forgets its time.
void drop_lock(ZoneState& z) {
  // lck_path stays filled after a release, unlike the file path, so a later call may ask for the
  // release again; the process id check covers that case.
  if (z.lock_time != 0 || !z.lck_path.empty()) lock_release(z.lck_path);
  z.lock_time = 0;
}

// zone.inf under the lock file zone.lck; while held, an access checks that the lock is still ours.
class ZoneAccess final : public keyed::StoreAccess {
 public:
  // The base class works on state().file itself, so the path that build_paths stores is the one
  // open_file uses. The state object must therefore stay at the same address for the life of the
  // process.
  ZoneAccess() : StoreAccess(state().file) {}

  // Under a hold, the file is only selected again after the lock check. Otherwise the steps are a
  // free handle, the paths, the lock, and then the file. The lock comes before the file so that no
  // record is read while another process that respects zone.lck is at work.
  int open(Status& status) override {
    ZoneState& z = state();
    status = KF_OK;
    if (z.held) {
      if (!lock_held(z.lck_path, z.lock_time)) {
        // The lock was lost (removed as stale by another process): take it again and reopen.
        unhold(status);
        hold(status);
      }
      return select_file(status);
    }
    // Looked for before the lock is taken, so that having no free handle leaves no lock to undo.
    const int handle = free_handle(status);
    if (handle == 0) return 0;
    status = build_paths(z);
    if (status != KF_OK) return 0;
    // A lock that is still ours from an earlier open is kept and not acquired a second time.
    if (!lock_held(z.lck_path, z.lock_time)) z.lock_time = lock_acquire(z.lck_path, z.lock_status);
    status = open_file(handle);
    if (status != KF_OK) {
      // Without this, a failed open would keep other processes locked out of a file that is not
      // open here.
      drop_lock(z);
      return 0;
    }
    return select_file(status);
  }

  void release(Status& status) override {
    ZoneState& z = state();
    status = KF_OK;
    // Makes the open and release pairs of single operations harmless inside a hold: the file and
    // lock stay until unhold.
    if (z.held) return;
    // The file is closed while the lock is still ours, and the lock goes last.
    if (file_.open) status = close_file();
    file_.put = false;
    file_.path.clear();
    drop_lock(z);
  }

  // Holds are not counted. A second hold finds the file held and succeeds, and a single unhold
  // then ends both. A failed open leaves held false.
  int hold(Status& status) override {
    ZoneState& z = state();
    z.held = open(status) == 1;
    return z.held ? 1 : 0;
  }

  void unhold(Status& status) override {
    // Has to be cleared first, since release does nothing while held is set.
    state().held = false;
    release(status);
  }

  bool held() const override { return state().held; }

  // A zone.inf that is still there after the delete is reported.
  Status close_and_delete() override {
    bool deleted = false;
    Status s = close_and_delete_file(deleted);
    // Looks at the disk only when no delete took place and no error was reported. A file that was
    // already absent is thus a success. The path is still needed here, so callers clear it
    // afterwards.
    if (!deleted && s == KF_OK && posix::file_attributes(file_.path).has_value()) s = KF_NOFILE;
    return s;
  }
};

// The by-key layer on the file, whatever the in-memory copy does.
int file_get_str(int k, int& position, std::span<char> buffer) {
  return keyed::get_text(access(), keys(), k, position, buffer);
}

void file_put(int k, int& position, const keyed::Value& v) {
  keyed::put_value(access(), keys(), k, position, v);
}

// Forwards a by-key call to the copy through the by-code layer.
int code_of_index(int k) { return keyed::kFirstCode + k; }

}  // namespace

ZoneState& state() {
  // Never destroyed: the exit handlers, which run after static destruction when main
  // returns, may still use it.
  static ZoneState& s = *new ZoneState();
  return s;
}

keyed::KeyTable& keys() {
  // Never destroyed: the exit handlers, which run after static destruction when main
  // returns, may still use it.
  static keyed::KeyTable& table = *new keyed::KeyTable(kZoneKeys.rows);
  return table;
}

// Passing keys() to the constructor makes sure the key table exists before the copy.
keyed::MemCopy& memory() {
  // Never destroyed: the exit handlers, which run after static destruction when main
  // returns, may still use it.
  static keyed::MemCopy& copy = *new keyed::MemCopy(keys(), keyed::MemOptions{true});
  return copy;
}

keyed::RecordAccess& access() {
  // Never destroyed: the exit handlers, which run after static destruction when main
  // returns, may still use it.
  static ZoneAccess& a = *new ZoneAccess();
  return a;
}

}  // namespace zone_detail

using namespace zone_detail;

// --- Access bracket ---

int zone_open(int& handle, Status& status) {
  const int r = access().open(status);
  // The handle is meaningful only with a result of 1; any other result sets it to 0.
  handle = r == 1 ? state().file.handle : 0;
  return r;
}

void zone_release(Status& status) { access().release(status); }
int zone_hold(Status& status) { return access().hold(status); }
void zone_unhold(Status& status) { access().unhold(status); }
void zone_hold_f(Status& status) { zone_hold(status); }
void zone_unhold_f(Status& status) { zone_unhold(status); }

// Both statuses are dropped, as there is no caller to give them to. unhold already clears
// lock_time, so the second step deals with a lock taken by an open that was not released. A
// repeated call finds neither and does nothing.
void zone_end() {
  ZoneState& z = state();
  Status s = KF_OK;
  if (z.held) access().unhold(s);
  if (z.lock_time != 0) {
    // drop_lock needs the path of the lock file, which is rebuilt if it is missing.
    if (z.lck_path.empty()) build_paths(z);
    drop_lock(z);
  }
}

// --- By key index ---

int zone_get_str(int k, int& position, std::span<char> buffer) {
  // The by-key calls follow the serving flag, whereas zone_get tests active. While the copy is
  // active but not yet serving, a get by code is answered from the table and a get by key from the
  // file.
  if (memory().serving) return zone_get(position, code_of_index(k), buffer);
  return file_get_str(k, position, buffer);
}

void zone_get_str_f(int k, int& position, std::span<char> field) {
  const int n = zone_get_str(k, position, field);
  keyed::pad_field(field, position, n);
}

namespace {

// A fixed-size value of index k through the copy or the file.
bool get_fixed(int k, int& position, keyed::Value& v) {
  // The index must be of a fixed-size key; texts go through zone_get_str.
  const keyed::ValueType type = keys().type(k);
  if (memory().serving) {
    // Must stay at least as large as value_size of each fixed type, because the span below is cut
    // to that size without a check.
    char bytes[20] = {};
    const int size = keyed::value_size(type);
    zone_get(position, code_of_index(k), std::span<char>(bytes, static_cast<std::size_t>(size)));
    // A position above 0 is the record found; 0 or a KF code is a failure, and v is then left
    // alone.
    if (position <= 0) return false;
    v = keyed::value_from_bytes(type, std::string_view(bytes, static_cast<std::size_t>(size)));
    return true;
  }
  keyed::get_value(access(), keys(), k, position, v);
  return position > 0;
}

void put_fixed(int k, int& position, const keyed::Value& v) {
  // Noted before the put is tried, so it stands even if the value is then refused.
  access().note_put();
  if (memory().serving) {
    // The copy takes values as bytes, the form in which zone_get hands them back to get_fixed.
    const std::vector<char> bytes = keyed::value_bytes(keys().type(k), v);
    zone_put_f(position, code_of_index(k), std::string_view(bytes.data(), bytes.size()));
    return;
  }
  file_put(k, position, v);
}

}  // namespace

// When nothing is found, value keeps what the caller had in it, so position has to be checked
// before it is used. The real and pair forms behave the same way.
void zone_get_int(int k, int& position, std::int32_t& value) {
  keyed::Value v;
  if (get_fixed(k, position, v)) keyed::ValueForm<keyed::ValueType::integer>::unpack(v, value);
}

void zone_get_real(int k, int& position, float& value) {
  keyed::Value v;
  if (get_fixed(k, position, v)) keyed::ValueForm<keyed::ValueType::real>::unpack(v, value);
}

void zone_get_pair(int k, int& position, std::int32_t& a, std::int32_t& b) {
  keyed::Value v;
  if (get_fixed(k, position, v)) keyed::ValueForm<keyed::ValueType::pair>::unpack(v, a, b);
}

void zone_put_str(int k, int& position, std::string_view text) {
  // The put flag is set by the put itself (zone_put_f or the store), not for a refused text.
  if (memory().serving) {
    zone_put_f(position, code_of_index(k), text);
    return;
  }
  keyed::Value v;
  v.text.assign(text);
  file_put(k, position, v);
}

void zone_put_int(int k, int& position, std::int32_t value) {
  put_fixed(k, position, keyed::ValueForm<keyed::ValueType::integer>::pack(value));
}

void zone_put_real(int k, int& position, float value) {
  put_fixed(k, position, keyed::ValueForm<keyed::ValueType::real>::pack(value));
}

void zone_put_pair(int k, int& position, std::int32_t a, std::int32_t b) {
  put_fixed(k, position, keyed::ValueForm<keyed::ValueType::pair>::pack(a, b));
}

// Takes position before k, the reverse of the other by-index calls.
void zone_delete_key(int& position, int k) {
  if (memory().serving) {
    memory().remove(position, code_of_index(k));
    return;
  }
  keyed::delete_key(access(), keys(), k, position);
}

// --- By key ---

namespace {

// zone.inf as the per-key entry points reach it: through the by-index layer, so the in-memory
// copy answers while it serves.
struct ZoneStore {
  int get_text(int k, int& position, std::span<char> buffer) const {
    return zone_get_str(k, position, buffer);
  }
  bool get_value(int k, int& position, keyed::Value& v) const { return get_fixed(k, position, v); }
  void put_text(int k, int& position, std::string_view text) const {
    zone_put_str(k, position, text);
  }
  void put_value(int k, int& position, const keyed::Value& v) const { put_fixed(k, position, v); }
  // The arguments change places here. Both are plain ints, so the wrong order would compile and
  // delete by the wrong key.
  void remove(int k, int& position) const { zone_delete_key(position, k); }
};

// Ties one named code to kZoneKeys and ZoneStore at compile time. ZoneStore has no data members,
// so the {} passed by the functions below carries no state; the shared state stays behind state()
// and memory().
template <int Code>
using Key = keyed::KeyEntries<kZoneKeys, Code, ZoneStore>;

}  // namespace

// While the copy serves, the call goes through ZoneStore::get_text and zone_get_str to zone_get,
// which asks the table; otherwise zone_get_str reads the file. The other text keys take the same
// route.
int zone_get_PJ(int& position, std::span<char> buffer) {
  return Key<kZonePJ>::get({}, position, buffer);
}
void zone_get_PJ_f(int& position, std::span<char> field) {
  Key<kZonePJ>::get_f({}, position, field);
}
void zone_put_PJ_f(int& position, std::string_view field) {
  Key<kZonePJ>::put_f({}, position, field);
}
void zone_put_PJ(int& position, std::string_view text) { Key<kZonePJ>::put({}, position, text); }
void zone_delete_PJ(int& position) { Key<kZonePJ>::remove({}, position); }

int zone_get_PG(int& position, std::span<char> buffer) {
  return Key<kZonePG>::get({}, position, buffer);
}
void zone_get_PG_f(int& position, std::span<char> field) {
  Key<kZonePG>::get_f({}, position, field);
}
void zone_put_PG_f(int& position, std::string_view field) {
  Key<kZonePG>::put_f({}, position, field);
}
void zone_put_PG(int& position, std::string_view text) { Key<kZonePG>::put({}, position, text); }
void zone_delete_PG(int& position) { Key<kZonePG>::remove({}, position); }

int zone_get_CM(int& position, std::span<char> buffer) {
  return Key<kZoneCM>::get({}, position, buffer);
}
void zone_get_CM_f(int& position, std::span<char> field) {
  Key<kZoneCM>::get_f({}, position, field);
}
void zone_put_CM_f(int& position, std::string_view field) {
  Key<kZoneCM>::put_f({}, position, field);
}
void zone_put_CM(int& position, std::string_view text) { Key<kZoneCM>::put({}, position, text); }
void zone_delete_CM(int& position) { Key<kZoneCM>::remove({}, position); }

int zone_get_SU(int& position, std::span<char> buffer) {
  return Key<kZoneSU>::get({}, position, buffer);
}
void zone_get_SU_f(int& position, std::span<char> field) {
  Key<kZoneSU>::get_f({}, position, field);
}
void zone_put_SU_f(int& position, std::string_view field) {
  Key<kZoneSU>::put_f({}, position, field);
}
void zone_put_SU(int& position, std::string_view text) { Key<kZoneSU>::put({}, position, text); }
void zone_delete_SU(int& position) { Key<kZoneSU>::remove({}, position); }

// Values of fixed size go through get_fixed and put_fixed instead of the text calls, with the same
// choice between copy and file.
void zone_get_CN(int& position, std::int32_t& value) { Key<kZoneCN>::get({}, position, value); }
void zone_put_CN(int& position, const std::int32_t& value) {
  Key<kZoneCN>::put({}, position, value);
}
void zone_delete_CN(int& position) { Key<kZoneCN>::remove({}, position); }

// EC is the one named key here with a float value. With EC as record 1 holding 1.5, a get from
// position 0 sets position to 1 and value to 1.5.
void zone_get_EC(int& position, float& value) { Key<kZoneEC>::get({}, position, value); }
void zone_put_EC(int& position, const float& value) { Key<kZoneEC>::put({}, position, value); }
void zone_delete_EC(int& position) { Key<kZoneEC>::remove({}, position); }

void zone_get_TB(int& position, std::int32_t& value) { Key<kZoneTB>::get({}, position, value); }
void zone_put_TB(int& position, const std::int32_t& value) {
  Key<kZoneTB>::put({}, position, value);
}
void zone_delete_TB(int& position) { Key<kZoneTB>::remove({}, position); }

int zone_get_GE(int& position, std::span<char> buffer) {
  return Key<kZoneGE>::get({}, position, buffer);
}
void zone_get_GE_f(int& position, std::span<char> field) {
  Key<kZoneGE>::get_f({}, position, field);
}
void zone_put_GE_f(int& position, std::string_view field) {
  Key<kZoneGE>::put_f({}, position, field);
}
void zone_put_GE(int& position, std::string_view text) { Key<kZoneGE>::put({}, position, text); }
void zone_delete_GE(int& position) { Key<kZoneGE>::remove({}, position); }

void zone_get_CB(int& position, std::int32_t& a, std::int32_t& b) {
  Key<kZoneCB>::get({}, position, a, b);
}
// Both integers belong to one entry and are written together; to change one of them, the caller
// passes the other again. RE works the same way.
void zone_put_CB(int& position, const std::int32_t& a, const std::int32_t& b) {
  Key<kZoneCB>::put({}, position, a, b);
}
void zone_delete_CB(int& position) { Key<kZoneCB>::remove({}, position); }

void zone_get_RE(int& position, std::int32_t& a, std::int32_t& b) {
  Key<kZoneRE>::get({}, position, a, b);
}
void zone_put_RE(int& position, const std::int32_t& a, const std::int32_t& b) {
  Key<kZoneRE>::put({}, position, a, b);
}
void zone_delete_RE(int& position) { Key<kZoneRE>::remove({}, position); }

void zone_get_DS(int& position, std::int32_t& value) { Key<kZoneDS>::get({}, position, value); }
void zone_put_DS(int& position, const std::int32_t& value) {
  Key<kZoneDS>::put({}, position, value);
}
void zone_delete_DS(int& position) { Key<kZoneDS>::remove({}, position); }

// kZoneCH is also the highest code MemZone_dump will name, so a key with a higher code needs that
// limit raised too.
void zone_get_CH(int& position, std::int32_t& value) { Key<kZoneCH>::get({}, position, value); }
void zone_put_CH(int& position, const std::int32_t& value) {
  Key<kZoneCH>::put({}, position, value);
}
void zone_delete_CH(int& position) { Key<kZoneCH>::remove({}, position); }

// --- By code ---

int zone_get(int& position, int code, std::span<char> buffer) {
  if (memory().active) return memory().get(position, code, buffer);
  const int k = keys().index_of_code(code);
  const keyed::ValueType type = keys().type(k);
  // Calls the file form directly: zone_get_str can forward to this function, and the two could
  // otherwise call each other without end.
  if (type == keyed::ValueType::text) return file_get_str(k, position, buffer);
  keyed::Value v;
  keyed::get_value(access(), keys(), k, position, v);
  if (position <= 0) return 0;
  const std::vector<char> bytes = keyed::value_bytes(type, v);
  // Checked before anything is copied. KF_SMALL replaces the record number, so the caller no
  // longer learns which record was found.
  if (buffer.size() < bytes.size()) {
    position = KF_SMALL;
    return 0;
  }
  std::memcpy(buffer.data(), bytes.data(), bytes.size());
  return static_cast<int>(bytes.size());
}

void zone_get_f(int& position, int code, std::span<char> field) {
  // The length returned by the get tells where the padding starts: "gap" in a field of 8 ends with
  // five blanks.
  const int n = zone_get(position, code, field);
  keyed::pad_field(field, position, n);
}

void zone_put_f(int& position, int code, std::string_view value) {
  if (memory().serving) {
    access().note_put();
    memory().put(position, code, value);
    return;
  }
  const int k = keys().index_of_code(code);
  const keyed::ValueType type = keys().type(k);
  if (type == keyed::ValueType::text) {
    // Cannot come back here, since zone_put_str forwards to this function only while the copy
    // serves, and that was ruled out above.
    zone_put_str(k, position, value);
    return;
  }
  // A value with too few bytes is refused before the put is noted or the file touched, so
  // value_from_bytes has all the bytes it needs.
  if (value.size() < static_cast<std::size_t>(keyed::value_size(type))) {
    position = KF_SMALL;
    return;
  }
  access().note_put();
  file_put(k, position, keyed::value_from_bytes(type, value));
}

void zone_put(int& position, int code, std::string_view text) {
  // The value ends at its first NUL, which suits text only. The integer 7 has zero bytes and would
  // be cut short, so values in byte form belong in zone_put_f, as put_fixed does.
  zone_put_f(position, code, keyed::before_nul(text));
}

void zone_delete(int& position, int code) {
  if (memory().serving) {
    memory().remove(position, code);
    return;
  }
  // Code -1 deletes the whole file. It is opened first so that the delete happens under the lock;
  // if the open fails, its status goes to position and a hold is left as it was.
  if (code == -1) {
    ZoneState& z = state();
    Status s = KF_OK;
    if (access().open(s) == 1) {
      s = access().close_and_delete();
      // Does by hand what release would skip during a hold. The path is cleared only after the
      // delete has used it, and the lock goes last. A hold that was in force is over, and the
      // caller has to hold again.
      z.held = false;
      z.file.path.clear();
      drop_lock(z);
    }
    position = s;
    return;
  }
  keyed::delete_key(access(), keys(), keys().index_of_code(code), position);
}

void zone_find(int& position, int code) {
  // Reads depend on active, not serving, so that searches and gets by code see the same entries.
  if (memory().active) {
    memory().find(position, code);
    return;
  }
  keyed::find_key(access(), keys(), keys().index_of_code(code), position);
}

void zone_capacity(int& position, int& room) {
  if (memory().active) {
    memory().capacity(position, room);
    return;
  }
  keyed::record_capacity(access(), position, room);
}

void zone_find_free(int code, int& size, int& position, int reserve) {
  if (memory().active) {
    // reserve is passed on only for the file; the table's search does not take it.
    memory().find_free(code, size, position);
    return;
  }
  keyed::find_free_record(access(), keys(), code, size, position, reserve);
}

// --- Zone directory ---

void zone_dir_set(std::string_view directory) {
  ZoneState& z = state();
  // A longer name is cut to kZoneDirMax characters without any report.
  z.dir_override.assign(directory.substr(0, kZoneDirMax));
  // A separate flag, so that an empty directory still counts as set and the environment is not
  // consulted.
  z.dir_set = true;
}

std::string zone_dir_get() {
  const ZoneState& z = state();
  if (z.dir_set) return z.dir_override;
  // Read at each call, so a change of the variable is seen by the next path that is built.
  if (auto env = posix::get_env("KVXZONE")) return *env;
  return ".";
}

void zone_dir_reset() {
  ZoneState& z = state();
  z.dir_set = false;
  z.dir_override.clear();
}

bool zone_dir_is_set() { return state().dir_set; }

void reset_zone_for_tests() {
  ZoneState& z = state();
  // The handler stays registered with the process, so the flag is carried over; otherwise the next
  // open would register it again.
  const bool registered = z.exit_registered;
  // Assigned in place, because ZoneAccess keeps a reference to the file member. Nothing is closed
  // or unlocked here, so zone_end has to run first when a lock may be in force.
  z = ZoneState{};
  z.exit_registered = registered;
  keys().reset_slot();
  memory().reset();
}

}  // namespace kvx
