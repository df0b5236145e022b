/*
 * Wraps system calls for the rest of the program and can make a chosen file call fail, or kill the
 * process at a chosen write. Opens, reads, writes, closes, renames and unlinks first ask pass(),
 * which consults a plan built once from the environment and advances shared atomic counters. While
 * a plan is active, open_fd records each descriptor's path for the log, and streams are built on
 * cookies whose callbacks lead back into read_fd, write_fd and close_fd. Without a plan, streams
 * are ordinary stdio streams.
 */
#include "services/base/posix_layer.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>

namespace kvx::posix {

void init_process() { std::signal(SIGPIPE, SIG_IGN); }

int own_pid() { return static_cast<int>(getpid()); }

void sleep_seconds(double seconds) {
  // Written as a negated comparison so that NaN returns here as well; a test for seconds <= 0
  // would let it through.
  if (!(seconds > 0)) return;
  timespec want{};
  double whole = std::floor(seconds);
  want.tv_sec = static_cast<time_t>(whole);
  // The fraction becomes nanoseconds: 2.25 gives tv_sec 2 and tv_nsec 250000000.
  want.tv_nsec = static_cast<long>((seconds - whole) * 1e9);
  if (want.tv_nsec >= 1000000000L) want.tv_nsec = 999999999L;
  // A signal leaves the unslept time here, and the loop goes on with that remainder instead of
  // starting the whole sleep again.
  timespec left{};
  while (nanosleep(&want, &left) != 0 && errno == EINTR) want = left;
}

std::int64_t now_seconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

std::optional<FileAttributes> file_attributes(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  FileAttributes a;
  a.is_directory = S_ISDIR(st.st_mode);
  a.size = static_cast<std::int64_t>(st.st_size);
  a.mtime = static_cast<std::int64_t>(st.st_mtime);
  return a;
}

std::optional<std::vector<std::string>> directory_entries(const std::string& dir) {
  // The deleter closes the directory on every return path and is not called for a null pointer.
  std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(dir.c_str()), closedir);
  if (!d) return std::nullopt;
  std::vector<std::string> names;
  while (const dirent* e = readdir(d.get())) names.emplace_back(e->d_name);
  std::sort(names.begin(), names.end());  // std::string compares bytes as unsigned char
  return names;
}

MkdirResult make_directory(const std::string& path) {
  // The umask narrows 0777. Parents are not created, so a missing one ends in MkdirResult::failed.
  if (::mkdir(path.c_str(), 0777) == 0) return MkdirResult::created;
  switch (errno) {
    // EEXIST also covers a path that is taken by something other than a directory.
    case EEXIST:
      return MkdirResult::exists;
    case EACCES:
    case EPERM:
    case EROFS:
      return MkdirResult::access_denied;
    default:
      return MkdirResult::failed;
  }
}

// --- File calls and their fault plan ---

