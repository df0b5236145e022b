// Table of open record files, the current file, the header image and the close.
#include "services/files/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <memory>
#include <new>
#include <set>

#include "services/base/exit_handlers.h"
#include "services/base/posix_layer.h"
#include "services/files/record_file_internal.h"

namespace kvx {

// The item codecs copy a float or double bit for bit through an unsigned integer of the same
// width, so the file layout rests on the host's own floating-point format.
static_assert(std::numeric_limits<float>::is_iec559 && sizeof(float) == 4,
              "record items need IEEE 32-bit floats");
static_assert(std::numeric_limits<double>::is_iec559 && sizeof(double) == 8,
              "record items need IEEE 64-bit floats");

// --- Stream ---

bool RecordStream::open(const std::string& path, How how) {
  // Closing first lets one stream object be reused, and a failed open then leaves it closed with
  // no descriptor owned.
  close();
  int flags = O_RDONLY;
  if (how == How::create) flags = O_RDWR | O_CREAT | O_TRUNC;
  if (how == How::update) flags = O_RDWR;
  const int fd = posix::open_fd(path, flags | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  struct stat st {};
  // A directory can be opened read-only, so the type is checked after the open. The descriptor is
  // not yet in fd_, so it must be closed here or it would leak.
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    posix::close_fd(fd);
    return false;
  }
  fd_ = fd;
  pos_ = 0;
  return true;
}

// Closing a closed stream succeeds, which lets open and the destructor call this freely. fd_ is
// dropped even when the close reports an error, so the same number is not closed twice.
bool RecordStream::close() {
  if (fd_ < 0) return true;
  const int rc = posix::close_fd(fd_);
  fd_ = -1;
  pos_ = 0;
  return rc == 0;
}

// A transfer may be short, so the loop goes on from pos_ until the size is reached, the file ends
// or an error occurs. The last two look alike here: callers compare the count with the size they
// asked for. A negative position transfers nothing.
std::size_t RecordStream::read(void* data, std::size_t size) {
  if (fd_ < 0 || pos_ < 0) return 0;
  auto* out = static_cast<char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = posix::pread_fd(fd_, out + done, size - done, pos_);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
    pos_ += n;
  }
  return done;
}

std::size_t RecordStream::write(const void* data, std::size_t size) {
  if (fd_ < 0 || pos_ < 0) return 0;
  const auto* in = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = posix::pwrite_fd(fd_, in + done, size - done, pos_);
    // Bytes written before a failure stay in the file and are counted in both the result and pos_.
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
    pos_ += n;
  }
  return done;
}

// --- Header image ---

std::array<std::uint8_t, kRecordHeaderSize> encode_header(const RecordHeader& h, bool other_order) {
  std::array<std::uint8_t, kRecordHeaderSize> b{};
  // The six integers fill bytes 0 to 23 and alone depend on the byte order. A last_offset of 165
  // puts 0xA5 in b[8] of a little-endian file, but in b[11] of the other order.
  const std::int32_t ints[6] = {h.magic,        h.created,      h.last_offset,
                                h.first_offset, h.record_count, h.reserved20};
  for (std::size_t i = 0; i < 6; ++i) store_item<std::int32_t>(&b[4 * i], ints[i], other_order);
  std::copy(h.text.begin(), h.text.end(), b.begin() + 24);
  b[152] = h.flag152;
  b[153] = h.flag153;
  b[154] = h.kind;
  b[155] = h.typed;
  b[156] = h.exit_mark;
  std::copy(h.reserved157.begin(), h.reserved157.end(), b.begin() + 157);
  return b;
}

