// The unit table: open, close, inquire and the close-all of the ordered exit.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "progsvc/numio/numeric_io_internal.h"
#include "services/base/exit_handlers.h"
#include "services/base/posix_layer.h"

namespace kvx::numio {
namespace detail {
namespace {

// Sequential units stream through two large pages (two, so that a backspace over a page
// boundary does not reload); direct units keep many small pages for scattered records.
constexpr std::size_t kSequentialPage = 64 * 1024;
constexpr std::size_t kSequentialSlots = 2;
constexpr std::size_t kDirectPage = 16 * 1024;
// This allows 512 KiB of pages for a direct unit, against 128 KiB for a sequential one.
constexpr std::size_t kDirectSlots = 32;

// The table's slots once it exists (never resized), so that the lookup of every statement
// reads one pointer instead of passing the guard of the function-local table.
std::unique_ptr<Unit>* g_slots = nullptr;

// The constructor publishes the address of the slots in g_slots, so the vector must keep its size
// for as long as the table lives. An empty slot means that the unit is not open.
struct UnitTable {
  std::vector<std::unique_ptr<Unit>> units;  // index unit + kMaxUnit
  UnitTable() : units(2 * kMaxUnit + 1) { g_slots = units.data(); }
  ~UnitTable() { g_slots = nullptr; }
};

UnitTable& table() {
  // Never destroyed: the exit handlers, which run after static destruction when main
  // returns, may still use it.
  static UnitTable& t = *new UnitTable();
  return t;
}

// Units may be negative. This check has to come before a unit is used as an index, because unit +
// kMaxUnit is valid only within these bounds.
bool in_range(int unit) { return unit >= -kMaxUnit && unit <= kMaxUnit; }

// A name made up of blanks becomes empty, which do_open reports as kErrNoName; leading blanks are
// kept.
std::string_view trim_trailing_blanks(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

int open_error(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
      return kErrMissing;
    case EEXIST:
      return kErrExists;
    case EMFILE:
    case ENFILE:
      return kErrTooMany;
    default:
      return kErrAccess;
  }
}

// Opens read-write, or read-only when writing is refused (read_only set), so that a read-only
// input file can still be read.
int open_fd(const std::string& name, int extra_flags, bool& read_only) {
  read_only = false;
  int fd = posix::open_fd(name, O_RDWR | O_CLOEXEC | extra_flags, 0666);
  // A file that is to be created is not tried again: the second open has no O_CREAT and would find
  // nothing. When both opens fail, errno comes from the second.
  if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM) &&
      (extra_flags & O_EXCL) == 0) {
    fd = posix::open_fd(name, O_RDONLY | O_CLOEXEC, 0666);
    read_only = fd >= 0;
  }
  return fd;
}

int open_scratch() {
  const char* dir = std::getenv("TMPDIR");
  std::string pattern = (dir != nullptr && *dir != '\0') ? dir : "/tmp";
  pattern += "/kvxscratchXXXXXX";
  // mkostemp writes the final name over the X characters, so it needs a writable buffer with its
  // own terminator.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  int fd = mkostemp(buf.data(), O_CLOEXEC);
  // Once unlinked, the file exists only through its descriptor and is gone when that closes, even
  // after a crash.
  if (fd >= 0) unlink(buf.data());
  return fd;
}

// Compares device and inode, not names, so a second path or link to a connected file is recognised
// as well.
bool connected_elsewhere(int unit, dev_t dev, ino_t ino) {
  for (const auto& u : table().units) {
    if (u && u->number != unit && !u->scratch && u->dev == dev && u->ino == ino) return true;
  }
  return false;
}

// The arguments are checked before an existing connection is closed, so a bad unit, record length
// or empty name leaves the old file open. A later failure, such as a missing file, leaves the unit
// closed.
int do_open(int unit, const OpenSpec& how) {
  if (!in_range(unit)) return kErrUnitRange;
  // Without an explicit form, sequential access means formatted and direct access unformatted.
  bool formatted = how.form == Form::formatted ||
                   (how.form == Form::by_access && how.access == Access::sequential);
  if (how.access == Access::direct && how.recl <= 0) return kErrRecordNumber;
  std::string name(trim_trailing_blanks(how.file));
  bool scratch = how.status == FileStatus::scratch;
  if (!scratch && name.empty()) return kErrNoName;

  if (find_unit(unit) != nullptr) {
    int rc = close(unit, Disposition::keep, Check::status);
    if (rc != kIoOk) return rc;
  }

  int fd = -1;
  bool created = false;
  bool read_only = false;
  if (scratch) {
    fd = open_scratch();
  } else {
    struct stat st;
    if (stat(name.c_str(), &st) == 0) {
      if (how.status == FileStatus::new_file) return kErrExists;
      if (S_ISDIR(st.st_mode)) return kErrAccess;
      if (connected_elsewhere(unit, st.st_dev, st.st_ino)) return kErrConnected;
      fd = open_fd(name, 0, read_only);
    } else if (how.status == FileStatus::old) {
      return kErrMissing;
    } else {
      // If another process creates the file after the stat, O_EXCL makes this open fail and the
      // result is kErrExists.
      fd = open_fd(name, O_CREAT | O_EXCL, read_only);
      created = fd >= 0;
    }
  }
  if (fd < 0) return open_error(errno);

  auto u = std::make_unique<Unit>(unit, how.access);
  struct stat st;
  if (fstat(fd, &st) != 0 || !u->file.attach(fd)) {
    // Saved first, because closing the descriptor may change errno.
    int err = errno;
    posix::close_fd(fd);
    return open_error(err);
  }
  u->name = scratch ? std::string() : name;
  u->formatted = formatted;
  u->recl = how.access == Access::direct ? how.recl : 0;
  u->scratch = scratch;
  u->created = created;
  u->read_only = read_only;
  // Taken from the open descriptor, so they identify the file really opened, including one just
  // created.
  u->dev = st.st_dev;
  u->ino = st.st_ino;
  // The unit enters the table only when it is complete, so a failed open leaves no half-filled
  // entry.
  table().units[unit + kMaxUnit] = std::move(u);
  ensure_exit_handler();
  return kIoOk;
}

// A created unformatted sequential file still empty at its close gets the bytes 4B 82.
bool close_unit(Unit& u) {
  bool ok = true;
  if (u.access == Access::sequential && !u.formatted) {
    ok = finish_sequential_write(u);
    if (u.created && u.file.size() == 0) {
      static constexpr std::uint8_t kEmpty[2] = {0x4B, 0x82};
      // The write stands before ok so that it runs even after an earlier failure; the close below
      // is ordered the same way.
      ok = u.file.write(0, kEmpty, 2) && ok;
    }
  }
  return u.file.close() && ok;
}

void close_all_at_exit() { close_all_units(); }

}  // namespace

