// The small POSIX layer that stands in for the kernel and console services of the original
// platform. Everything the library needs from the operating system goes through here:
// process id, sleeps, file attributes and modification times, directory entries, directory
// creation, deletion, renaming, environment variables, the local clock and the free-memory
// estimate.
//
// Console output: every module writes to the standard output FILE* (never another stream or
// file descriptor for the same console), and flushes standard output before it writes to
// standard error, so that the two appear in program order.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace kvx::posix {

// Process start-up of every program: ignores SIGPIPE, so that a closed console pipe shows up as
// a failed write instead of killing the process.
void init_process();

// Our own process id (what lock files hold).
int own_pid();

// Sleeps for the given time with nanosleep, resuming after signals. Negative means 0.
void sleep_seconds(double seconds);

// Calendar time in whole seconds from the system clock.
std::int64_t now_seconds();

// Attributes of a file system entry, from stat() (symbolic links followed).
struct FileAttributes {
  bool is_directory = false;
  std::int64_t size = 0;
  std::int64_t mtime = 0;  // modification time, whole seconds, same unit as now_seconds()
};
// Attributes of the entry, or nothing when it does not exist or cannot be examined.
std::optional<FileAttributes> file_attributes(const std::string& path);

// Every entry of a directory, "." and ".." included, sorted bytewise; nothing when the
// directory cannot be read.
std::optional<std::vector<std::string>> directory_entries(const std::string& dir);

// Outcome of a directory creation.
enum class MkdirResult { created, exists, access_denied, failed };
MkdirResult make_directory(const std::string& path);

// --- File calls ---
// Every open, read, write, close, rename and unlink of the project's files passes through the
// calls below, so that a test can make any one of them fail or end the process there. The plan
// comes from the environment, read once, at the first file call:
//   KVX_FAULT_AT=N        the N-th file call (1 = the first) fails, errno KVX_FAULT_ERRNO
//   KVX_FAULT_ERRNO=E     EIO (the default) or ENOSPC
//   KVX_KILL_AT_WRITE=k   the process ends with SIGKILL at its k-th write, before it writes
//   KVX_FAULT_LOG=path    when a fault or a kill fires, one line "<call> <n> <file>" is added
//                         to this file (the run reached that point, and which file it hit)
// Without these variables the calls are the plain system calls and nothing is counted.
// Console streams (stdin, stdout, stderr) are not file calls.

// open(2) of a file; -1 with errno on failure. EINTR is retried.
int open_fd(const std::string& path, int flags, int mode = 0666);
// read(2), pread(2), write(2), pwrite(2) on a descriptor from open_fd; EINTR is retried.
ssize_t read_fd(int fd, void* data, std::size_t size);
ssize_t pread_fd(int fd, void* data, std::size_t size, std::int64_t offset);
ssize_t write_fd(int fd, const void* data, std::size_t size);
ssize_t pwrite_fd(int fd, const void* data, std::size_t size, std::int64_t offset);
// close(2) of a descriptor from open_fd; the descriptor is gone whatever it answers.
int close_fd(int fd);

// fopen(3) through the file calls: the stream's reads, writes and close pass the seam too.
std::FILE* open_stream(const std::string& path, const char* mode);
// fdopen(3) of a descriptor from open_fd; on failure the descriptor is still open.
std::FILE* stream_on(int fd, const char* mode);
// fileno(3) of a stream from open_stream or stream_on (-1 when it has none).
int stream_descriptor(std::FILE* stream);

// Deletes a file; true on success.
bool delete_file(const std::string& path);
// Renames (moves) a file in one rename(); true on success.
bool rename_file(const std::string& from, const std::string& to);
// The whole content of a regular file read through the file calls; nothing when it cannot be
// opened or read (errno set).
std::optional<std::string> read_whole_file(const std::string& path);

// The current directory, or nothing when it cannot be had.
std::optional<std::string> current_directory();

// Environment variables. get_env gives nothing for an unset variable; set_env overwrites.
std::optional<std::string> get_env(const std::string& name);
bool set_env(const std::string& name, const std::string& value);

// One reading of the local clock (localtime_r). A report takes one reading and uses it for both
// its date and its time, so that it cannot mix two days.
struct LocalTime {
  int year = 0;    // four digits
  int month = 0;   // 1 to 12
  int day = 0;     // day of the month, 1 to 31
  int hour = 0;    // 0 to 23
  int minute = 0;  // 0 to 59
  int second = 0;  // 0 to 60
};
LocalTime local_time();

// Number of online processors (at least 1).
int cpu_count();

// Estimate of the memory available to a new allocation, in bytes: MemAvailable of
// /proc/meminfo (falling back to MemFree), 0 when neither can be read. Allocates nothing from
// the heap beyond the reader's own buffer.
std::uint64_t available_memory();

}  // namespace kvx::posix
