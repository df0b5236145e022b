// Record files: the binary file kind of the services library.
//
// A record file is a 160-byte header followed by records whose items are typed. Two kinds share
// the header, the table of open files, the item layer (services/files/record_items.h) and the
// close:
//   - sequential (kind 1): variable-length records, each after a 4-byte record link; opened by
//     fbopens (this module), read and written whole by services/files/typed_records.h;
//   - direct (kind 0): fixed-length records from a layout, a 128-byte block before record 1;
//     its open, template record, item writers and record reads are built on the hooks below.
//
// Header (file offsets; integers are 32-bit two's complement in the writer's byte order):
//   offset size content
//   0      4    magic: the bytes "KRVX" in a little-endian file
//   4      4    -1 at creation; never read
//   8      4    sequential: offset of the link of the last record (160 while empty);
//               direct: end offset = block offset + 128 + record count x record length
//   12     4    first offset: sequential 160; direct the block offset (160, plus the type
//               descriptor length + 1 when typed)
//   16     4    record count
//   20     4    0 at creation; never read
//   24     128  text field: empty (first byte 0) at creation; kept as read
//   152    1    1, set again at every header write-back
//   153    1    1, likewise
//   154    1    kind: 1 sequential, 0 direct
//   155    1    typed flag: 1 every record (sequential) or the file (direct) carries a type
//               descriptor; new files are typed
//   156    1    exit mark: 1 in a file still open for writing when the process ended
//   157    3    reserved, 0 in a new header
//
// Sequential body, from offset 160, one after the other, nothing after the last:
//   size   content
//   2      record link word 1: signed 16-bit body length of this record
//   2      record link word 2: signed 16-bit body length of the previous record (0 for the first)
//   word 1 body: typed file: type descriptor text, one NUL, the data items; untyped: the items
// A body holds at most 32767 bytes.
//
// Byte order: a writer stores the magic and every multi-byte value little-endian. A file whose
// first four bytes are "XVRK" was written in the other byte order: its header integers, record
// link words and 16/32/64-bit items are swapped on the way in and out, so that the file keeps its
// own order. Flag bytes, the text field, characters, logicals and counted strings never are.
//
// Handles: descriptors live in blocks of 16; handle h >= 1 is slot (h - 1) mod 16 of the block
// of base (h - 1) rounded down to a multiple of 16. The table lives for the process; the first
// block registers the close-all of open record files with the ordered exit (stage
// record_files), which sets the exit mark of every file still open and closes it.
//
// Current file: every call that takes a handle makes that file current; the item reads and
// writes act on the current file.
//
// Status: every entry point returns its status (services/base/status.h); every failure on a file is
// also kept in the descriptor's status, which fbnext and fbseek report again (sticky until the
// next open). A caller that carries one status across a record call and the item calls that
// follow combines them with fb_combine: every failure replaces the carried status.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "services/base/status.h"

