// Private to the numeric input/output layer: the buffered file, the unit table and the failure
// path shared by its source files. No other folder includes this header.
#pragma once

#include <sys/types.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "progsvc/numio/numeric_io.h"

namespace kvx::numio::detail {

// A file descriptor behind a small write-back cache of fixed-size pages, direct-mapped by page
// index. Offsets below size() read the file's bytes (or the bytes written since); bytes past
// the physical end of the file read as zeros. Transfers never make a system call while the
// bytes concerned are cached. The first failing system call's errno is kept in error().
class PagedFile {
 public:
  PagedFile(std::size_t page_size, std::size_t slots);
  ~PagedFile();
  PagedFile(const PagedFile&) = delete;
  PagedFile& operator=(const PagedFile&) = delete;

  // Takes ownership of an open descriptor; false when fstat fails.
  bool attach(int fd);
  bool is_attached() const { return fd_ >= 0; }
  std::int64_t size() const { return size_; }
  int error() const { return error_; }

  // The cached bytes from off to the end of its page (or of the file): a pointer and their
  // number in avail (0 at or past the end, or on a read failure).
  // The page of the last access answers directly; any other offset takes the page lookup.
  const std::uint8_t* peek(std::int64_t off, std::size_t& avail) {
    if (cur_ != nullptr && off >= cur_base_ && off < size_ &&
        off - cur_base_ < static_cast<std::int64_t>(page_size_)) {
      const auto in_page = static_cast<std::size_t>(off - cur_base_);
      avail = static_cast<std::size_t>(
          std::min<std::int64_t>(static_cast<std::int64_t>(page_size_ - in_page), size_ - off));
      return cur_->data.get() + in_page;
    }
    return peek_page(off, avail);
  }
  // n writable bytes at off when they lie in one page, else nullptr. The file grows to off + n.
  std::uint8_t* poke(std::int64_t off, std::size_t n) {
    if (cur_ != nullptr && off >= cur_base_ &&
        off - cur_base_ < static_cast<std::int64_t>(page_size_) &&
        static_cast<std::size_t>(off - cur_base_) + n <= page_size_) {
      return mark_dirty(*cur_, static_cast<std::size_t>(off - cur_base_), n, off);
    }
    return poke_page(off, n);
  }

  // Copies min(n, size() - off) bytes; returns the number copied.
  std::size_t read(std::int64_t off, void* dst, std::size_t n);
  bool write(std::int64_t off, const void* src, std::size_t n);
  // Shortens the file to len bytes (nothing when it is not longer).
  bool truncate(std::int64_t len);
  bool flush();
  // Flushes and closes the descriptor; false when anything failed.
  bool close();

 private:
  struct Page {
    std::int64_t index = -1;
    std::unique_ptr<std::uint8_t[]> data;
    std::size_t dirty_lo = 0;
    std::size_t dirty_hi = 0;
  };
  Page* load(std::int64_t index);
  bool write_back(Page& page);
  const std::uint8_t* peek_page(std::int64_t off, std::size_t& avail);
  std::uint8_t* poke_page(std::int64_t off, std::size_t n);
  // Widens the page's dirty range by n bytes at in_page (file offset off), grows the file.
  std::uint8_t* mark_dirty(Page& page, std::size_t in_page, std::size_t n, std::int64_t off) {
    if (page.dirty_hi <= page.dirty_lo) {
      page.dirty_lo = in_page;
      page.dirty_hi = in_page + n;
    } else {
      page.dirty_lo = std::min(page.dirty_lo, in_page);
      page.dirty_hi = std::max(page.dirty_hi, in_page + n);
    }
    size_ = std::max(size_, off + static_cast<std::int64_t>(n));
    return page.data.get() + in_page;
  }

  int fd_ = -1;
  std::size_t page_size_;
  std::vector<Page> pages_;
  std::int64_t size_ = 0;       // logical size, writes included
  std::int64_t phys_size_ = 0;  // size of the file on disk
  int error_ = 0;
  // The page of the last successful load and its first offset; nullptr whenever a page may
  // have changed its index (a load that misses, a truncate, a close).
  Page* cur_ = nullptr;
  std::int64_t cur_base_ = 0;
};

enum class LastOp { none, read, write };

struct Unit {
  Unit(int number, Access access);

