// Whole typed records of a sequential record file.
#include "services/files/typed_records.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "services/files/record_file_internal.h"
#include "services/files/record_items.h"

namespace kvx {
namespace {

inline constexpr std::size_t kLayoutMax = 63;  // characters of a layout that are read
inline constexpr std::size_t kNormalMax = 64;  // limit of a normalised layout
inline constexpr std::string_view kLetters = "LCIWRDS";

// The cast keeps bytes above 127 from counting as negative where char is signed. Tabs and line
// ends separate tokens just as blanks do; NUL does not, but seq_layout has already cut the text
// there.
bool is_separator(char c) {
  const auto u = static_cast<unsigned char>(c);
  return c == ',' || (u >= 1 && u <= 32);
}

// One token of a layout: count items in a row of the same letter. "002I 007R " gives {I, 2} and
// {R, 7}.
struct Run {
  char letter;
  std::int32_t count;
};

// The runs of a normalised layout (always well formed).
std::vector<Run> runs_of(const std::string& descriptor) {
  std::vector<Run> runs;
  for (std::size_t at = 0; at + kRunLength <= descriptor.size(); at += kRunLength) {
    const std::int32_t count =
        (descriptor[at] - '0') * 100 + (descriptor[at + 1] - '0') * 10 + (descriptor[at + 2] - '0');
    // The letter follows the three digits; the blank after it is skipped by the step of
    // kRunLength.
    runs.push_back({descriptor[at + 3], count});
  }
  return runs;
}

// Keeps link_offset and the stream position together, so that the next read or write starts on a
// link.
void place(RecordFile& d, std::int64_t offset) {
  d.link_offset = offset;
  d.stream.seek(offset);
  d.state = FileState::after_seek;
}

// A sequential file that is open; the file becomes current.
RecordFile* sequential_file(int handle, Status& s) {
  RecordFile* d = fb_select(handle);
  if (d == nullptr) {
    // There is no file to keep this failure, so it goes only to the caller; the refusals below are
    // also stored in the file.
    s = KF_BADHANDLE;
    return nullptr;
  }
  if (!d->open) {
    s = d->fail(KF_NOTOPEN);
    return nullptr;
  }
  if (!d->sequential()) {
    s = d->fail(KF_BADMODE);
    return nullptr;
  }
  s = KF_OK;
  return d;
}

// The buffer only grows and keeps its contents. Growing may move it, so pointers into it must be
// taken afterwards.
Status grow_buffer(RecordFile& d, std::size_t size) {
  if (d.buffer.size() >= size) return KF_OK;
  try {
    d.buffer.resize(size);
    return KF_OK;
  } catch (const std::bad_alloc&) {
    return KF_NOMEM;
  }
}

// Reads a link at the link offset into the look-ahead link and steps past it.
Status next_link(RecordFile& d, RecordLink& link) {
  // Seeks by link_offset instead of trusting the stream position, which lets callers skip a body
  // just by adding its length to link_offset.
  d.stream.seek(d.link_offset);
  if (!fb_read_link(d, link)) return KF_READ;
  d.lookahead_link = link;
  d.link_offset += static_cast<std::int64_t>(kLinkSize);
  return KF_OK;
}

// Records vary in length, so record n is found by walking the links from the first one. On success
// the file stands on the link of record n, not on its body. With bodies of 20 and 30 bytes, record
// 3 has its link at first_offset + 50 + 2 * kLinkSize.
Status seek_record(RecordFile& d, std::int32_t n) {
  place(d, d.header.first_offset);
  RecordLink link;
  if (const Status s = next_link(d, link); s != KF_OK) return s;
  d.record_number = 1;
  // For n of 0 or less the numbers never meet, so the walk runs until a link of length 0 or less
  // (KF_EOF) or a link that cannot be read (KF_READ).
  while (d.record_number != n && link.length > 0) {
    ++d.record_number;
    d.link_offset += link.length;
    if (const Status s = next_link(d, link); s != KF_OK) return s;
  }
  if (d.record_number != n) return KF_EOF;
  // Record n itself may be empty; only a negative length is refused here.
  if (link.length < 0) return KF_READ;
  // next_link has stepped past the link, so the offset goes back by one link.
  place(d, d.link_offset - static_cast<std::int64_t>(kLinkSize));
  if (const Status s = grow_buffer(d, static_cast<std::size_t>(link.length) + kLinkSize);
      s != KF_OK)
    return s;
  d.record_length = link.length;
  d.cursor = 0;
  return KF_OK;
}

// Reads the link and the body of the record at the link offset into the buffer; the file is
// left past the record.
Status read_body(RecordFile& d) {
  RecordLink link;
  if (const Status s = next_link(d, link); s != KF_OK) return s;
  if (link.length < 0) return KF_READ;
  const auto length = static_cast<std::size_t>(link.length);
  if (const Status s = grow_buffer(d, length + kLinkSize); s != KF_OK) return s;
  const std::size_t got = d.stream.read(d.buffer.data(), length);
  // Advances by the bytes really read, so link_offset still matches the stream after a short read;
  // record_length is set only for a complete body.
  d.link_offset += static_cast<std::int64_t>(got);
  if (got != length) return KF_READ;
  d.record_length = link.length;
  d.state = FileState::after_read;
  return KF_OK;
}

// seq_read up to the layout check: position, load, take the stored descriptor.
Status load_record(RecordFile& d, std::int32_t n) {
  if (const Status s = seek_record(d, n); s != KF_OK) return s;
  if (const Status s = read_body(d); s != KF_OK) return s;
  // An untyped file has no descriptor to take. With the descriptor left empty, seq_read refuses
  // any layout that has a token. Run letter 'X' with count 0 means that no run is in progress.
  if (!d.typed()) {
    d.descriptor.clear();
    d.descriptor_cursor = 0;
    d.cursor = 0;
    d.run_letter = 'X';
    d.run_count = 0;
    return KF_OK;
  }
  return fb_take_descriptor(d, static_cast<std::size_t>(d.record_length));
}

// After a whole-record read: runs back to the start, the record number past the record.
void finish_read(RecordFile& d) {
  d.descriptor_cursor = 0;
  // A typed body starts with the descriptor and its NUL, so the first item lies just behind them:
  // at offset 6 for "002I ".
  d.cursor = d.typed() ? d.descriptor.size() + 1 : 0;
  d.run_letter = 'X';
  d.run_count = 0;
  d.state = FileState::after_read;
  ++d.record_number;
}

bool ref_fits(char letter, const SeqRef& ref) {
  switch (letter) {
    case 'L':
    case 'I':
      return std::holds_alternative<std::int32_t*>(ref) && std::get<std::int32_t*>(ref);
    case 'C':
      return std::holds_alternative<char*>(ref) && std::get<char*>(ref);
    case 'W':
      return std::holds_alternative<std::int16_t*>(ref) && std::get<std::int16_t*>(ref);
    case 'R':
      return std::holds_alternative<float*>(ref) && std::get<float*>(ref);
    case 'D':
      return std::holds_alternative<double*>(ref) && std::get<double*>(ref);
    case 'S':
      return std::holds_alternative<std::string*>(ref) && std::get<std::string*>(ref);
    default:
      return false;
  }
}

// Checks the type only; the length of a string is tested in seq_write.
bool value_fits(char letter, const SeqValue& v) {
  switch (letter) {
    case 'L':
    case 'I':
      return std::holds_alternative<std::int32_t>(v);
    case 'C':
      return std::holds_alternative<char>(v);
    case 'W':
      return std::holds_alternative<std::int16_t>(v);
    case 'R':
      return std::holds_alternative<float>(v);
    case 'D':
      return std::holds_alternative<double>(v);
    case 'S':
      return std::holds_alternative<std::string_view>(v);
    default:
      return false;
  }
}

// Pairs each item with the letter of its run: "002I 001S " needs two integers and then a string.
// Too few items fail inside the loop, too many at the final comparison.
template <typename Item, typename Fits>
bool items_fit(const std::vector<Run>& runs, std::span<const Item> items, Fits fits) {
  std::size_t i = 0;
  for (const Run& r : runs)
    for (std::int32_t k = 0; k < r.count; ++k, ++i)
      if (i >= items.size() || !fits(r.letter, items[i])) return false;
  return i == items.size();
}

// These reads take no handle and work on the current file, so the file must have been selected
// first. Call it only after items_fit with ref_fits: std::get throws on a wrong type, and the
// default branch takes the letter to be S.
Status read_item(char letter, const SeqRef& ref) {
  switch (letter) {
    case 'L':
      return fbgetl(*std::get<std::int32_t*>(ref));
    case 'C':
      return fbgetc(*std::get<char*>(ref));
    case 'W':
      return fbgetw(*std::get<std::int16_t*>(ref));
    case 'I':
      return fbgeti(*std::get<std::int32_t*>(ref));
    case 'R':
      return fbgetr(*std::get<float*>(ref));
    case 'D':
      return fbgetd(*std::get<double*>(ref));
    default:
      return fb_get_counted(*std::get<std::string*>(ref));
  }
}

// A counted string's text up to its first NUL.
std::string_view string_text(const SeqValue& v) {
  std::string_view s = std::get<std::string_view>(v);
  // Without a NUL, find returns npos, the largest value, and min then picks the full size.
  return s.substr(0, std::min(s.size(), s.find('\0')));
}

// Bytes of one item in a record.
std::size_t value_bytes(char letter, const SeqValue& v) {
  // A string needs its length byte plus every character, including trailing bytes 1, so "ab"
  // followed by three of them takes 6 bytes.
  return letter == 'S' ? string_text(v).size() + 1 : item_size(letter);
}

// Stores one item at `p`.
void store_value(std::uint8_t* p, char letter, const SeqValue& v, bool other_order) {
  // The caller provides value_bytes of room at p and moves on by that amount. other_order matters
  // only to the items of several bytes.
  switch (letter) {
    case 'L':
      *p = static_cast<std::uint8_t>(std::get<std::int32_t>(v) & 1);
      break;
    case 'C':
      *p = static_cast<std::uint8_t>(std::get<char>(v));
      break;
    case 'W':
      store_item<std::int16_t>(p, std::get<std::int16_t>(v), other_order);
      break;
    case 'I':
      store_item<std::int32_t>(p, std::get<std::int32_t>(v), other_order);
      break;
    case 'R':
      store_item<float>(p, std::get<float>(v), other_order);
      break;
    case 'D':
      store_item<double>(p, std::get<double>(v), other_order);
      break;
    default: {
      // The length byte leaves out a trailing run of bytes 1 (the room), never the first one.
      const std::string_view s = string_text(v);
      std::size_t counted = s.size();
      while (counted > 1 && s[counted - 1] == '\1') --counted;
      *p = static_cast<std::uint8_t>(counted);
      // Copies the room as well: "ab" and three bytes 1 store length byte 2 and then five
      // characters. The length fits its byte because seq_write has already refused longer strings.
      std::copy(s.begin(), s.end(), p + 1);
      break;
    }
  }
}

// Length of a stored body's descriptor text, or -1 when its NUL is missing.
std::int64_t stored_descriptor_length(const RecordFile& d) {
  // Needs the body in the buffer, as read_body leaves it. The search stops at record_length
  // because the buffer can be longer than the record and hold older bytes behind it.
  const auto begin = d.buffer.begin();
  const auto end = begin + d.record_length;
  const auto nul = std::find(begin, end, 0);
  return nul == end ? -1 : nul - begin;
}

}  // namespace

Status seq_layout(std::string_view layout, std::string& out) {
  out.clear();
  // The cut falls at whichever comes first: the end, a NUL or the 63-character limit. A token
  // crossing the limit is read as far as it goes.
  layout = layout.substr(0, std::min({layout.size(), layout.find('\0'), kLayoutMax}));
  Status s = KF_OK;
  std::size_t i = 0;
  while (i < layout.size() && s == KF_OK) {
    while (i < layout.size() && is_separator(layout[i])) ++i;
    const std::size_t start = i;
    while (i < layout.size() && !is_separator(layout[i])) ++i;
    // Reached when only separators were left, so trailing blanks add no run.
    if (i == start) break;
    const std::string_view token = layout.substr(start, i - start);
    std::int64_t count = 0;
    std::size_t k = 0;
    // The cap keeps a long row of digits from overflowing, and a capped count is still far above
    // kMaxRunCount, so it is refused.
    for (; k < token.size() && token[k] >= '0' && token[k] <= '9'; ++k)
      count = std::min<std::int64_t>(count * 10 + (token[k] - '0'), 1000000);
    // Characters between the count and the letter, and after the letter, are ignored: "2xIR" gives
    // "002I ". Lower-case letters do not match.
    const std::size_t letter_at = token.find_first_of(kLetters);
    if (letter_at == std::string_view::npos || count > kMaxRunCount) {
      s = KF_SYNTAX;
    } else if (out.size() + kRunLength > kNormalMax) {
      s = KF_SMALL;
    } else {
      char run[8];
      // "2I,7R" becomes "002I 007R ", and a bare "I" becomes "001I ". The limit on the count keeps
      // a run to three digits, so its 5 characters and the NUL fit the array.
      std::snprintf(run, sizeof run, "%03d%c ", static_cast<int>(count == 0 ? 1 : count),
                    token[letter_at]);
      out += run;
    }
  }
  // There is no handle here, so the failure is stored in whichever file is current, if there is
  // one.
  if (s != KF_OK)
    if (RecordFile* d = fb_current()) d->fail(s);
  return s;
}

Status seq_seek(int handle, std::int32_t n) {
  Status s;
  RecordFile* d = sequential_file(handle, s);
  if (d == nullptr) return s;
  if ((s = seek_record(*d, n)) != KF_OK) return d->fail(s);
  return KF_OK;
}

Status seq_fetch(int handle, std::int32_t n) {
  Status s;
  RecordFile* d = sequential_file(handle, s);
  if (d == nullptr) return s;
  if ((s = load_record(*d, n)) != KF_OK) return d->fail(s);
  // Resets the run state to the first item, so the item reads that follow start at the beginning
  // of the record's data.
  finish_read(*d);
  return KF_OK;
}

Status seq_read(int handle, std::int32_t n, std::string_view layout,
                std::span<const SeqRef> items) {
  Status s;
  RecordFile* d = sequential_file(handle, s);
  if (d == nullptr) return s;
  if ((s = load_record(*d, n)) != KF_OK) return d->fail(s);
  std::string normal;
  // Returned without d->fail because seq_layout has already stored the failure in the current
  // file, which is this one.
  if ((s = seq_layout(layout, normal)) != KF_OK) return s;
  // Compares the text, not the meaning: "2I" does not match a record stored as "001I 001I ",
  // though both hold two integers.
  if (d->descriptor != normal) return d->fail(KF_SYNTAX);
  const std::vector<Run> runs = runs_of(normal);
  // Checked before the first read, so a wrong list leaves the caller's variables unchanged.
  if (!items_fit(runs, items, ref_fits)) return d->fail(KF_MISMATCH);
  Status result = KF_OK;
  std::size_t i = 0;
  bool walking = true;
  for (std::size_t r = 0; r < runs.size() && walking; ++r) {
    for (std::int32_t k = 0; k < runs[r].count && walking; ++k, ++i) {
      const Status item = read_item(runs[r].letter, items[i]);
      // Failures are gathered instead of returned, so one bad number does not keep the items after
      // it from being read.
      fb_combine(result, item);
      // A counted string that cannot be read leaves nothing sound to read after it.
      walking = item == KF_OK || runs[r].letter != 'S';
    }
  }
  // Also runs after failed items, so the file counts as past the record whatever the result.
  finish_read(*d);
  return result;
}

Status seq_seek_end(int handle) {
  Status s;
  RecordFile* d = sequential_file(handle, s);
  if (d == nullptr) return s;
  place(*d, d->header.first_offset);
  const std::int32_t count = d->header.record_count;
  // With no records yet the file stays at the first link position with number 0, so the first
  // append becomes record 1.
  if (count <= 0) {
    d->record_number = 0;
    d->lookahead_link = {};
    return KF_OK;
  }
  RecordLink link;
  if ((s = next_link(*d, link)) != KF_OK) return d->fail(s);
  if (link.length < 0) return d->fail(KF_EOF);
  d->record_number = 1;
  d->link_offset += link.length;
  // The end is found by the header's record count, not by running into a missing link. On return
  // record_number equals that count.
  while (d->record_number < count) {
    if ((s = next_link(*d, link)) != KF_OK) return d->fail(s);
    if (link.length <= 0) return d->fail(KF_EOF);
    ++d->record_number;
    d->link_offset += link.length;
  }
  // The next record appended gets the last record's length as its link word 2.
  d->lookahead_link = {link.length, link.length};
  place(*d, d->link_offset);
  return KF_OK;
}

// Works in two passes: the first checks and measures the items, the second stores them. The file
// is changed only by the flush near the end, so an earlier failure leaves it as it was.
Status seq_write(int handle, std::int32_t& n, std::string_view layout,
                 std::span<const SeqValue> items) {
  Status s;
  RecordFile* d = sequential_file(handle, s);
  if (d == nullptr) return s;
  if (d->mode == kModeRead) return d->fail(KF_BADMODE);
  std::string normal;
  if ((s = seq_layout(layout, normal)) != KF_OK) return s;
  const std::vector<Run> runs = runs_of(normal);
  if (!items_fit(runs, items, value_fits)) return d->fail(KF_MISMATCH);

  std::size_t total = 0;
  std::size_t i = 0;
  for (const Run& r : runs)
    for (std::int32_t k = 0; k < r.count; ++k, ++i) {
      if (r.letter == 'S' && string_text(items[i]).size() > kMaxCountedString)
        return d->fail(KF_SMALL);
      total += value_bytes(r.letter, items[i]);
    }
  // The body is the descriptor, its NUL and the items. "002I 001S " with the string "abc" takes 10
  // + 1 + 12 = 23 bytes.
  if (total + normal.size() + 1 > static_cast<std::size_t>(kMaxBodyLength))
    return d->fail(KF_SMALL);

  const bool rewrite = n >= 1;
  std::size_t old_room = 0;
  if (rewrite) {
    if ((s = seek_record(*d, n)) != KF_OK) return d->fail(s);
    // read_body moves link_offset past the record, so the link's place is kept for the write.
    const std::int64_t link_at = d->link_offset;
    if ((s = read_body(*d)) != KF_OK) return d->fail(s);
    const std::int64_t old_descriptor = stored_descriptor_length(*d);
    if (old_descriptor < 0) return d->fail(KF_SYNTAX);
    // Only the lengths must agree, so another layout with the same number of runs is accepted; the
    // data then starts at the same body offset as before.
    if (static_cast<std::size_t>(old_descriptor) != normal.size()) return d->fail(KF_MISMATCH);
    // For a body of 23 bytes with a 10-character descriptor this leaves 12 bytes.
    old_room = static_cast<std::size_t>(d->record_length - old_descriptor - 1);
    // The record keeps its length: the items must fit its data room, also an empty one.
    if (total > old_room) return d->fail(KF_SMALL);
    place(*d, link_at);
  } else {
    // Returned as it is, because seq_seek_end has stored its own failure in the file.
    if ((s = seq_seek_end(handle)) != KF_OK) return s;
  }
  // The extra byte is for the zero written behind the items in a rewrite, which falls just past
  // old_room when the items fill it. Growing comes before storing, since it may move the buffer.
  if ((s = grow_buffer(*d, std::max(total, old_room) + 1)) != KF_OK) return d->fail(s);

  std::size_t at = 0;
  i = 0;
  for (const Run& r : runs)
    for (std::int32_t k = 0; k < r.count; ++k, ++i) {
      store_value(d->buffer.data() + at, r.letter, items[i], d->other_order);
      at += value_bytes(r.letter, items[i]);
    }
  // The flush is shared with appending, so a rewrite has to undo what it does to the header:
  // last_offset is put back afterwards, and the count is lowered beforehand and raised again only
  // if the flush fails.
  const std::int32_t saved_last = d->header.last_offset;
  if (rewrite) {
    d->buffer[total] = 0;
    // The cursor covers the whole old room, not just the new items, so that the record keeps its
    // length and the links after it stay valid.
    d->cursor = old_room;
    --d->header.record_count;
  } else {
    ++d->record_number;
    n = d->record_number;
    d->cursor = total;
  }
  // The buffer holds only the items; the descriptor reaches the flush through this field.
  d->descriptor = normal;
  d->descriptor_cursor = 0;
  d->run_letter = 'X';
  d->run_count = 0;
  d->pending = true;
  s = fbflush(*d);
  if (rewrite) {
    d->header.last_offset = saved_last;
    if (s != KF_OK) ++d->header.record_count;
  }
  return s == KF_OK ? KF_OK : d->fail(s);
}

std::int32_t seq_capacity(int handle, std::int32_t n) {
  Status s;
  RecordFile* d = sequential_file(handle, s);
  if (d == nullptr) return s;
  if ((s = seek_record(*d, n)) != KF_OK) return d->fail(s);
  const std::int64_t link_at = d->link_offset;
  s = read_body(*d);
  // Searched only after a complete read, since otherwise the buffer does not hold this record.
  const std::int64_t descriptor = s == KF_OK ? stored_descriptor_length(*d) : -1;
  // Comes before the failure returns, so the file is back on the link whether or not the body
  // could be read.
  place(*d, link_at);
  if (s != KF_OK) return d->fail(s);
  if (descriptor < 0) return d->fail(KF_SYNTAX);
  return static_cast<std::int32_t>(d->record_length - descriptor - 4);
}

Status seq_patch(int handle, std::int32_t n, std::size_t at, std::span<const std::uint8_t> bytes) {
  Status s;
  RecordFile* d = sequential_file(handle, s);
  if (d == nullptr) return s;
  if (d->mode == kModeRead) return d->fail(KF_BADMODE);
  if ((s = seek_record(*d, n)) != KF_OK) return d->fail(s);
  const auto body = static_cast<std::size_t>(d->record_length);
  // Testing at first keeps the subtraction from wrapping below zero. An empty patch exactly at the
  // end of the body is allowed.
  if (at > body || bytes.size() > body - at) return d->fail(KF_PASTEND);
  const std::int64_t link_at = d->link_offset;
  // at counts from the start of the body, which lies one link behind link_at. The bytes go
  // straight to the stream; the copy in d->buffer is not updated.
  d->stream.seek(link_at + static_cast<std::int64_t>(kLinkSize + at));
  const std::size_t written = d->stream.write(bytes.data(), bytes.size());
  place(*d, link_at);
  return written == bytes.size() ? KF_OK : d->fail(KF_WRITE);
}

}  // namespace kvx
