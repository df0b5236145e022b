#include "services/base/posix_layer.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

namespace kvx::posix {

void init_process() { std::signal(SIGPIPE, SIG_IGN); }

int own_pid() { return static_cast<int>(getpid()); }

void sleep_seconds(double seconds) {
  if (!(seconds > 0)) return;
  timespec want{};
  double whole = std::floor(seconds);
  want.tv_sec = static_cast<time_t>(whole);
  want.tv_nsec = static_cast<long>((seconds - whole) * 1e9);
  if (want.tv_nsec >= 1000000000L) want.tv_nsec = 999999999L;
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
  std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(dir.c_str()), closedir);
  if (!d) return std::nullopt;
  std::vector<std::string> names;
  while (const dirent* e = readdir(d.get())) names.emplace_back(e->d_name);
  std::sort(names.begin(), names.end());  // std::string compares bytes as unsigned char
  return names;
}

MkdirResult make_directory(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) == 0) return MkdirResult::created;
  switch (errno) {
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

bool delete_file(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool rename_file(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

std::optional<std::string> current_directory() {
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
  return n < 1 ? 1 : (n > INT_MAX ? INT_MAX : static_cast<int>(n));
}

std::uint64_t available_memory() {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen("/proc/meminfo", "r"), std::fclose);
  if (!f) return 0;
  char line[256];
  unsigned long long available = 0, free_kb = 0;
  bool have_available = false, have_free = false;
  while (std::fgets(line, sizeof line, f.get()) != nullptr) {
    unsigned long long kb = 0;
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