namespace kvx {

inline constexpr std::size_t kRecordHeaderSize = 160;
inline constexpr std::int32_t kRecordMagic = 0x5856524B;  // "KRVX" read little-endian
inline constexpr std::size_t kRecordTextSize = 128;       // header text field
inline constexpr std::size_t kRecordNameMax = 127;        // longest trimmed file name
inline constexpr std::size_t kDescriptorBlock = 16;       // descriptors per block
inline constexpr std::size_t kRecordBufferStart = 128;    // record buffer at open
inline constexpr std::size_t kDirectBlockSize = 128;      // block before record 1 (direct)
inline constexpr std::int32_t kMaxBodyLength = 32767;     // body bytes a record link can hold
inline constexpr std::size_t kLinkSize = 4;

// Open modes (only the low byte of a caller's mode counts).
inline constexpr int kModeRead = 1;
inline constexpr int kModeCreate = 2;
inline constexpr int kModeUpdate = 3;

// Header kinds (byte 154).
inline constexpr std::uint8_t kKindDirect = 0;
inline constexpr std::uint8_t kKindSequential = 1;

// The header in memory, integers in native order.
struct RecordHeader {
  std::int32_t magic = kRecordMagic;
  std::int32_t created = -1;       // offset 4
  std::int32_t last_offset = 160;  // offset 8: last link (sequential), end offset (direct)
  std::int32_t first_offset = 160;
  std::int32_t record_count = 0;
  std::int32_t reserved20 = 0;
  std::array<std::uint8_t, kRecordTextSize> text{};
  std::uint8_t flag152 = 1;
  std::uint8_t flag153 = 1;
  std::uint8_t kind = kKindSequential;
  std::uint8_t typed = 1;
  std::uint8_t exit_mark = 0;
  std::array<std::uint8_t, 3> reserved157{};
};

// The 160 bytes of `h` in a file of the given byte order.
std::array<std::uint8_t, kRecordHeaderSize> encode_header(const RecordHeader& h, bool other_order);
// Decodes 160 header bytes: KF_OK with `other_order` set from the magic, or KF_MAGIC.
Status decode_header(const std::uint8_t* bytes, RecordHeader& h, bool& other_order);

// Multi-byte items in a file's byte order: little-endian, or big-endian in a file of the other
// byte order. Host-independent.
// T is std::int16_t, std::int32_t, float or double.
template <typename T>
T load_item(const std::uint8_t* p, bool other_order) {
  using U = std::conditional_t<sizeof(T) == 2, std::uint16_t,
                               std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>;
  U u = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    const std::size_t at = other_order ? i : sizeof(T) - 1 - i;
    u = static_cast<U>((u << 8) | p[at]);
  }
  T v;
  std::memcpy(&v, &u, sizeof(T));
  return v;
}
template <typename T>
void store_item(std::uint8_t* p, T value, bool other_order) {
  using U = std::conditional_t<sizeof(T) == 2, std::uint16_t,
                               std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>;
  U u;
  std::memcpy(&u, &value, sizeof(T));
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    const std::size_t at = other_order ? sizeof(T) - 1 - i : i;
    p[at] = static_cast<std::uint8_t>(u & 0xFF);
    u = static_cast<U>(u >> 8);
  }
}

// The binary stream of one record file: an owned file descriptor and a position. Reads and
// writes happen at the position and advance it by what was transferred.
class RecordStream {
 public:
  enum class How { read, create, update };  // "rb", "w+b", "r+b"
  RecordStream() = default;
  RecordStream(const RecordStream&) = delete;
  RecordStream& operator=(const RecordStream&) = delete;
  ~RecordStream() { close(); }

  // False when the file cannot be opened (or names a directory).
  bool open(const std::string& path, How how);
  // False when closing reported an error.
  bool close();
  bool is_open() const { return fd_ >= 0; }
  void seek(std::int64_t offset) { pos_ = offset; }
  std::int64_t tell() const { return pos_; }
  // Bytes actually read (fewer at the end of the file or on an error).
  std::size_t read(void* data, std::size_t size);
  // Bytes actually written.
  std::size_t write(const void* data, std::size_t size);

 private:
  int fd_ = -1;
  std::int64_t pos_ = 0;
};

// A record link: word 1 and word 2.
struct RecordLink {
  std::int16_t length = 0;    // body length of this record
  std::int16_t previous = 0;  // body length of the previous record
};

// Whether the stream is placed for the next write: a write seeks to the link offset first
// unless the state is after_write or after_seek.
enum class FileState { after_read = 0, after_write = 1, after_seek = 2 };