namespace {

struct FaultPlan {
  long fault_at = 0;  // 0: no fault
  int fault_errno = EIO;
  long kill_at_write = 0;  // 0: no kill
  std::string log;
  bool active() const { return fault_at > 0 || kill_at_write > 0; }
};

// Accepts only a complete decimal number above 0: "12" gives 12, while "12x", "-3", an empty value
// and an unset variable give 0, which leaves the trigger off.
long positive_env(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return 0;
  char* end = nullptr;
  const long n = std::strtol(v, &end, 10);
  return (*end == '\0' && n > 0) ? n : 0;
}

// The plan and the counters live for the whole process (never destroyed), so that file calls
// made by exit handlers after static destruction still find them.
struct FaultState {
  // Filled in before state() first returns and only read afterwards, so it needs no lock.
  FaultPlan plan;
  // Atomic, so that file calls from several threads each get their own number.
  std::atomic<long> calls{0};
  std::atomic<long> writes{0};
  std::mutex names_lock;
  std::map<int, std::string> names;  // descriptor -> file name, only when a plan is active
};

// The initializer of the static pointer runs once even when threads race to the first call. Later
// changes to the environment have no effect on the plan.
FaultState& state() {
  static FaultState* s = [] {
    auto* st = new FaultState;
    st->plan.fault_at = positive_env("KVX_FAULT_AT");
    st->plan.kill_at_write = positive_env("KVX_KILL_AT_WRITE");
    const char* e = std::getenv("KVX_FAULT_ERRNO");
    if (e != nullptr && std::strcmp(e, "ENOSPC") == 0) st->plan.fault_errno = ENOSPC;
    const char* log = std::getenv("KVX_FAULT_LOG");
    if (log != nullptr) st->plan.log = log;
    return st;
  }();
  return *s;
}

// Returns a copy, so the lock is released before the caller logs or makes its system call. A
// descriptor that was never recorded shows up as, say, "fd7".
std::string name_of(int fd) {
  FaultState& s = state();
  std::lock_guard<std::mutex> hold(s.names_lock);
  auto it = s.names.find(fd);
  return it == s.names.end() ? "fd" + std::to_string(fd) : it->second;
}

// Uses the plain system calls: going through open_fd and write_fd would count the log's own calls
// and enter pass() again.
void log_line(const char* call, long n, const std::string& file) {
  const FaultState& s = state();
  if (s.plan.log.empty()) return;
  const std::string line = std::string(call) + " " + std::to_string(n) + " " + file + "\n";
  const int fd = ::open(s.plan.log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) return;
  ssize_t ignored = ::write(fd, line.data(), line.size());
  (void)ignored;
  ::close(fd);
}

// One file call about to be made: false (errno set) when the plan fails this one; does not
// return when the plan ends the process here.
bool pass(const char* call, bool is_write, const std::string& file) {
  FaultState& s = state();
  if (!s.plan.active()) return true;
  if (is_write && s.plan.kill_at_write > 0) {
    // The increment returns the new value, so the first write is number 1.
    const long w = ++s.writes;
    if (w == s.plan.kill_at_write) {
      log_line("kill", w, file);
      // SIGKILL cannot be caught and runs no exit handlers, so the log line has to be written
      // before it.
      std::raise(SIGKILL);
    }
  }
  if (s.plan.fault_at > 0) {
    const long n = ++s.calls;
    // Equality makes the fault fire once: with fault_at 3, calls 1 and 2 pass, call 3 fails and
    // call 4 passes again.
    if (n == s.plan.fault_at) {
      log_line(call, n, file);
      // Set after log_line, whose own system calls may change errno.
      errno = s.plan.fault_errno;
      return false;
    }
  }
  return true;
}

bool counting() { return state().plan.active(); }

void remember(int fd, const std::string& path) {
  FaultState& s = state();
  std::lock_guard<std::mutex> hold(s.names_lock);
  // Assignment replaces an older name, since the kernel reuses descriptor numbers.
  s.names[fd] = path;
}

void forget(int fd) {
  FaultState& s = state();
  std::lock_guard<std::mutex> hold(s.names_lock);
  s.names.erase(fd);
}

// Turns an fopen mode into open flags, or -1 when it does not start with r, w or a. "w+e" becomes
// O_RDWR, O_CREAT, O_TRUNC and O_CLOEXEC; other letters, such as b, are passed over.
int mode_flags(const char* mode) {
  int flags = 0;
  switch (mode[0]) {
    case 'r':
      flags = O_RDONLY;
      break;
    case 'w':
      flags = O_WRONLY | O_CREAT | O_TRUNC;
      break;
    case 'a':
      flags = O_WRONLY | O_CREAT | O_APPEND;
      break;
    default:
      return -1;
  }
  for (const char* m = mode + 1; *m != '\0'; ++m) {
    // The access mode is a small number rather than independent bits, so the old one must be
    // cleared before O_RDWR goes in.
    if (*m == '+') flags = (flags & ~(O_RDONLY | O_WRONLY)) | O_RDWR;
    if (*m == 'x') flags |= O_EXCL;
    if (*m == 'e') flags |= O_CLOEXEC;
  }
  return flags;
}

// A stream whose reads, writes and close are file calls (used only while a plan is active).
struct StreamCookie {
  int fd;
};

ssize_t cookie_read(void* c, char* buf, std::size_t size) {
  return read_fd(static_cast<StreamCookie*>(c)->fd, buf, size);
}
ssize_t cookie_write(void* c, const char* buf, std::size_t size) {
  const ssize_t n = write_fd(static_cast<StreamCookie*>(c)->fd, buf, size);
  return n < 0 ? 0 : n;  // 0 tells the stream the write failed
}
int cookie_seek(void* c, off64_t* offset, int whence) {
  // Seeks go straight to the kernel and do not advance the plan's count.
  const off_t at = ::lseek(static_cast<StreamCookie*>(c)->fd, *offset, whence);
  if (at < 0) return -1;
  *offset = at;
  return 0;
}
int cookie_close(void* c) {
  auto* cookie = static_cast<StreamCookie*>(c);
  const int rc = close_fd(cookie->fd);
  // The stream is finished with its cookie even when the close reports a failure, so it is freed
  // in both cases.
  delete cookie;
  return rc;
}

// Maps cookie streams to their descriptors, because fileno cannot give one for a stream made by
// fopencookie.
struct CookieStreams {
  std::mutex lock;
  std::map<std::FILE*, int> fds;
};
CookieStreams& cookie_streams() {
  static auto* s = new CookieStreams;
  return *s;
}

// On success the stream takes over fd and closes it through cookie_close; on failure fd stays open
// and remains the caller's.
std::FILE* cookie_stream(int fd, const char* mode) {
  auto* cookie = new StreamCookie{fd};
  cookie_io_functions_t io{cookie_read, cookie_write, cookie_seek, cookie_close};
  std::FILE* f = fopencookie(cookie, mode, io);
  if (f == nullptr) {
    delete cookie;
    return nullptr;
  }
  CookieStreams& cs = cookie_streams();
  std::lock_guard<std::mutex> hold(cs.lock);
  // Closing a stream does not remove its entry, so a reused descriptor number could otherwise stay
  // listed under an old stream.
  for (auto it = cs.fds.begin(); it != cs.fds.end();) {  // streams closed since
    it = it->second == fd ? cs.fds.erase(it) : std::next(it);
  }
  cs.fds[f] = fd;
  return f;
}

}  // namespace