Unit::Unit(int n, Access a)
    : number(n),
      access(a),
      file(a == Access::direct ? kDirectPage : kSequentialPage,
           a == Access::direct ? kDirectSlots : kSequentialSlots) {}

// An unknown number and a closed unit both give null, which the line statements report as
// kErrNotOpen. The first lookup may come before the table exists and then builds it.
Unit* find_unit(int unit) {
  if (!in_range(unit)) return nullptr;
  std::unique_ptr<Unit>* slots = g_slots;
  if (slots == nullptr) [[unlikely]]
    slots = table().units.data();
  return slots[unit + kMaxUnit].get();
}

void ensure_exit_handler() { register_exit_handler(ExitStage::numeric_units, close_all_at_exit); }

}  // namespace detail

using detail::find_unit;

int open(int unit, const OpenSpec& how, Check check) {
  int rc = detail::do_open(unit, how);
  if (rc == kIoOk || check == Check::status) return rc;
  std::string_view name = detail::trim_trailing_blanks(how.file);
  // With no file name to show, the message falls back on the unit number.
  if (name.empty()) return detail::finish(rc, check, detail::kOpen, unit);
  return detail::finish_named(rc, check, detail::kOpen, name);
}

int close(int unit, Disposition disposition, Check check) {
  if (!detail::in_range(unit)) return detail::finish(kErrUnitRange, check, detail::kClose, unit);
  auto& slot = detail::table().units[unit + kMaxUnit];
  if (!slot) return kIoOk;
  // Taken out of its slot first, so the unit counts as closed even when writing its last data
  // fails.
  std::unique_ptr<detail::Unit> u = std::move(slot);
  int rc = detail::close_unit(*u) ? kIoOk : kErrWrite;
  // The file is deleted even if the close failed, but kErrWrite then remains the reported error.
  // Scratch files already lost their name when they were opened.
  if (disposition == Disposition::remove && !u->scratch && !posix::delete_file(u->name) &&
      rc == kIoOk) {
    rc = kErrDelete;
  }
  if (rc == kIoOk || check == Check::status) return rc;
  return detail::finish_named(rc, check, detail::kClose, u->name);
}

int inquire_unit(int unit, bool& opened, Check check) {
  // Set before the range check, so the caller has a defined answer on an error too.
  opened = false;
  if (!detail::in_range(unit)) return detail::finish(kErrUnitRange, check, detail::kInquire, unit);
  opened = find_unit(unit) != nullptr;
  return kIoOk;
}

bool is_open(int unit) { return find_unit(unit) != nullptr; }

bool file_exists(std::string_view name) {
  std::string n(detail::trim_trailing_blanks(name));
  struct stat st;
  return !n.empty() && stat(n.c_str(), &st) == 0;
}

void close_all_units() {
  for (auto& slot : detail::table().units) {
    if (slot) {
      // Emptying the slot before the close means that another call finds nothing left to close
      // here.
      std::unique_ptr<detail::Unit> u = std::move(slot);
      detail::close_unit(*u);
    }
  }
  detail::console_end_line();
}

}  // namespace kvx::numio
