// Lock files between processes.
#include "services/files/lock_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <utility>

#include "services/base/posix_layer.h"

namespace kvx {
namespace {

// Bytes of a lock file that an attempt reads for its owner.
inline constexpr std::size_t kOwnerBytes = 19;
// Bytes of a lock file that the verification reads (its text is then terminated).
inline constexpr std::size_t kVerifyBytes = 255;

struct LockState {
  LockCallback acquire_callback;
  LockCallback wait_callback;
  bool verbose = false;
};

LockState& state() {
  // Never destroyed: the exit handlers, which run after static destruction when main
  // returns, may still use it.
  static LockState& s = *new LockState();
  return s;
}

std::optional<std::int64_t> mtime_of(const std::string& path) {
  const auto a = posix::file_attributes(path);
  if (!a) return std::nullopt;
  return a->mtime;
}

// The decimal number at the start of a text (0 when there is none), saturating.
unsigned long long leading_number(const char* text, std::size_t size) {
  unsigned long long n = 0;
  for (std::size_t i = 0; i < size && text[i] >= '0' && text[i] <= '9'; ++i) {
    const unsigned digit = static_cast<unsigned>(text[i] - '0');
    n = n > (~0ULL - digit) / 10 ? ~0ULL : n * 10 + digit;
  }
  return n;
}

int open_read(const std::string& path) { return posix::open_fd(path, O_RDONLY | O_CLOEXEC); }

// Reads at most `size` bytes from the start of a file: the count, or -1 on an error.
long read_start(int fd, char* out, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = posix::read_fd(fd, out + done, size - done);
    if (n < 0) return done > 0 ? static_cast<long>(done) : -1;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<long>(done);
}

// The owner recorded in a lock file, or nothing when it cannot be read.
std::optional<unsigned long long> owner_of(const std::string& path, std::size_t bytes) {
  const int fd = open_read(path);
  if (fd < 0) return std::nullopt;
  char text[kVerifyBytes + 1] = {};
  const long got = read_start(fd, text, bytes);
  posix::close_fd(fd);
  if (got < 0) return std::nullopt;
  return leading_number(text, static_cast<std::size_t>(got));
}

unsigned long long own_id() { return static_cast<unsigned long long>(posix::own_pid()); }

enum class Removal { deleted, not_ours, missing };

// Deletes a lock file only while it holds our process id.
Removal delete_if_ours(const std::string& path) {
  if (!mtime_of(path)) return Removal::missing;
  const auto owner = owner_of(path, kVerifyBytes);
  if (!owner || *owner != own_id()) return Removal::not_ours;
  return posix::delete_file(path) ? Removal::deleted : Removal::missing;
}

// The name after its last '/' (or, without one, its last '\'), and whether the part before it
// is empty or names no directory. Nothing when the name has no separator.
struct Split {
  std::string bare;
  bool directory_missing;
};
std::optional<Split> split_name(const std::string& name) {
  std::size_t at = name.rfind('/');
  if (at == std::string::npos) at = name.rfind('\\');
  if (at == std::string::npos) return std::nullopt;
  const std::string dir = name.substr(0, at);
  const auto a = dir.empty() ? std::nullopt : posix::file_attributes(dir);
  return Split{name.substr(at + 1), dir.empty() || !a || !a->is_directory};
}

// Progress of a wait: remembers the first call time, then calls at least a second apart.
class Progress {
 public:
  explicit Progress(LockCallback callback) : callback_(std::move(callback)) {}
  // False when the callback asks to abort.
  bool tick(const std::string& name, std::int64_t start) {
    if (!callback_) return true;
    const std::int64_t t = posix::now_seconds();
    if (last_ == 0) {
      last_ = t;
      return true;
    }
    if (t - last_ < 1) return true;
    last_ = t;
    return callback_(name, t - start) == 0;
  }
  void finish(const std::string& name, int status) {
    if (callback_) callback_(name, -status);
  }

 private:
  LockCallback callback_;
  std::int64_t last_ = 0;
};

}  // namespace

int lock_try(std::string_view name) {
  const std::string path(name);
  const int fd = posix::open_fd(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd >= 0) {
    char text[24];
    const int n = std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(own_id()));
    const std::size_t size = static_cast<std::size_t>(n) + 1;  // the NUL too
    std::size_t done = 0;
    while (done < size) {
      const ssize_t w = posix::write_fd(fd, text + done, size - done);
      if (w <= 0) break;
      done += static_cast<std::size_t>(w);
    }
    posix::close_fd(fd);
    if (done < size) {
      // A lock file without its owner's id is nobody's lock: every process, its creator too,
      // would wait for it to go stale, and on a disk that stays full the creator would break it
      // and create it again for ever. The attempt is a failed creation and leaves no file.
      posix::delete_file(path);
      return -2;
    }
    return 0;
  }
  if (errno != EEXIST) return -2;
  const auto owner = owner_of(path, kOwnerBytes);
  return owner && *owner == own_id() ? 0 : -1;
}

