// The numeric input/output layer: units, unformatted sequential and direct files, text lines,
// the console and the program stop.
//
// A unit is a small integer (-32767 to 32767) naming an open file. Every statement returns an
// outcome: 0 for success, kIoEof (-1) for the end-of-file condition, otherwise an error number
// (table below). A statement called with Check::stop (the default) does not return a failure:
// it ends the program with the run-time error line on standard error and exit code 1; with
// Check::status the outcome is returned to the caller; with Check::eof only the end-of-file
// condition is returned.
//
// Nothing connects a unit implicitly: a statement on a unit that is not open fails with
// kErrNotOpen. Units are process-wide (one table); every exit path of the process (return from
// main, the program stop, a run-time error, a fatal message) closes them through the ordered
// exit, so an unformatted sequential file being written always gets its end byte.
//
// Unformatted sequential file:
//   offset  content
//   0       0x4B
//   1       records, one after the other
//   end     0x82 after the last record
// A record is a chain of blocks; a block is a count byte, the data bytes, the same count byte.
// Count 0x81: 128 data bytes, the record continues in the next block. Count 0 to 128: the last
// block of the record with that many data bytes. A record of n bytes is written as n / 128
// blocks of count 0x81 and one last block of n % 128 bytes (an empty record is 00 00).
// A file created by an open and still empty when it is closed becomes the two bytes 4B 82.
//
// Unformatted direct file: record n (from 1) occupies bytes (n-1)*recl to n*recl-1; no header,
// no framing. A short write fills the rest of its record with zero bytes.
//
// Items inside unformatted records are little-endian with no padding: INTEGER int32_t, REAL
// float, DOUBLE PRECISION double, 16-bit int16_t, text as its bytes.
//
// Text files: one line per record, each ended by CR LF on output; input accepts LF and CR LF, a
// last line without LF, and takes the byte 26 in a numeric field as the end of file.
//
// Error numbers (kErr*): the first group is the old runtime's numbering, the second ours.
//   6311 bad record number, or direct access without a record length
//   6314 unit number outside -32767..32767
//   6413 file already connected to another unit
//   6414 access denied
//   6415 status NEW and the file exists
//   6416 status OLD and the file is missing
//   6417 too many open files
//   6419 not an unformatted sequential file / damaged block framing
//   6501 end of file (only as a run-time error; a status caller sees kIoEof)
//   6508 statement needs more bytes than the record holds
//   6601 direct write longer than the record
//   6701 unit not open
//   6702 file name missing or blank
//   6703 statement does not suit the unit's access or form
//   6704 system read error
//   6705 system write error
//   6706 invalid value in formatted or list-directed input
//   6707 the file could not be deleted at close
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace kvx::numio {

inline constexpr int kIoOk = 0;
inline constexpr int kIoEof = -1;

inline constexpr int kErrRecordNumber = 6311;
inline constexpr int kErrUnitRange = 6314;
inline constexpr int kErrConnected = 6413;
inline constexpr int kErrAccess = 6414;
inline constexpr int kErrExists = 6415;
inline constexpr int kErrMissing = 6416;
inline constexpr int kErrTooMany = 6417;
inline constexpr int kErrStructure = 6419;
inline constexpr int kErrEndOfFile = 6501;
inline constexpr int kErrPastRecord = 6508;
inline constexpr int kErrRecordTooLong = 6601;
inline constexpr int kErrNotOpen = 6701;
inline constexpr int kErrNoName = 6702;
inline constexpr int kErrWrongKind = 6703;
inline constexpr int kErrRead = 6704;
inline constexpr int kErrWrite = 6705;
inline constexpr int kErrBadValue = 6706;
inline constexpr int kErrDelete = 6707;

inline constexpr int kMaxUnit = 32767;

// What a statement does with a failure: end the program (run-time error line, exit code 1),
// return it, or return only the end-of-file condition (kIoEof) and end the program on any other
// failure (a reader that stops at the end of its file but never takes a damaged record for it).
// Check::content returns the end of the file and the faults of the file's content (kErrStructure,
// kErrPastRecord, kErrBadValue) and ends the program on any other failure, such as a read that
// the system refused: a reader that ends at a damaged record never takes a failing disk for one.
enum class Check { stop, status, eof, content };

// ---- Items ----------------------------------------------------------------------------------

enum class ItemKind : std::uint8_t { i16, i32, r32, r64, text };

// One output item: a scalar, an array of scalars or a text (its bytes, full length). Built
// implicitly, so a statement reads write_record(u, {x, y, z}). Float literals must be written
// as 2.0f: a double is a DOUBLE PRECISION item of 8 bytes.
class OutItem {
 public:
  OutItem(std::int16_t v) : kind_(ItemKind::i16), count_(1) { scalar_.i16 = v; }
  OutItem(std::int32_t v) : kind_(ItemKind::i32), count_(1) { scalar_.i32 = v; }
  OutItem(float v) : kind_(ItemKind::r32), count_(1) { scalar_.r32 = v; }
  OutItem(double v) : kind_(ItemKind::r64), count_(1) { scalar_.r64 = v; }
  OutItem(std::span<const std::int16_t> v) : kind_(ItemKind::i16), count_(v.size()), p_(v.data()) {}
  OutItem(std::span<const std::int32_t> v) : kind_(ItemKind::i32), count_(v.size()), p_(v.data()) {}
  OutItem(std::span<const float> v) : kind_(ItemKind::r32), count_(v.size()), p_(v.data()) {}
  OutItem(std::span<const double> v) : kind_(ItemKind::r64), count_(v.size()), p_(v.data()) {}
  OutItem(std::string_view t) : kind_(ItemKind::text), count_(t.size()), p_(t.data()) {}
  OutItem(const char* t) : OutItem(std::string_view(t)) {}
  OutItem(const std::string& t) : OutItem(std::string_view(t)) {}

  ItemKind kind() const { return kind_; }
  // Number of elements (characters for a text).
  std::size_t count() const { return count_; }
  // Bytes in an unformatted record.
  std::size_t bytes() const;
  // The elements' storage (a scalar points into the item itself).
  const void* data() const { return p_ != nullptr ? p_ : &scalar_; }
  std::string_view text() const { return {static_cast<const char*>(data()), count_}; }

 private:
  ItemKind kind_;
  std::size_t count_;
  const void* p_ = nullptr;
  union {
    std::int16_t i16;
    std::int32_t i32;
    float r32;
    double r64;
  } scalar_{};
};

// One input item: a scalar, an array or a text variable. In unformatted records a text item
// is a fixed field of its declared length (a std::span<char>, or a std::string of its current
// size); in list-directed input a std::string receives the value as read.
class InItem {
 public:
  InItem(std::int16_t& v) : kind_(ItemKind::i16), count_(1), p_(&v) {}
  InItem(std::int32_t& v) : kind_(ItemKind::i32), count_(1), p_(&v) {}
  InItem(float& v) : kind_(ItemKind::r32), count_(1), p_(&v) {}
  InItem(double& v) : kind_(ItemKind::r64), count_(1), p_(&v) {}
  InItem(std::span<std::int16_t> v) : kind_(ItemKind::i16), count_(v.size()), p_(v.data()) {}
  InItem(std::span<std::int32_t> v) : kind_(ItemKind::i32), count_(v.size()), p_(v.data()) {}
  InItem(std::span<float> v) : kind_(ItemKind::r32), count_(v.size()), p_(v.data()) {}
  InItem(std::span<double> v) : kind_(ItemKind::r64), count_(v.size()), p_(v.data()) {}
  InItem(std::span<char> field) : kind_(ItemKind::text), count_(field.size()), p_(field.data()) {}
  InItem(std::string& s) : kind_(ItemKind::text), count_(0), p_(&s), is_string_(true) {}

  ItemKind kind() const { return kind_; }
  std::size_t count() const { return count_; }
  std::size_t bytes() const;
  void* data() const { return p_; }
  // True for a std::string target (list-directed text).
  bool is_string() const { return is_string_; }

 private:
  ItemKind kind_;
  std::size_t count_;
  void* p_;
  bool is_string_ = false;
};

using OutItems = std::initializer_list<OutItem>;
using InItems = std::initializer_list<InItem>;

// ---- Units ----------------------------------------------------------------------------------

enum class FileStatus { unknown, old, new_file, scratch };
enum class Access { sequential, direct };
// by_access: formatted for sequential access, unformatted for direct access.
enum class Form { by_access, formatted, unformatted };

struct OpenSpec {
  std::string_view file;  // trailing blanks ignored; not used for a scratch file
  FileStatus status = FileStatus::unknown;
  Access access = Access::sequential;
  Form form = Form::by_access;
  int recl = 0;  // record length in bytes, required for direct access
};

// Connects a unit to a file. UNKNOWN opens an existing file without truncating it or creates
// it; NEW fails when the file exists; OLD when it is missing; SCRATCH creates an anonymous file
// deleted at close. The position is the start of the file. A unit that is already open is
// closed first (its file kept).
int open(int unit, const OpenSpec& how, Check check = Check::stop);

enum class Disposition { keep, remove };

// Disconnects a unit (the file kept, or deleted with Disposition::remove; a scratch file is
// always deleted). Closing a unit that is not open does nothing.
int close(int unit, Disposition disposition = Disposition::keep, Check check = Check::stop);

// Back to the start of the file (sequential units).
int rewind(int unit, Check check = Check::stop);

// Steps back over one record (sequential units); after the end-of-file condition it steps back
// over that condition only, so that a write appends after the last record.
int backspace(int unit, Check check = Check::stop);

// Inquiries. inquire_unit fails only for a unit number out of range.
int inquire_unit(int unit, bool& opened, Check check = Check::stop);
bool is_open(int unit);
bool file_exists(std::string_view name);

// Closes every unit still open, ends a pending console line; errors are ignored. Registered as
// the numeric-units stage of the ordered exit.
void close_all_units();

// Closes every unit and clears the console state; for tests.
void reset_numio_for_tests();

// ---- Unformatted records --------------------------------------------------------------------

// One record of a sequential unformatted unit from all items in order.
int write_record(int unit, OutItems items, Check check = Check::stop);
// The next record into the items; bytes the items do not use are skipped.
int read_record(int unit, InItems items, Check check = Check::stop);

// Record `rec` (from 1) of a direct unit.
int write_direct(int unit, std::int64_t rec, OutItems items, Check check = Check::stop);
int read_direct(int unit, std::int64_t rec, InItems items, Check check = Check::stop);

// ---- Console --------------------------------------------------------------------------------

// Writes one record on the console (standard output). Its first character is carriage control
// and is not shown: "+" returns to the start of the current line (CR), "0" leaves one empty
// line first, "1" starts a new page (form feed), any other character (a blank) starts a new
// line. The line end (LF) of a record is written only when the next record starts, at the
// program stop or at exit. A record that must show whole is written with a blank before it.
void console_write(std::string_view record);

// ---- Program stop ---------------------------------------------------------------------------

// Ends a pending console line, writes "Stop - Program terminated." and ends the process with
// exit code 0 (or the code given) through the ordered exit.
[[noreturn]] void program_stop(int exit_code = 0);

// Ends the program with the run-time error line of error `number` on `statement` and the file
// `what`, as a statement called with Check::stop does (exit code 1): for a file call made
// outside the statements, such as the rename that puts a finished file in place.
[[noreturn]] void stop_with_error(int number, std::string_view statement, std::string_view what);

}  // namespace kvx::numio
