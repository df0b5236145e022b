// The temporary directory of the work zone and the zone numbers.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "services/base/posix_layer.h"
#include "services/base/text_field.h"
#include "services/names/directories.h"
#include "services/names/environment_internal.h"
#include "services/names/name_expansion.h"

namespace kvx {
namespace {

// The first line of a zone number file is read with room for this many characters.
constexpr std::size_t kNumberLineMax = 79;

// Owner of a file descriptor.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) posix::close_fd(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

[[noreturn]] void fatal_with(const char* before, const std::string& name, const char* after) {
  kvx_fatal((before + name + after).c_str());
}

// The first line of the file (at most 79 characters, without its line end), or nothing when
// the file holds no line.
std::optional<std::string> first_line(int fd) {
  std::string line;
  char c;
  for (;;) {
    ssize_t n = posix::read_fd(fd, &c, 1);
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    if (c == '\n') return line;
    line += c;
    if (line.size() == kNumberLineMax) return line;
  }
  if (line.empty()) return std::nullopt;
  return line;
}

bool write_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = posix::write_fd(fd, text.data() + done, text.size() - done);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// A zone number becomes one component of the temporary directory's path.
bool usable_zone_number(std::string_view number) {
  if (number.empty() || number == "." || number == "..") return false;
  for (char c : number) {
    unsigned char u = static_cast<unsigned char>(c);
    if (field::is_separator(c) || u < 32 || u == 127) return false;
  }
  return true;
}

std::string read_zone_number(const std::string& zone_file) {
  Fd fd(posix::open_fd(zone_file, O_RDONLY));
  if (fd.get() < 0) fatal_with("Error opening file '", zone_file, "' for read access\n");
  std::optional<std::string> line = first_line(fd.get());
  if (!line) fatal_with("Error reading file '", zone_file, "'\n");
  std::string number(field::text_of(*line));
  if (!usable_zone_number(number)) fatal_with("Error reading file '", zone_file, "'\n");
  return number;
}

// The counter's text read as "%x" reads it: blanks, a sign, "0x", hexadecimal digits; 0 when
// there are none. Arithmetic wraps at 32 bits.
std::uint32_t parse_counter(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  if (i + 2 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X') &&
      digit(s[i + 2]) >= 0)
    i += 2;
  std::uint32_t v = 0;
  bool any = false;
  for (; i < s.size() && digit(s[i]) >= 0; ++i) {
    v = v * 16 + static_cast<std::uint32_t>(digit(s[i]));
    any = true;
  }
  if (!any) return 0;
  return negative ? 0u - v : v;
}

std::string counter_file_name() {
  std::string name = "$KVXCONF/workzone.num";
  Status status = normalise_name(name, kEnvironNameField);
  if (status == KF_OK) return std::string(field::text_of(name));
  kvx_trace(("$KVXCONF/workzone.num expansion error : " + std::to_string(status)).c_str());
  name = "$KVXHOME/client/kvxconf/workzone.num";
  if (normalise_name(name, kEnvironNameField) != KF_OK) kvx_fatal("KVXHOME is not defined\n");
  return std::string(field::text_of(name));
}

// Draws the next number from the shared counter and creates the zone file with it. The counter
// is read, increased and rewritten under an exclusive lock, and the zone file is created only
// if it does not exist, so that programs starting at the same moment get distinct numbers.
// Nothing when another program created the zone file first (its number is then read).
std::optional<std::string> draw_zone_number(const std::string& zone_file) {
  const std::string counter = counter_file_name();
  Fd fd(posix::open_fd(counter, O_RDWR));
  if (fd.get() < 0) fatal_with("Error reading '", counter, "' file\n");
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  while (::fcntl(fd.get(), F_SETLKW, &lock) < 0) {
    if (errno != EINTR) fatal_with("Error reading '", counter, "' file\n");
  }
  std::optional<std::string> line = first_line(fd.get());
  if (!line) fatal_with("Error reading '", counter, "' file\n");
  char number[16];
  std::snprintf(number, sizeof number, "%08x", parse_counter(*line) + 1u);
  const std::string text = std::string(number) + "\n";
  if (::lseek(fd.get(), 0, SEEK_SET) != 0 || !write_all(fd.get(), text) ||
      ::ftruncate(fd.get(), static_cast<off_t>(text.size())) != 0)
    fatal_with("Error reading '", counter, "' file\n");

  Fd zone(posix::open_fd(zone_file, O_WRONLY | O_CREAT | O_EXCL, 0666));
  if (zone.get() < 0 && errno == EEXIST) return std::nullopt;
  if (zone.get() < 0 || !write_all(zone.get(), text))
    fatal_with("Error creating '", zone_file, "' file\n");
  return std::string(number);
}

}  // namespace

std::optional<std::string> temporary_directory(std::string& cache) {
  if (std::optional<std::string> dir = posix::get_env("KVXTMPDIR")) return dir;
  if (!cache.empty()) {
    if (!is_directory(cache) && mkdir_all(cache) != 0)
      fatal_with("Could not create temporary directory '", cache, "'");
    return cache;
  }
  std::string zone_file = "$KVXZONE/workzone.num";
  if (normalise_name(zone_file, kEnvironNameField) != KF_OK) kvx_fatal("KVXZONE is not defined\n");
  zone_file = std::string(field::text_of(zone_file));

  std::optional<std::string> number;
  if (!posix::file_attributes(zone_file)) number = draw_zone_number(zone_file);
  if (!number) number = read_zone_number(zone_file);

  std::string dir = "$KVXTMP/" + *number;
  if (normalise_name(dir, kEnvironNameField) != KF_OK) return std::nullopt;
  dir = std::string(field::text_of(dir));
  if (!is_directory(dir) && mkdir_all(dir) != 0)
    fatal_with("Could not create temporary directory '", dir, "'");
  cache = dir;
  return cache;
}

}  // namespace kvx
