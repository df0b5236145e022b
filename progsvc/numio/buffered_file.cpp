/*
 * Reads and writes a file descriptor through a fixed set of page slots, where each page number
 * maps to one slot. load fetches a page and first writes back the changed bytes of the page it
 * displaces. size_ bounds what can be read, phys_size_ what is fetched from the descriptor, since
 * changed bytes may still wait in a slot. attach must come first; the first failure afterwards
 * stays in error_, so flush and close report it even when it happened earlier.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "progsvc/numio/numeric_io_internal.h"
#include "services/base/posix_layer.h"

namespace kvx::numio::detail {

PagedFile::PagedFile(std::size_t page_size, std::size_t slots)
    : page_size_(page_size), pages_(slots) {}

PagedFile::~PagedFile() {
  if (fd_ >= 0) close();
}

// A descriptor taken here is closed by close; when fstat fails it is not taken and stays with the
// caller. The slots are not cleared, which relies on close having emptied them.
bool PagedFile::attach(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) {
    error_ = errno;
    return false;
  }
  fd_ = fd;
  cur_ = nullptr;
  size_ = phys_size_ = st.st_size;
  error_ = 0;
  return true;
}

bool PagedFile::write_back(Page& page) {
  if (page.dirty_hi <= page.dirty_lo) return true;
  std::int64_t base = page.index * static_cast<std::int64_t>(page_size_);
  std::size_t lo = page.dirty_lo;
  while (lo < page.dirty_hi) {
    ssize_t n = posix::pwrite_fd(fd_, page.data.get() + lo, page.dirty_hi - lo, base + lo);
    if (n <= 0) {
      // A write that takes no bytes sets no errno, so it is recorded as a full disk.
      if (error_ == 0) error_ = n < 0 ? errno : ENOSPC;
      page.dirty_lo = page.dirty_hi = 0;
      return false;
    }
    lo += static_cast<std::size_t>(n);
  }
  phys_size_ = std::max(phys_size_, base + static_cast<std::int64_t>(page.dirty_hi));
  page.dirty_lo = page.dirty_hi = 0;
  return true;
}

// With 4 slots, pages 1 and 5 share slot 1: loading one puts out the other, and pointers into the
// slot from an earlier call then show the new page.
PagedFile::Page* PagedFile::load(std::int64_t index) {
  Page& page = pages_[static_cast<std::size_t>(index) % pages_.size()];
  if (page.index == index) {
    cur_ = &page;
    cur_base_ = index * static_cast<std::int64_t>(page_size_);
    return &page;
  }
  cur_ = nullptr;
  if (page.index >= 0 && !write_back(page)) {
    page.index = -1;
    return nullptr;
  }
  if (!page.data) page.data = std::make_unique<std::uint8_t[]>(page_size_);
  // Until the read succeeds the slot belongs to no page; otherwise a failed read would leave
  // half-filled data that a later load takes for the page.
  page.index = -1;
  std::int64_t base = index * static_cast<std::int64_t>(page_size_);
  std::size_t got = 0;
  if (base < phys_size_) {
    std::size_t want =
        static_cast<std::size_t>(std::min<std::int64_t>(phys_size_ - base, page_size_));
    while (got < want) {
      ssize_t n = posix::pread_fd(fd_, page.data.get() + got, want - got, base + got);
      if (n < 0) {
        if (error_ == 0) error_ = errno;
        return nullptr;
      }
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
  }
  std::memset(page.data.get() + got, 0, page_size_ - got);
  page.index = index;
  cur_ = &page;
  cur_base_ = base;
  return &page;
}

const std::uint8_t* PagedFile::peek_page(std::int64_t off, std::size_t& avail) {
  avail = 0;
  if (off < 0 || off >= size_) return nullptr;
  std::int64_t index = off / static_cast<std::int64_t>(page_size_);
  Page* page = load(index);
  if (page == nullptr) return nullptr;
  std::size_t in_page =
      static_cast<std::size_t>(off - index * static_cast<std::int64_t>(page_size_));
  // With 4096-byte pages and a size of 5000, offset 4100 is byte 4 of page 1: the page has 4092
  // bytes left but the file only 900, so avail is 900.
  avail = static_cast<std::size_t>(
      std::min<std::int64_t>(static_cast<std::int64_t>(page_size_ - in_page), size_ - off));
  return page->data.get() + in_page;
}

std::uint8_t* PagedFile::poke_page(std::int64_t off, std::size_t n) {
  if (off < 0) return nullptr;
  std::int64_t index = off / static_cast<std::int64_t>(page_size_);
  std::size_t in_page =
      static_cast<std::size_t>(off - index * static_cast<std::int64_t>(page_size_));
  if (in_page + n > page_size_) return nullptr;
  Page* page = load(index);
  if (page == nullptr) return nullptr;
  return mark_dirty(*page, in_page, n, off);
}

std::size_t PagedFile::read(std::int64_t off, void* dst, std::size_t n) {
  auto* out = static_cast<std::uint8_t*>(dst);
  std::size_t done = 0;
  while (done < n) {
    std::size_t avail = 0;
    const std::uint8_t* p = peek(off + static_cast<std::int64_t>(done), avail);
    if (p == nullptr) break;
    std::size_t k = std::min(avail, n - done);
    std::memcpy(out + done, p, k);
    done += k;
  }
  return done;
}

bool PagedFile::write(std::int64_t off, const void* src, std::size_t n) {
  const auto* in = static_cast<const std::uint8_t*>(src);
  std::size_t done = 0;
  while (done < n) {
    std::int64_t at = off + static_cast<std::int64_t>(done);
    std::size_t room =
        page_size_ - static_cast<std::size_t>(at % static_cast<std::int64_t>(page_size_));
    // With 4096-byte pages, 10 bytes at offset 4090 go as 6 and then 4.
    std::size_t k = std::min(room, n - done);
    std::uint8_t* p = poke(at, k);
    if (p == nullptr) return false;
    std::memcpy(p, in + done, k);
    done += k;
  }
  return true;
}

bool PagedFile::truncate(std::int64_t len) {
  if (len >= size_) return true;
  cur_ = nullptr;
  for (Page& page : pages_) {
    if (page.index < 0) continue;
    std::int64_t base = page.index * static_cast<std::int64_t>(page_size_);
    if (base >= len) {
      page.index = -1;
      page.dirty_lo = page.dirty_hi = 0;
    } else if (base + static_cast<std::int64_t>(page_size_) > len) {
      std::size_t keep = static_cast<std::size_t>(len - base);
      // Cleared so that these bytes are zeros, not old data, if the file grows over them again.
      std::memset(page.data.get() + keep, 0, page_size_ - keep);
      // Without this cut a later write_back would put the dropped tail back and lengthen the file
      // again.
      page.dirty_hi = std::min(page.dirty_hi, keep);
      if (page.dirty_hi <= page.dirty_lo) page.dirty_lo = page.dirty_hi = 0;
    }
  }
  size_ = len;
  if (phys_size_ > len) {
    if (ftruncate(fd_, len) != 0) {
      if (error_ == 0) error_ = errno;
      return false;
    }
    phys_size_ = len;
  }
  return true;
}

bool PagedFile::flush() {
  bool ok = true;
  // A failed page does not keep the others from being written.
  for (Page& page : pages_) {
    if (page.index >= 0 && !write_back(page)) ok = false;
  }
  return ok && error_ == 0;
}

bool PagedFile::close() {
  if (fd_ < 0) return error_ == 0;
  bool ok = flush();
  if (posix::close_fd(fd_) != 0 && error_ == 0) {
    error_ = errno;
    ok = false;
  }
  fd_ = -1;
  cur_ = nullptr;
  // The slots must forget their pages, or a file attached next would be served data of this one.
  for (Page& page : pages_) page.index = -1;
  return ok;
}

}  // namespace kvx::numio::detail