std::int64_t lock_verify(std::string_view name, long pid) {
  const std::string path(name);
  const bool verbose = state().verbose;
  const auto m = mtime_of(path);
  if (!m) {
    if (verbose) std::printf("\nstat error : nomfic = %s\n\n", path.c_str());
    return 0;
  }
  const int fd = open_read(path);
  if (fd < 0) {
    if (verbose) std::printf("\nopen error : handle = %d , nomfic = %s\n\n", -1, path.c_str());
    return 0;
  }
  char text[kVerifyBytes + 1] = {};
  const long got = read_start(fd, text, kVerifyBytes);
  ::close(fd);
  if (got <= 0) {
    if (verbose) std::printf("\nread error : nblu = %ld\n\n", got);
    return 0;
  }
  text[got] = '\0';
  if (leading_number(text, static_cast<std::size_t>(got)) != static_cast<unsigned long>(pid)) {
    if (verbose)
      std::printf("\nverif error : startpid = %lu , lockpid = %s\n\n",
                  static_cast<unsigned long>(pid), text);
    return 0;
  }
  return *m;
}

std::int64_t lock_acquire(std::string_view name, int& status) {
  const std::string path(name.substr(0, std::min(name.size(), kLockNameMax)));
  LockState& st = state();
  Progress progress(st.acquire_callback);
  status = kLockTaken;
  std::int64_t seen = mtime_of(path).value_or(0);
  std::int64_t start = posix::now_seconds();
  for (;;) {
    const int r = lock_try(path);
    if (r == -2) {
      status = kLockGivenUp;
      break;
    }
    if (r >= 0) {
      const std::int64_t t = lock_verify(path, static_cast<long>(own_id()));
      if (t != 0) {
        seen = t;
        break;
      }
      // Not verified as ours: wait as for a lock held elsewhere, so that a lock file that keeps
      // failing the check is taken as stale in time instead of being retried at once for ever.
    }
    if (const auto m = mtime_of(path)) {
      if (seen == 0) {
        seen = *m;
      } else if (*m != seen) {
        if (st.verbose)
          std::printf("[Lock %s] %lld -> %lld\n", path.c_str(), static_cast<long long>(seen),
                      static_cast<long long>(*m));
        seen = *m;
        start = posix::now_seconds();
      } else if (posix::now_seconds() - start >= kLockStaleSeconds) {
        if (st.verbose)
          std::printf("TIME OUT [Lock %s] (%lld , %lld)\n", path.c_str(),
                      static_cast<long long>(seen), static_cast<long long>(*m));
        if (posix::delete_file(path)) {
          status = kLockTakenStale;
        } else if (mtime_of(path)) {
          status = kLockGivenUp;
          break;
        }
      }
    }
    if (!progress.tick(path, start)) {
      status = kLockAborted;
      break;
    }
    posix::sleep_seconds(kLockPollSeconds);
  }
  progress.finish(path, status);
  return seen;
}

int lock_release(std::string_view name) {
  const std::string path(name.substr(0, std::min(name.size(), kLockNameMax)));
  switch (delete_if_ours(path)) {
    case Removal::deleted:
      return kLockDeleted;
    case Removal::not_ours:
      return kLockNotDeleted;
    case Removal::missing:
      break;
  }
  const auto split = split_name(path);
  if (!split || !split->directory_missing) return kLockNotDeleted;
  return delete_if_ours(split->bare) == Removal::deleted ? kLockDeleted : kLockNotDeleted;
}

int lock_held(std::string_view name, std::int64_t time) {
  if (time == 0) return 0;
  const std::string path(name);
  auto m = mtime_of(path);
  if (!m) {
    const auto split = split_name(path);
    if (!split || !split->directory_missing) return 0;
    m = mtime_of(split->bare);
    if (!m) return 0;
  }
  return *m < time + kLockHeldSeconds ? 1 : 0;
}

int lock_wait_free(std::string_view name, std::int64_t timeout_seconds) {
  const std::string path(name);
  LockState& st = state();
  Progress progress(st.wait_callback);
  if (timeout_seconds < 0) timeout_seconds = kLockStaleSeconds;
  int status = kWaitGone;
  const std::int64_t start = posix::now_seconds();
  while (mtime_of(path)) {
    if (posix::now_seconds() - start >= timeout_seconds) {
      status = kWaitRemoved;
      if (!posix::delete_file(path)) {
        status = kWaitNotRemoved;
        break;
      }
    } else if (!progress.tick(path, start)) {
      status = kWaitAborted;
      break;
    }
    posix::sleep_seconds(kLockPollSeconds);
  }
  progress.finish(path, status);
  return status;
}

void lock_set_callback(LockCallback callback) { state().acquire_callback = std::move(callback); }
void lock_set_wait_callback(LockCallback callback) { state().wait_callback = std::move(callback); }
void lock_verbose(int on) { state().verbose = on != 0; }

void reset_lock_for_tests() { state() = LockState{}; }

}  // namespace kvx
