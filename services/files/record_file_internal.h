// Record-file internals shared by the sources of services/files: the byte layout of a record
// file and its codecs, the binary stream, the descriptor of a handle and the table that holds
// the descriptors, and the hooks that the item layer, the positioning calls and the whole-record
// calls share. The sequential kind is built on them; the direct kind builds its open, template
// record, item writers and record reads on the same header, codecs, stream and descriptor. Only
// services/files (and its tests) include this header; every other folder uses
// services/files/record_file.h, record_positioning.h, record_items.h and typed_records.h.
//
// Header: the first 160 bytes of every record file. Integers are 32-bit two's complement in
// the file's byte order (below).
//   offset  type        meaning (RecordHeader member)
//   0       int32       magic 0x5856524B: the bytes "KRVX" in a little-endian file (magic)
//   4       int32       -1 at creation; never read (created)
//   8       int32       sequential: offset of the link of the last record, 160 while empty;
//                       direct: end offset = block offset + 128 + record count x record length
//                       (last_offset)
//   12      int32       first offset: sequential 160; direct the block offset B: 160, plus the
//                       type descriptor length + 1 when typed (first_offset)
//   16      int32       record count (record_count)
//   20      int32       0 at creation; never read (reserved20)
//   24      uint8[128]  text field: empty (first byte 0) at creation; kept as read (text)
//   152     uint8       1, set again at every header write-back (flag152)
//   153     uint8       1, likewise (flag153)
//   154     uint8       kind: 1 sequential, 0 direct (kind)
//   155     uint8       typed flag: 1 when every record (sequential) or the file (direct)
//                       carries a type descriptor; new files are typed (typed)
//   156     uint8       exit mark: 1 in a file still open for writing when the process ended
//                       (exit_mark)
//   157     uint8[3]    reserved, 0 in a new header (reserved157)
//
// Sequential body, from offset 160, record after record, nothing after the last. Each record:
//   offset  type        meaning
//   0       int16       record link word 1: body length L of this record
//   2       int16       record link word 2: body length of the previous record (0 for the first)
//   4       uint8[L]    body: typed file: type descriptor text, one NUL, the data items;
//                       untyped: the items (services/files/record_items.h)
// A body holds at most 32767 bytes.
//
// Direct body, after the header:
//   offset              type         meaning
//   160                 uint8[B-160] typed file: the file's type descriptor (its length + 1
//                                    bytes); the close writes its text back after the header
//   B                   uint8[128]   the block (record number 0)
//   B + 128 + (k-1) RL  uint8[RL]    record k (1-based) of the record length RL
//
// Byte order: a writer stores the magic and every multi-byte value little-endian. A file whose
// first four bytes are "XVRK" was written in the other byte order: its header integers, record
// link words and 16/32/64-bit items are swapped on the way in and out, so that the file keeps its
// own order. Flag bytes, the text field, characters, logicals and counted strings never are.
//
// Table: descriptors live in blocks of 16; handle h >= 1 is slot (h - 1) mod 16 of the block
// of base (h - 1) rounded down to a multiple of 16. Blocks are kept newest first. The first
// block registers fbcloseall with the ordered exit (stage record_files).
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
#include "services/files/record_file.h"

