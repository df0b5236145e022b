// Line statements on formatted sequential units, internal list-directed reads and the
// list-directed console records.
#include <cstring>

#include "progsvc/numio/numeric_io_internal.h"
#include "progsvc/numio/text_records_internal.h"

namespace kvx::numio {
namespace detail {
namespace {

// Both put_line and get_line ask this first, so a direct or unformatted unit gets kErrWrongKind
// before its position or last operation changes.
bool is_formatted_sequential(const Unit& u) {
  return u.access == Access::sequential && u.formatted;
}

int put_line(Unit& u, std::string_view record) {
  if (!is_formatted_sequential(u)) return kErrWrongKind;
  if (u.read_only) return kErrWrite;
  // Runs once per series of writes, since last then stays at write. It is set only after the
  // truncation worked, so the write after a failed one tries again.
  if (u.last != LastOp::write) {
    if (!u.file.truncate(u.pos)) return kErrWrite;
    u.at_eof = false;
    u.last = LastOp::write;
    // After a last line read without its line end, that line gets its CR LF first, so that
    // this record is a line of its own rather than the rest of that one.
    std::size_t avail = 0;
    // Looks at the single byte before the position; at position 0 there is none. After reading "
    // b" to its end the position is 2 and byte 1 is 'b', so CR LF goes in at 2 and the record
    // starts at 4.
    const std::uint8_t* before = u.pos > 0 ? u.file.peek(u.pos - 1, avail) : nullptr;
    if (before != nullptr && *before != '\n') {
      if (!u.file.write(u.pos, "\r\n", 2)) return kErrWrite;
      u.pos += 2;
    }
  }
  const std::size_t n = record.size();
  // With n + 2 bytes available in one piece, text and line end are stored directly; otherwise they
  // go out as two writes. The position moves only once both parts are in.
  if (std::uint8_t* p = u.file.poke(u.pos, n + 2)) {
    std::memcpy(p, record.data(), n);
    p[n] = '\r';
    p[n + 1] = '\n';
  } else if (!u.file.write(u.pos, record.data(), n) || !u.file.write(u.pos + n, "\r\n", 2)) {
    return kErrWrite;
  }
  u.pos += n + 2;
  return kIoOk;
}

// A line ends at LF; a CR just before the LF is dropped; a last line without LF is a line.
int get_line(Unit& u, std::string& line) {
  if (!is_formatted_sequential(u)) return kErrWrongKind;
  u.last = LastOp::read;
  line.clear();
  // Only a read that starts at the end of the file gives kIoEof. A last line without LF still
  // returns kIoOk, and the next call reports the end.
  if (u.pos >= u.file.size()) {
    u.at_eof = true;
    return u.file.error() != 0 ? kErrRead : kIoEof;
  }
  for (;;) {
    std::size_t avail = 0;
    const std::uint8_t* p = u.file.peek(u.pos, avail);
    if (p == nullptr) {
      if (u.file.error() != 0) return kErrRead;
      break;  // end of the file: a last line without LF
    }
    // One peek may show only part of a line, so each pass appends what it got and moves on until
    // an LF turns up.
    const void* lf = std::memchr(p, '\n', avail);
    std::size_t take =
        lf != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(lf) - p) : avail;
    line.append(reinterpret_cast<const char*>(p), take);
    if (lf != nullptr) {
      u.pos += static_cast<std::int64_t>(take) + 1;
      // The CR is looked for in the collected line, not in the current piece, because it may have
      // been the last byte of the piece before. For "one\r\n" take is 4, the position moves by 5
      // and the line becomes "one".
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return kIoOk;
    }
    u.pos += static_cast<std::int64_t>(take);
  }
  return kIoOk;
}

class UnitLines : public LineSource {
 public:
  explicit UnitLines(Unit& u) : u_(u) {}
  int next_line(std::string& line) override { return get_line(u_, line); }

 private:
  Unit& u_;
};

// Hands out the whole text as one line, even an empty one, and then reports the end of file. It
// keeps only a view, so the text must outlive the statement.
class TextLines : public LineSource {
 public:
  explicit TextLines(std::string_view text) : text_(text) {}
  int next_line(std::string& line) override {
    if (taken_) return kIoEof;
    taken_ = true;
    line.assign(text_);
    return kIoOk;
  }

 private:
  std::string_view text_;
  bool taken_ = false;
};

}  // namespace
}  // namespace detail

int write_line(int unit, std::string_view record, Check check) {
  detail::Unit* u = detail::find_unit(unit);
  int rc = u == nullptr ? kErrNotOpen : detail::put_line(*u, record);
  return rc == kIoOk ? rc : detail::finish(rc, check, detail::kWrite, unit);
}

int write_list(int unit, OutItems items, Check check) {
  detail::Unit* u = detail::find_unit(unit);
  int rc = u == nullptr ? kErrNotOpen : kIoOk;
  if (rc == kIoOk) {
    // The records are all built before the first is written. A failing write ends the loop, and
    // the records before it stay in the unit.
    for (const std::string& record : list_records(items)) {
      rc = detail::put_line(*u, record);
      if (rc != kIoOk) break;
    }
  }
  return rc == kIoOk ? rc : detail::finish(rc, check, detail::kWrite, unit);
}

int read_line(int unit, std::string& line, Check check) {
  detail::Unit* u = detail::find_unit(unit);
  int rc = u == nullptr ? kErrNotOpen : detail::get_line(*u, line);
  return rc == kIoOk ? rc : detail::finish(rc, check, detail::kRead, unit);
}

int read_formatted(int unit, const InFormat& format, Check check) {
  std::string line;
  detail::Unit* u = detail::find_unit(unit);
  int rc = u == nullptr ? kErrNotOpen : detail::get_line(*u, line);
  // The line is already consumed here, so after a bad field the next read goes on with the
  // following line.
  if (rc == kIoOk) rc = format.parse(line);
  return rc == kIoOk ? rc : detail::finish(rc, check, detail::kRead, unit);
}

int read_list(int unit, InItems items, Check check) {
  detail::Unit* u = detail::find_unit(unit);
  int rc = kErrNotOpen;
  if (u != nullptr) {
    detail::UnitLines lines(*u);
    rc = detail::read_list_items(lines, items);
  }
  return rc == kIoOk ? rc : detail::finish(rc, check, detail::kRead, unit);
}

int read_list_text(std::string_view text, InItems items, Check check) {
  detail::TextLines lines(text);
  int rc = detail::read_list_items(lines, items);
  return detail::finish_named(rc, check, detail::kRead, "internal");
}

void console_list(OutItems items) {
  for (const std::string& record : list_records(items)) console_write(record);
}

}  // namespace kvx::numio