int open_fd(const std::string& path, int flags, int mode) {
  // Asked once, outside the retry loop, so an open interrupted by a signal still counts as one
  // call.
  if (!pass("open", false, path)) return -1;
  int fd;
  do {
    fd = ::open(path.c_str(), flags, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0 && counting()) remember(fd, path);
  return fd;
}

ssize_t read_fd(int fd, void* data, std::size_t size) {
  // Testing counting() first spares the lock and the name lookup when no plan is active.
  if (counting() && !pass("read", false, name_of(fd))) return -1;
  ssize_t n;
  do {
    n = ::read(fd, data, size);
  } while (n < 0 && errno == EINTR);
  return n;
}

ssize_t pread_fd(int fd, void* data, std::size_t size, std::int64_t offset) {
  if (counting() && !pass("read", false, name_of(fd))) return -1;
  ssize_t n;
  do {
    n = ::pread(fd, data, size, static_cast<off_t>(offset));
  } while (n < 0 && errno == EINTR);
  return n;
}

ssize_t write_fd(int fd, const void* data, std::size_t size) {
  if (counting() && !pass("write", true, name_of(fd))) return -1;
  ssize_t n;
  do {
    n = ::write(fd, data, size);
  } while (n < 0 && errno == EINTR);
  return n;
}

ssize_t pwrite_fd(int fd, const void* data, std::size_t size, std::int64_t offset) {
  // Positioned writes share both counters with write_fd, so either kind can be the one that
  // triggers the kill.
  if (counting() && !pass("write", true, name_of(fd))) return -1;
  ssize_t n;
  do {
    n = ::pwrite(fd, data, size, static_cast<off_t>(offset));
  } while (n < 0 && errno == EINTR);
  return n;
}

int close_fd(int fd) {
  if (counting()) {
    // The name is fetched and erased before the descriptor closes. Afterwards another thread could
    // open the same number, and forget() would drop its new name.
    const std::string name = name_of(fd);
    forget(fd);
    if (!pass("close", false, name)) {
      const int err = errno;
      ::close(fd);  // the descriptor is gone either way, as after a failed close(2)
      errno = err;
      return -1;
    }
  }
  // Not retried on EINTR: Linux has already released the descriptor by then, and a second close
  // could hit one just opened by another thread.
  return ::close(fd);
}

std::FILE* open_stream(const std::string& path, const char* mode) {
  if (!counting()) return std::fopen(path.c_str(), mode);
  const int flags = mode_flags(mode);
  if (flags < 0) {
    errno = EINVAL;
    return nullptr;
  }
  const int fd = open_fd(path, flags, 0666);
  if (fd < 0) return nullptr;
  std::FILE* f = cookie_stream(fd, mode);
  if (f == nullptr) {
    // Cleanup must not hide the stream's error, so errno is kept across it. The plain close also
    // keeps this step out of the plan's count.
    const int err = errno;
    forget(fd);
    ::close(fd);
    errno = err;
  }
  return f;
}

std::FILE* stream_on(int fd, const char* mode) {
  if (!counting()) return ::fdopen(fd, mode);
  return cookie_stream(fd, mode);
}

int stream_descriptor(std::FILE* stream) {
  const int fd = ::fileno(stream);
  if (fd >= 0 || !counting()) return fd;
  CookieStreams& cs = cookie_streams();
  std::lock_guard<std::mutex> hold(cs.lock);
  auto it = cs.fds.find(stream);
  return it == cs.fds.end() ? -1 : it->second;
}

bool delete_file(const std::string& path) {
  if (!pass("unlink", false, path)) return false;
  return ::unlink(path.c_str()) == 0;
}

bool rename_file(const std::string& from, const std::string& to) {
  // The log names the target of the rename, not its source.
  if (!pass("rename", false, to)) return false;
  return std::rename(from.c_str(), to.c_str()) == 0;
}

std::optional<std::string> read_whole_file(const std::string& path) {
  const int fd = open_fd(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  char buf[65536];
  for (;;) {
    // A short read is simply appended; only 0 ends the loop. A 5-byte file read in one piece
    // therefore takes four counted calls: open, two reads and close.
    const ssize_t n = read_fd(fd, buf, sizeof buf);
    if (n < 0) {
      const int err = errno;
      close_fd(fd);
      errno = err;
      return std::nullopt;
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
  }
  close_fd(fd);
  return bytes;
}

std::optional<std::string> current_directory() {
  // Doubles on ERANGE: a 300-byte path fails at 256 and fits at 512. The result is then cut to the
  // length of the path.
  std::string buf(256, '\0');
  for (;;) {
    if (::getcwd(buf.data(), buf.size()) != nullptr) {
      buf.resize(std::strlen(buf.c_str()));
      return buf;
    }
    if (errno != ERANGE) return std::nullopt;
    buf.resize(buf.size() * 2);
  }
}

std::optional<std::string> get_env(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

bool set_env(const std::string& name, const std::string& value) {
  return ::setenv(name.c_str(), value.c_str(), 1) == 0;
}

LocalTime local_time() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  LocalTime t;
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 mean January 2024.
  t.year = tm.tm_year + 1900;
  t.month = tm.tm_mon + 1;
  t.day = tm.tm_mday;
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  t.second = tm.tm_sec;
  return t;
}

int cpu_count() {
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf answers -1 when it cannot tell, which becomes 1 here.
  return n < 1 ? 1 : (n > INT_MAX ? INT_MAX : static_cast<int>(n));
}

std::uint64_t available_memory() {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen("/proc/meminfo", "r"), std::fclose);
  if (!f) return 0;
  char line[256];
  unsigned long long available = 0, free_kb = 0;
  // These flags tell a value of 0 apart from a line that was not found.
  bool have_available = false, have_free = false;
  while (std::fgets(line, sizeof line, f.get()) != nullptr) {
    unsigned long long kb = 0;
    // The literal prefix must match before a number is stored, and the blank in the format skips
    // any run of spaces. A value of 2048 kB is returned as 2097152 bytes.
    if (std::sscanf(line, "MemAvailable: %llu", &kb) == 1) {
      available = kb;
      have_available = true;
    } else if (std::sscanf(line, "MemFree: %llu", &kb) == 1) {
      free_kb = kb;
      have_free = true;
    }
  }
  if (have_available) return available * 1024ULL;
  if (have_free) return free_kb * 1024ULL;
  return 0;
}

}  // namespace kvx::posix