namespace kvx {

// --- Layout ---

inline constexpr std::size_t kRecordHeaderSize = 160;
inline constexpr std::int32_t kRecordMagic = 0x5856524B;  // "KRVX" read little-endian
inline constexpr std::size_t kRecordTextSize = 128;       // header text field
inline constexpr std::size_t kRecordNameMax = 127;        // longest trimmed file name
inline constexpr std::size_t kDescriptorBlock = 16;       // descriptors per block
inline constexpr std::size_t kRecordBufferStart = 128;    // record buffer at open
inline constexpr std::size_t kDirectBlockSize = 128;      // block before record 1 (direct)
inline constexpr std::int32_t kMaxBodyLength = 32767;     // body bytes a record link can hold
inline constexpr std::size_t kLinkSize = 4;

// Header kinds (byte 154).
inline constexpr std::uint8_t kKindDirect = 0;
inline constexpr std::uint8_t kKindSequential = 1;

// The header in memory, integers in native order; members in file order (offsets above).
struct RecordHeader {
  std::int32_t magic = kRecordMagic;  // 0
  std::int32_t created = -1;          // 4
  std::int32_t last_offset = 160;     // 8: last link (sequential), end offset (direct)
  std::int32_t first_offset = 160;    // 12
  std::int32_t record_count = 0;      // 16
  std::int32_t reserved20 = 0;        // 20
  std::array<std::uint8_t, kRecordTextSize> text{};  // 24
  std::uint8_t flag152 = 1;
  std::uint8_t flag153 = 1;
  std::uint8_t kind = kKindSequential;  // 154
  std::uint8_t typed = 1;               // 155
  std::uint8_t exit_mark = 0;           // 156
  std::array<std::uint8_t, 3> reserved157{};
};

// --- Codecs ---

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

// A record link: word 1 and word 2.
struct RecordLink {
  std::int16_t length = 0;    // body length of this record
  std::int16_t previous = 0;  // body length of the previous record
};

// --- Stream ---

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

// --- Descriptor ---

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
// record k, B for the block); state; status KF_OK; pending false; open true. The close then writes
// the header back and the descriptor text after it, fbnext/fbseek start records from the
// template, fbflush writes the block or one record, and the item reads check the runs of
// `descriptor` and the bounds of record_length (or the 128-byte block at record number 0).
struct RecordFile {
  int mode = 0;           // kModeRead, kModeCreate, kModeUpdate
  Status status = KF_OK;  // last failure on this file since its open (KF_OK after the open)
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

// Drops trailing bytes 0 to 32 of a name (bytes of 128 and above are text) and ends it at an
// embedded NUL.
std::string_view fb_trim_name(std::string_view name);

// --- Table of open record files (record_file.cpp) ---

// The descriptor of a handle, its block created when missing; null for a handle below 1 or
// when the block cannot be allocated.
RecordFile* fbdesc(int handle);
// Makes the handle current and returns its descriptor (null: no descriptor).
RecordFile* fb_select(int handle);
// The current file's descriptor, or null.
RecordFile* fb_current();

// --- Header I/O, shared by both kinds (record_file.cpp) ---

// Reads the 160 header bytes at the stream position: KF_OK, KF_READ (short), KF_MAGIC.
Status fbreadhead(RecordFile& d);
// Writes the header of a new empty sequential file at the stream position: KF_OK or KF_WRITE.
Status fbnewhead(RecordFile& d);
// Writes the header image back at the stream position, in the file's byte order, with bytes
// 152 and 153 set to 1: KF_OK or KF_WRITE.
Status fbwritehead(RecordFile& d);

// --- Header I/O of the direct kind (record_direct.cpp) ---

// As fbreadhead: KF_OK, KF_READ, KF_MAGIC.
Status fbdreadhead(RecordFile& d);
// Writes a new direct file at the stream position: header (kind 0, first offset 160, plus the
// descriptor length + 1 when typed, end offset first offset + 128, count 0), the descriptor text
// and its NUL when typed, then the 128 zero bytes of the block. KF_OK or KF_WRITE.
Status fbdnewhead(RecordFile& d);

// --- Writing the pending record (record_positioning.cpp) ---

// Writes the pending record of that file at the link offset (sequential: link, descriptor with the
// open run added, NUL, data; direct: the block or one record). KF_OK; KF_SYNTAX descriptor full;
// KF_SMALL body beyond 32767 bytes; KF_WRITE short write.
Status fbflush(RecordFile& d);

// --- Type descriptors and the item layer (record_items.cpp) ---
//
// An item writer leaves its items at d.buffer[cursor...] (store_item for W, I, R, D), growing
// the buffer as needed. In a typed sequential record it keeps the open run in run_letter and
// run_count, extending it while the letter repeats and closing it with fb_append_run when the
// letter changes; fbflush closes the last one. Failures go to d.fail and are returned.

inline constexpr std::size_t kRunLength = 5;  // "%03d%c "
inline constexpr std::size_t kMaxRuns = 12;
inline constexpr std::size_t kDescriptorMax = 63;  // descriptor text of a file descriptor
inline constexpr std::int32_t kMaxRunCount = 999;
inline constexpr std::size_t kMaxCountedString = 255;

// Size in a record of one item of a letter (S: its length byte); 0 for another letter.
std::size_t item_size(char letter);

// Reads one record link at the stream position into `link` (words swapped in the other byte
// order); false on a short read.
bool fb_read_link(RecordFile& d, RecordLink& link);

// Appends a run to the descriptor text. A run of more than 999 items becomes runs of at most
// 999. KF_SYNTAX, descriptor unchanged, when the runs would not fit the 12 runs of a descriptor.
Status fb_append_run(RecordFile& d, char letter, std::int32_t count);

// Takes the type descriptor of a record body just loaded into d.buffer[0, body_length): the
// text up to its NUL, which must lie within the body and hold at most 63 characters (else
// KF_SYNTAX). On success the item cursor is just past the NUL.
Status fb_take_descriptor(RecordFile& d, std::size_t body_length);

// Reads one counted string of the current record into `text` (its counted characters): the
// checks of an item read for one S item, then the characters must lie within the body (KF_PASTEND).
Status fb_get_counted(std::string& text);

}  // namespace kvx