// The magic is tried in both orders, and the one that matches decides how the other integers are
// read. On KF_MAGIC neither output has been touched.
Status decode_header(const std::uint8_t* b, RecordHeader& h, bool& other_order) {
  if (load_item<std::int32_t>(b, false) == kRecordMagic) {
    other_order = false;
  } else if (load_item<std::int32_t>(b, true) == kRecordMagic) {
    other_order = true;
  } else {
    return KF_MAGIC;
  }
  // This list must keep the order of the one in encode_header, since position i stands for file
  // offset 4 * i in both.
  std::int32_t* ints[6] = {&h.magic,        &h.created,      &h.last_offset,
                           &h.first_offset, &h.record_count, &h.reserved20};
  for (std::size_t i = 0; i < 6; ++i) *ints[i] = load_item<std::int32_t>(b + 4 * i, other_order);
  std::copy(b + 24, b + 24 + kRecordTextSize, h.text.begin());
  h.flag152 = b[152];
  h.flag153 = b[153];
  h.kind = b[154];
  h.typed = b[155];
  h.exit_mark = b[156];
  std::copy(b + 157, b + 160, h.reserved157.begin());
  return KF_OK;
}

Status fbreadhead(RecordFile& d) {
  std::array<std::uint8_t, kRecordHeaderSize> b{};
  if (d.stream.read(b.data(), b.size()) != b.size()) return KF_READ;
  bool other = false;
  // Decoding goes to locals first, so a short or foreign header leaves the descriptor's previous
  // header and byte order in place.
  RecordHeader h;
  if (decode_header(b.data(), h, other) != KF_OK) return KF_MAGIC;
  d.header = h;
  d.other_order = other;
  return KF_OK;
}

Status fbnewhead(RecordFile& d) {
  // The descriptor may have served another file before, so the byte order and the header are both
  // reset.
  d.other_order = false;
  d.header = RecordHeader{};
  const auto b = encode_header(d.header, false);
  return d.stream.write(b.data(), b.size()) == b.size() ? KF_OK : KF_WRITE;
}

Status fbwritehead(RecordFile& d) {
  d.header.flag152 = 1;
  d.header.flag153 = 1;
  const auto b = encode_header(d.header, d.other_order);
  return d.stream.write(b.data(), b.size()) == b.size() ? KF_OK : KF_WRITE;
}

// Without a NUL, find gives npos and min falls back to the full size. The unsigned cast matters
// where char is signed: bytes of 128 and above would be negative there and be trimmed as blanks.
// The result is a view into the caller's characters.
std::string_view fb_trim_name(std::string_view name) {
  name = name.substr(0, std::min(name.size(), name.find('\0')));
  std::size_t n = name.size();
  while (n > 0 && static_cast<unsigned char>(name[n - 1]) <= 32) --n;
  return name.substr(0, n);
}

// --- Table ---

