// Item reads of the current record, and the descriptor helpers shared by readers and writers.
#include "services/files/record_items.h"

#include <algorithm>
#include <cstdio>

#include "services/files/record_file_internal.h"

namespace kvx {

std::size_t item_size(char letter) {
  switch (letter) {
    case 'L':
    // For S this covers the length byte only; the characters come on top and their number varies
    // by item.
    case 'C':
    case 'S':
      return 1;
    case 'W':
      return 2;
    case 'I':
    case 'R':
      return 4;
    case 'D':
      return 8;
    // Zero marks a letter that is not an item type, so a caller must test for it before dividing
    // by the size.
    default:
      return 0;
  }
}

// Reads from the stream's present position and moves it on. The body length comes first, then the
// previous body's length, both 16-bit in the file's byte order. A short read returns false with
// `link` unchanged.
bool fb_read_link(RecordFile& d, RecordLink& link) {
  std::uint8_t b[kLinkSize];
  if (d.stream.read(b, sizeof b) != sizeof b) return false;
  link.length = load_item<std::int16_t>(b, d.other_order);
  link.previous = load_item<std::int16_t>(b + 2, d.other_order);
  return true;
}

Status fb_append_run(RecordFile& d, char letter, std::int32_t count) {
  // An empty run adds no text, so a write of zero items leaves no trace of its letter in the
  // descriptor.
  if (count <= 0) return KF_OK;
  // Rounds up to the number of runs needed when one holds at most 999 items: 2000 items take (2000
  // + 998) / 999 = 3 runs. The room for all of them is tested before the first is added, so a
  // refusal leaves the text whole.
  const std::int32_t pieces = (count + kMaxRunCount - 1) / kMaxRunCount;
  // Each run is refused when the text already holds more than 58 characters (12 runs).
  if (d.descriptor.size() + kRunLength * static_cast<std::size_t>(pieces - 1) >
      kMaxRuns * kRunLength - 2)
    return KF_SYNTAX;
  while (count > 0) {
    const std::int32_t n = std::min(count, kMaxRunCount);
    char run[8];
    std::snprintf(run, sizeof run, "%03d%c ", static_cast<int>(n), letter);
    d.descriptor += run;
    count -= n;
  }
  return KF_OK;
}

Status fb_take_descriptor(RecordFile& d, std::size_t body_length) {
  // Keeps the search for the NUL inside the buffer when the stated body length is larger.
  body_length = std::min(body_length, d.buffer.size());
  const auto begin = d.buffer.begin();
  const auto nul = std::find(begin, begin + static_cast<std::ptrdiff_t>(body_length), 0);
  const std::size_t length = static_cast<std::size_t>(nul - begin);
  // Reaching the end of the body means there was no NUL, which also covers an empty body. The
  // file's state is still untouched at this point.
  if (length == body_length || length > kDescriptorMax) return KF_SYNTAX;
  d.descriptor.assign(begin, nul);
  d.descriptor_cursor = 0;
  // The items start just after the NUL: a descriptor of 10 characters puts the cursor at 11.
  d.cursor = length + 1;
  // With no items left in the current run, the first item read takes the first run from the
  // descriptor.
  d.run_letter = 'X';
  d.run_count = 0;
  return KF_OK;
}

namespace {

// The current file when it is open.
RecordFile* open_current() {
  RecordFile* d = fb_current();
  if (d == nullptr) return nullptr;
  // With a current but closed file the failure is also kept in that file's status; with no current
  // file there is nowhere to keep it.
  if (!d->open) {
    d->fail(KF_NOTOPEN);
    return nullptr;
  }
  return d;
}

// The count of the run at `at`: the decimal digits of its first three characters.
std::int32_t run_count_at(const std::string& descriptor, std::size_t at) {
  std::int32_t n = 0;
  for (std::size_t i = at; i < at + 3 && descriptor[i] >= '0' && descriptor[i] <= '9'; ++i)
    n = n * 10 + (descriptor[i] - '0');
  return n;
}

// Where the items of the current record end: the first 128 bytes before the first record (the
// block of a direct file), else the record body; never past the buffer.
std::size_t item_limit(const RecordFile& d) {
  // A negative record length is raised to 0 before the conversion, so it leaves no room for items
  // instead of a huge amount.
  const std::size_t limit =
      d.record_number == 0 ? kDirectBlockSize
                           : static_cast<std::size_t>(std::max<std::int32_t>(d.record_length, 0));
  return std::min(limit, d.buffer.size());
}

// Before the first record no descriptor applies, even in a typed file, so items there are limited
// by position alone.
bool uses_runs(const RecordFile& d) { return d.record_number != 0 && d.typed(); }

// The checks of an item read for k items of `letter` occupying `bytes` bytes, without taking
// them: the run is taken when the current one is used up.
Status check_items(RecordFile& d, char letter, std::size_t k, std::size_t bytes) {
  if (uses_runs(d)) {
    // The next run is stored in the file at once, not in local copies as the writers do. After a
    // mismatch that run therefore stays current, and a second read with the right letter can still
    // succeed.
    if (d.run_count == 0) {
      if (d.descriptor_cursor + kRunLength > d.descriptor.size()) return KF_PASTEND;
      d.run_letter = d.descriptor[d.descriptor_cursor + 3];
      d.run_count = run_count_at(d.descriptor, d.descriptor_cursor);
      d.descriptor_cursor += kRunLength;
    }
    // A read may take part of a run but not cross into the next. With "999I 002I ", 1001 integers
    // need two calls, one of 999 and one of 2.
    if (d.run_letter != letter || d.run_count < static_cast<std::int64_t>(k)) return KF_MISMATCH;
  }
  // This applies to typed records too, since a descriptor can promise more items than the body
  // holds. Testing the cursor first keeps the subtraction from wrapping.
  if (d.cursor > item_limit(d) || bytes > item_limit(d) - d.cursor) return KF_PASTEND;
  return KF_OK;
}

// Call only after `check_items` has accepted the same request. Items and bytes are passed
// separately because a counted string is one item of varying size.
void take_items(RecordFile& d, std::size_t k, std::size_t bytes) {
  if (uses_runs(d)) d.run_count -= static_cast<std::int32_t>(k);
  d.cursor += bytes;
}

template <typename T>
Status get_numbers(char letter, std::span<T> out) {
  RecordFile* d = open_current();
  if (d == nullptr) return KF_NOTOPEN;
  const std::size_t bytes = out.size() * sizeof(T);
  // The check covers the whole request before anything is copied, so a refused array read leaves
  // every element of `out` as it was.
  if (const Status s = check_items(*d, letter, out.size(), bytes); s != KF_OK) return d->fail(s);
  const std::uint8_t* p = d->buffer.data() + d->cursor;
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = load_item<T>(p + i * sizeof(T), d->other_order);
  take_items(*d, out.size(), bytes);
  return KF_OK;
}

Status get_logicals(std::span<std::int32_t> out) {
  RecordFile* d = open_current();
  if (d == nullptr) return KF_NOTOPEN;
  if (const Status s = check_items(*d, 'L', out.size(), out.size()); s != KF_OK) return d->fail(s);
  // Any nonzero byte reads as 1, although the writer stores only 0 or 1.
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = d->buffer[d->cursor + i] != 0 ? 1 : 0;
  take_items(*d, out.size(), out.size());
  return KF_OK;
}

Status get_chars(std::span<char> out) {
  RecordFile* d = open_current();
  if (d == nullptr) return KF_NOTOPEN;
  if (const Status s = check_items(*d, 'C', out.size(), out.size()); s != KF_OK) return d->fail(s);
  std::copy_n(d->buffer.begin() + static_cast<std::ptrdiff_t>(d->cursor), out.size(), out.begin());
  take_items(*d, out.size(), out.size());
  return KF_OK;
}

// Checks one counted string and gives where its characters start and how many there are.
Status check_counted(RecordFile& d, std::size_t& length) {
  // The length byte itself must be inside the record before it is read; this also guarantees that
  // the subtraction below cannot wrap.
  if (const Status s = check_items(d, 'S', 1, 1); s != KF_OK) return s;
  length = d.buffer[d.cursor];
  // With a limit of 20 and the cursor at 15, four bytes remain after the length byte, so a length
  // of 5 is refused. A length of 0 is a valid empty string.
  if (length > item_limit(d) - d.cursor - 1) return KF_PASTEND;
  return KF_OK;
}

}  // namespace

// Single reads pass their argument as a one-element span, so they share the checks of the array
// reads and can take a run item by item.
Status fbgetl(std::int32_t& value) { return get_logicals({&value, 1}); }
Status fbgetr(float& value) { return get_numbers<float>('R', {&value, 1}); }
Status fbgetd(double& value) { return get_numbers<double>('D', {&value, 1}); }
Status fbgeti(std::int32_t& value) { return get_numbers<std::int32_t>('I', {&value, 1}); }
Status fbgetw(std::int16_t& value) { return get_numbers<std::int16_t>('W', {&value, 1}); }
Status fbgetc(char& value) { return get_chars({&value, 1}); }
Status fbgetln(std::span<std::int32_t> values) { return get_logicals(values); }
Status fbgetrn(std::span<float> values) { return get_numbers<float>('R', values); }
Status fbgetdn(std::span<double> values) { return get_numbers<double>('D', values); }
Status fbgetin(std::span<std::int32_t> values) { return get_numbers<std::int32_t>('I', values); }
Status fbgetwn(std::span<std::int16_t> values) { return get_numbers<std::int16_t>('W', values); }
Status fbgetcn(std::span<char> field) { return get_chars(field); }

Status fbgets(std::span<char> field) {
  RecordFile* d = open_current();
  if (d == nullptr) return KF_NOTOPEN;
  std::size_t length = 0;
  if (const Status s = check_counted(*d, length); s != KF_OK) return d->fail(s);
  const std::uint8_t* chars = d->buffer.data() + d->cursor + 1;
  const std::size_t kept = std::min(length, field.size());
  std::copy_n(chars, kept, field.begin());
  std::fill(field.begin() + static_cast<std::ptrdiff_t>(kept), field.end(), ' ');
  // The cursor moves by the stored length, not by what was kept. Reading "ABCDEF" into a field of
  // 4 gives "ABCD", moves 7 bytes and returns KF_SMALL, so this failure does consume the item.
  take_items(*d, 1, 1 + length);
  return length > field.size() ? d->fail(KF_SMALL) : KF_OK;
}

Status fb_current_shape(RecordShape& shape) {
  // The open flag is not tested, so a closed file that is still current gives the values it last
  // held. The failure below has no file whose status could keep it.
  const RecordFile* d = fb_current();
  if (d == nullptr) return KF_BADHANDLE;
  shape.descriptor = d->descriptor;
  shape.length = d->record_length;
  return KF_OK;
}

Status fb_get_counted(std::string& text) {
  RecordFile* d = open_current();
  if (d == nullptr) return KF_NOTOPEN;
  std::size_t length = 0;
  if (const Status s = check_counted(*d, length); s != KF_OK) return d->fail(s);
  const std::uint8_t* chars = d->buffer.data() + d->cursor + 1;
  // The string takes exactly the stored characters, with no padding and no KF_SMALL case. It is
  // assigned only after the checks, so a failure leaves the old text in place.
  text.assign(chars, chars + length);
  take_items(*d, 1, 1 + length);
  return KF_OK;
}

}  // namespace kvx