// The descriptor of one handle.
//
// The direct kind's open works on it through fb_select, RecordStream, fbreadhead and
// encode_header, and leaves an open direct file as: mode; name; header (kind 0, first_offset =
// block offset B, last_offset = end offset); other_order; descriptor = the layout's type
// descriptor; record_length = RL; buffer of max(RL, 128) bytes; template_record of RL bytes;
// record_number and link_offset on the next record (link_offset = B + 128 + k x RL after
// record k, B for the block); state; status 0; pending false; open true. The close then writes
// the header back and the descriptor text after it, fbnext/fbseek start records from the
// template, fbflush writes the block or one record, and the item reads check the runs of
// `descriptor` and the bounds of record_length (or the 128-byte block at record number 0).
struct RecordFile {
  int mode = 0;           // kModeRead, kModeCreate, kModeUpdate
  Status status = KF_OK;  // last failure on this file since its open (0 after the open)
  RecordStream stream;
  std::string name;                // trimmed file name
  RecordHeader header;             // native order
  std::int64_t link_offset = 0;    // current record link (sequential) or record (direct)
  std::int32_t record_number = 0;  // 1-based; 0 = before the first record / the block
  FileState state = FileState::after_read;
  RecordLink current_link;    // link of the record being written
  RecordLink lookahead_link;  // the link last read; its `previous` is word 2 of the next write
  std::vector<std::uint8_t> buffer;           // body of the current record; size = buffer capacity
  std::size_t cursor = 0;                     // next item in `buffer`
  std::vector<std::uint8_t> template_record;  // direct kind: what a new record starts from
  std::string descriptor;  // type descriptor of the current record (at most 63 characters)
  std::size_t descriptor_cursor = 0;  // next run in `descriptor`
  char run_letter = 'X';              // letter of the current run; 'X' when none is open
  std::int32_t run_count = 0;         // items left (reading) or items in the open run (writing)
  std::int32_t record_length = 0;     // sequential: body length read; direct: the record length
  bool open = false;
  bool other_order = false;
  bool pending = false;  // a record is begun and not yet written

  bool sequential() const { return header.kind != kKindDirect; }
  bool typed() const { return header.typed != 0; }
  // Records a failure in the file's status and returns it.
  Status fail(Status s) {
    status = s;
    return s;
  }
};

// Every failure replaces the carried status; a success leaves it.
inline void fb_combine(Status& carried, Status result) {
  if (result != KF_OK) carried = result;
}

// Drops trailing bytes 0 to 32 of a name (bytes of 128 and above are text) and ends it at an
// embedded NUL.
std::string_view fb_trim_name(std::string_view name);

// --- Table of open record files ---

// The descriptor of a handle, its block created when missing; null for a handle below 1 or
// when the block cannot be allocated.
RecordFile* fbdesc(int handle);
// A free handle (the first closed descriptor in list order, newest block first), or KF_NOMEM.
int fbfree();
// By-reference form: a free handle and status 0; on failure handle 0 and KF_NOMEM.
void fbfree_f(int& handle, Status& status);
// Makes the handle current and returns its descriptor (null: no descriptor).
RecordFile* fb_select(int handle);
// The current file's descriptor, or null.
RecordFile* fb_current();

// --- Open and close ---

// Opens a sequential record file. Handle 0 asks for a free handle, stored back. Modes: 1 read
// (the file must hold a record), 2 create or truncate, 3 update an existing file (appends after
// its last record). Statuses: 0; -11 bad handle; -13 name of 128 characters or more, other
// mode, a direct file; -14 already open (that file is untouched); -21 cannot open; -25 header or
// first/last link short or damaged; -26 new header not written; -27 bad magic; -41 no memory.
// On failure the stream is closed again and the descriptor stays closed.
Status fbopens(int& handle, std::string_view name, int mode);

// Writes a pending record, then (unless opened for reading) the header, and closes. -11, -12;
// the pending record's failure (the file stays open, no pending record left); -26 when the
// header could not be written back (the file is closed all the same).
Status fbclose(int handle);
void fbclose_f(int handle, Status& status);

// Closes every open record file with its exit mark set (it reaches the files not opened for
// reading) and empties the table. Registered with the ordered exit; callable on demand.
void fbcloseall();

// Runs the ordered exit with exit code 1.
[[noreturn]] void fbexit();

// --- Header I/O (shared by both kinds) ---

// Reads the 160 header bytes at the stream position: 0, KF_READ (short), KF_MAGIC.
Status fbreadhead(RecordFile& d);
// Writes the header of a new empty sequential file at the stream position: 0 or KF_WRITE.
Status fbnewhead(RecordFile& d);
// Writes the header image back at the stream position, in the file's byte order, with bytes
// 152 and 153 set to 1: 0 or KF_WRITE.
Status fbwritehead(RecordFile& d);

// Closes the stream of every descriptor and forgets the table and the current file, writing
// nothing, for tests.
void reset_record_files_for_tests();

}  // namespace kvx