namespace {

// Slot i belongs to handle base + i + 1, with base a multiple of 16.
struct DescriptorBlock {
  std::int64_t base = 0;
  std::array<RecordFile, kDescriptorBlock> slots;
};

// The process-wide table: blocks newest first, and the current file.
struct RecordFiles {
  // Blocks are held by pointer, so a RecordFile keeps its address when a new block is inserted in
  // front.
  std::vector<std::unique_ptr<DescriptorBlock>> blocks;
  RecordFile* current = nullptr;
};

RecordFiles& files() {
  // Never destroyed: the exit handlers, which run after static destruction when main
  // returns, may still use it.
  static RecordFiles& t = *new RecordFiles();
  return t;
}

// The block of that base, created (all descriptors closed) at the head of the list when missing;
// null when it cannot be allocated.
DescriptorBlock* fbblock(std::int64_t base) {
  auto& t = files();
  for (auto& b : t.blocks)
    if (b->base == base) return b.get();
  try {
    auto block = std::make_unique<DescriptorBlock>();
    block->base = base;
    // The condition is an empty table, so the first block made after fbcloseall or a test reset
    // registers the handler again.
    if (t.blocks.empty()) register_exit_handler(ExitStage::record_files, fbcloseall);
    t.blocks.insert(t.blocks.begin(), std::move(block));
    return t.blocks.front().get();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

RecordFile* fbdesc(int handle) {
  if (handle < 1) return nullptr;
  // Handle 16 gives index 15, hence base 0 and slot 15; handle 17 gives index 16, hence base 16
  // and slot 0. Merely looking up a handle creates its block.
  const std::int64_t index = static_cast<std::int64_t>(handle) - 1;
  DescriptorBlock* b = fbblock(index / kDescriptorBlock * kDescriptorBlock);
  if (b == nullptr) return nullptr;
  return &b->slots[static_cast<std::size_t>(index % kDescriptorBlock)];
}

// Nothing is reserved: the same handle comes back until a file is opened on it.
int fbfree() {
  auto& t = files();
  if (t.blocks.empty() && fbblock(0) == nullptr) return KF_NOMEM;
  for (auto& b : t.blocks)
    for (std::size_t i = 0; i < kDescriptorBlock; ++i)
      if (!b->slots[i].open) return static_cast<int>(b->base + static_cast<std::int64_t>(i) + 1);
  std::set<std::int64_t> used;
  for (auto& b : t.blocks) used.insert(b->base);
  // With all slots open, the lowest unused base from 16 upward gets a new block: with bases 0 and
  // 32 present it is 16, and the result is handle 17.
  std::int64_t base = kDescriptorBlock;
  while (used.count(base) != 0) base += kDescriptorBlock;
  if (base + 1 > std::numeric_limits<int>::max() || fbblock(base) == nullptr) return KF_NOMEM;
  return static_cast<int>(base + 1);
}

void fbfree_f(int& handle, Status& status) {
  // Failure is told from a handle by its sign, as handles start at 1.
  const int h = fbfree();
  if (h < 0) {
    handle = 0;
    status = KF_NOMEM;
  } else {
    handle = h;
    status = KF_OK;
  }
}

RecordFile* fb_select(int handle) {
  files().current = fbdesc(handle);
  return files().current;
}

RecordFile* fb_current() { return files().current; }

Status fb_make_current(int handle) { return fb_select(handle) != nullptr ? KF_OK : KF_BADHANDLE; }

std::int32_t fb_record_count(int handle) {
  const RecordFile* d = fbdesc(handle);
  return d != nullptr ? d->header.record_count : 0;
}

// --- Close ---

Status fbclose(int handle) {
  RecordFile* d = fbdesc(handle);
  if (d == nullptr) return KF_BADHANDLE;
  if (!d->open) return d->fail(KF_NOTOPEN);
  // The pending record goes out before the header, whose count and last offset must describe it.
  // On failure the file stays open, so a second close can still write the header.
  if (d->pending) {
    const Status s = fbflush(*d);
    if (s != KF_OK) return d->fail(s);
  }
  Status result = KF_OK;
  // Writing the header leaves the position at 160, just where a typed direct file keeps its
  // descriptor text, so no second seek is needed.
  if (d->mode != kModeRead) {
    d->stream.seek(0);
    result = fbwritehead(*d);
    if (result == KF_OK && !d->sequential() && d->typed()) {
      if (d->stream.write(d->descriptor.data(), d->descriptor.size()) != d->descriptor.size())
        result = KF_WRITE;
    }
  }
  // A close error matters only if the file could have been written; for a file opened for reading
  // it is ignored.
  if (!d->stream.close() && d->mode != kModeRead) result = KF_WRITE;
  d->buffer = {};
  d->template_record = {};
  // The header stays in the descriptor, which is why fb_record_count still answers for a closed
  // file.
  d->open = false;
  d->pending = false;
  if (result != KF_OK) d->status = result;
  return result;
}

void fbclose_f(int handle, Status& status) { status = fbclose(handle); }

void fbcloseall() {
  auto& t = files();
  for (auto& b : t.blocks) {
    for (std::size_t i = 0; i < kDescriptorBlock; ++i) {
      RecordFile& d = b->slots[i];
      if (!d.open) continue;
      d.header.exit_mark = 1;
      // The handle leads fbclose back to this very slot. Its block exists, so the lookup inserts
      // nothing and the loop's iterators stay valid.
      const int handle = static_cast<int>(b->base + static_cast<std::int64_t>(i) + 1);
      // A pending record that cannot be written leaves the file open; closing it again still
      // writes the header, so that the records written before it are kept.
      if (fbclose(handle) != KF_OK && d.open) fbclose(handle);
    }
  }
  t.blocks.clear();
  // The blocks are gone, so a current pointer kept here would dangle.
  t.current = nullptr;
}

[[noreturn]] void fbexit() { exit_process(1); }

void reset_record_files_for_tests() {
  auto& t = files();
  t.blocks.clear();
  t.current = nullptr;
}

}  // namespace kvx