  int number;
  std::string name;  // as opened, trailing blanks removed; empty for a scratch file
  Access access;
  bool formatted = false;
  std::int64_t recl = 0;
  bool scratch = false;
  bool created = false;    // the open created the file
  bool read_only = false;  // opened for reading only: every write fails (kErrWrite)
  dev_t dev = 0;
  ino_t ino = 0;
  PagedFile file;
  std::int64_t pos = 0;  // sequential: start of the next record
  LastOp last = LastOp::none;
  bool at_eof = false;               // the last read met the end-of-file condition
  std::vector<std::uint8_t> buffer;  // record assembly
};

// The unit of a number, or nullptr when it is not open.
Unit* find_unit(int unit);

// Statement names of the run-time error line.
inline constexpr const char* kOpen = "OPEN";
inline constexpr const char* kClose = "CLOSE";
inline constexpr const char* kRead = "READ";
inline constexpr const char* kWrite = "WRITE";
inline constexpr const char* kRewind = "REWIND";
inline constexpr const char* kBackspace = "BACKSPACE";
inline constexpr const char* kInquire = "INQUIRE";

// Returns the outcome, or (for Check::stop and a nonzero outcome) ends the program with the
// run-time error line naming the statement and the unit (its file name when it has one).
int finish(int outcome, Check check, const char* statement, int unit);
// The same naming a text instead of a unit (a file name, "internal").
int finish_named(int outcome, Check check, const char* statement, std::string_view what);

// The message of an error number.
const char* error_message(int number);

// Ends a pending console line (for the stop, the run-time error and the exit).
void console_end_line();

// Registers close_all_units with the ordered exit (idempotent, cheap).
void ensure_exit_handler();

// Pending end byte of an unformatted sequential unit whose last operation was a write.
bool finish_sequential_write(Unit& u);

// ---- Item copies between records and items (every record statement; kept inline) ----------

// Bytes of one element, by ItemKind (i16, i32, r32, r64, text).
inline constexpr std::size_t kElementSize[] = {2, 4, 4, 8, 1};
static_assert(static_cast<int>(ItemKind::i16) == 0 && static_cast<int>(ItemKind::i32) == 1 &&
                  static_cast<int>(ItemKind::r32) == 2 && static_cast<int>(ItemKind::r64) == 3 &&
                  static_cast<int>(ItemKind::text) == 4,
              "kElementSize follows ItemKind");

inline std::size_t element_size(ItemKind kind) {
  return kElementSize[static_cast<std::size_t>(kind)];
}

// memcpy with the sizes of REAL, INTEGER and DOUBLE PRECISION scalars spelt out, so that the
// common items are plain moves rather than a library call.
inline void copy_bytes(void* dst, const void* src, std::size_t n) {
  if (n == 4) {
    std::memcpy(dst, src, 4);
  } else if (n == 8) {
    std::memcpy(dst, src, 8);
  } else if (n != 0) {
    std::memcpy(dst, src, n);
  }
}

inline std::size_t item_bytes(OutItems items) {
  std::size_t n = 0;
  for (const OutItem& it : items) n += element_size(it.kind()) * it.count();
  return n;
}

inline std::size_t item_bytes(InItems items) {
  std::size_t n = 0;
  for (const InItem& it : items) n += it.bytes();
  return n;
}

// The items' bytes one after the other from dst.
inline void store_items(std::uint8_t* dst, OutItems items) {
  for (const OutItem& it : items) {
    const std::size_t n = element_size(it.kind()) * it.count();
    copy_bytes(dst, it.data(), n);
    dst += n;
  }
}

// A std::string item of an unformatted record from src (its current length); advances src.
// False when the record has fewer bytes left.
bool load_string(const std::uint8_t*& src, const std::uint8_t* end, const InItem& item);

// Copies len bytes of a record into the items in order; false when they need more
// (kErrPastRecord), the items before the shortage keeping what they received.
inline bool load_items(const std::uint8_t* src, std::size_t len, InItems items) {
  const std::uint8_t* const end = src + len;
  for (const InItem& it : items) {
    if (it.is_string()) [[unlikely]] {
      if (!load_string(src, end, it)) return false;
      continue;
    }
    const std::size_t n = element_size(it.kind()) * it.count();
    if (n > static_cast<std::size_t>(end - src)) return false;
    copy_bytes(it.data(), src, n);
    src += n;
  }
  return true;
}

}  // namespace kvx::numio::detail
