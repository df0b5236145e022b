// Item writers of the current record, for both kinds of record file.
#include <algorithm>
#include <new>

#include "services/files/record_file_internal.h"
#include "services/files/record_items.h"

namespace kvx {
namespace {

// A closed current file gives null here without touching its status, so the writers report
// KF_NOTOPEN only through their return value.
RecordFile* open_current() {
  RecordFile* d = fb_current();
  if (d == nullptr || !d->open) return nullptr;
  return d;
}

// Stops at the first character that is not a digit, so "012I " gives 12. The caller must already
// know that a full run starts at `at`, because the descriptor's end is not tested here.
std::int32_t run_count_at(const std::string& descriptor, std::size_t at) {
  std::int32_t n = 0;
  for (std::size_t i = at; i < at + 3 && descriptor[i] >= '0' && descriptor[i] <= '9'; ++i)
    n = n * 10 + (descriptor[i] - '0');
  return n;
}

// Makes room for `bytes` bytes at the item cursor of a sequential record or a block.
Status grow_for(RecordFile& d, std::size_t bytes) {
  // The buffer only ever grows here, and the cursor stays put; the caller moves it once the bytes
  // are stored.
  const std::size_t need = d.cursor + bytes;
  if (need <= d.buffer.size()) return KF_OK;
  try {
    d.buffer.resize(need);
    return KF_OK;
  } catch (const std::bad_alloc&) {
    return KF_NOMEM;
  }
}

// The checks of a write of k items of `letter` occupying `bytes` bytes; on success the run
// bookkeeping is done and the bytes may be stored at the cursor.
Status admit(RecordFile& d, char letter, std::size_t k, std::size_t bytes) {
  // `run_count` has two meanings below: in a typed sequential record it counts the items written
  // so far to the open run, in a typed direct record the items still left in the current run.
  const auto count = static_cast<std::int64_t>(k);
  if (d.sequential() || d.record_number == 0) {
    // Growing comes first, so running out of memory leaves the run bookkeeping as it was.
    if (const Status s = grow_for(d, bytes); s != KF_OK) return s;
    if (d.sequential() && d.typed()) {
      if (d.run_letter == letter) {
        d.run_count += static_cast<std::int32_t>(count);
      } else {
        // The letter 'X' means no run is open yet, so there is nothing to close. Writing I, I, D
        // puts "002I " into the descriptor when the D arrives, while the D run stays open with
        // count 1 and is not yet in the text.
        if (d.run_letter != 'X') {
          if (const Status s = fb_append_run(d, d.run_letter, d.run_count); s != KF_OK) return s;
        }
        d.run_letter = letter;
        d.run_count = static_cast<std::int32_t>(count);
      }
    }
    return KF_OK;
  }
  if (d.typed()) {
    // The run state is worked on in local copies and stored back only after every check has
    // passed, so a refused write does not use up a run.
    char run_letter = d.run_letter;
    std::int32_t run_count = d.run_count;
    std::size_t descriptor_cursor = d.descriptor_cursor;
    if (run_count == 0) {
      if (descriptor_cursor + kRunLength > d.descriptor.size()) return KF_PASTEND;
      run_letter = d.descriptor[descriptor_cursor + 3];
      run_count = run_count_at(d.descriptor, descriptor_cursor);
      descriptor_cursor += kRunLength;
    }
    // One write may use part of a run but cannot span two: with 3 items left, writing 2 leaves 1,
    // and writing 4 is refused even if the next run has the same letter.
    if (run_letter != letter) return KF_MISMATCH;
    if (run_count < count) return KF_SMALL;
    // The layout's runs and the record length agree; the buffer bound keeps a damaged state
    // from writing past the record.
    if (d.cursor + bytes > std::min(d.buffer.size(), static_cast<std::size_t>(d.record_length)))
      return KF_PASTEND;
    d.run_letter = run_letter;
    d.run_count = run_count - static_cast<std::int32_t>(count);
    d.descriptor_cursor = descriptor_cursor;
    return KF_OK;
  }
  // A negative record length counts as 0; converted directly to an unsigned size it would become a
  // huge limit.
  const std::size_t limit =
      std::min(d.buffer.size(), static_cast<std::size_t>(std::max(d.record_length, 0)));
  // The cursor is tested first so that the subtraction cannot wrap. With limit 100 and cursor 96,
  // a 4-byte item fits and an 8-byte one is refused.
  if (d.cursor > limit || bytes > limit - d.cursor) return KF_PASTEND;
  return KF_OK;
}

// T sets the width of each item while `letter` is what the descriptor records, so callers must
// pair them as the item table does.
template <typename T>
Status put_numbers(char letter, std::span<const T> values) {
  RecordFile* d = open_current();
  if (d == nullptr) return KF_NOTOPEN;
  const std::size_t bytes = values.size() * sizeof(T);
  if (const Status s = admit(*d, letter, values.size(), bytes); s != KF_OK) return d->fail(s);
  // The address is taken only after `admit`, which may resize the buffer and move its storage.
  std::uint8_t* p = d->buffer.data() + d->cursor;
  for (std::size_t i = 0; i < values.size(); ++i)
    store_item<T>(p + i * sizeof(T), values[i], d->other_order);
  d->cursor += bytes;
  return KF_OK;
}

// Only the lowest bit decides: 1 and -1 store 1, while 0 and 2 store 0.
Status put_logicals(std::span<const std::int32_t> values) {
  RecordFile* d = open_current();
  if (d == nullptr) return KF_NOTOPEN;
  if (const Status s = admit(*d, 'L', values.size(), values.size()); s != KF_OK) return d->fail(s);
  for (std::size_t i = 0; i < values.size(); ++i)
    d->buffer[d->cursor + i] = static_cast<std::uint8_t>(values[i] & 1);
  d->cursor += values.size();
  return KF_OK;
}

// Characters are single bytes, so byte order plays no part, and trailing blanks are kept, unlike
// in `fbputs`.
Status put_chars(std::string_view chars) {
  RecordFile* d = open_current();
  if (d == nullptr) return KF_NOTOPEN;
  if (const Status s = admit(*d, 'C', chars.size(), chars.size()); s != KF_OK) return d->fail(s);
  std::copy(chars.begin(), chars.end(), d->buffer.begin() + static_cast<long>(d->cursor));
  d->cursor += chars.size();
  return KF_OK;
}

}  // namespace

// Single values are passed as one-element spans, so they go through the same checks and run
// counting as arrays; ten single writes of one letter build the same run as one write of ten.
Status fbputl(std::int32_t value) { return put_logicals({&value, 1}); }
Status fbputr(float value) { return put_numbers<float>('R', {&value, 1}); }
Status fbputd(double value) { return put_numbers<double>('D', {&value, 1}); }
Status fbputi(std::int32_t value) { return put_numbers<std::int32_t>('I', {&value, 1}); }
Status fbputw(std::int16_t value) { return put_numbers<std::int16_t>('W', {&value, 1}); }
Status fbputc(char value) { return put_chars({&value, 1}); }
Status fbputln(std::span<const std::int32_t> values) { return put_logicals(values); }
Status fbputrn(std::span<const float> values) { return put_numbers<float>('R', values); }
Status fbputdn(std::span<const double> values) { return put_numbers<double>('D', values); }
Status fbputin(std::span<const std::int32_t> values) {
  return put_numbers<std::int32_t>('I', values);
}
Status fbputwn(std::span<const std::int16_t> values) {
  return put_numbers<std::int16_t>('W', values);
}
Status fbputcn(std::string_view field) { return put_chars(field); }

Status fbputs(std::string_view field) {
  RecordFile* d = open_current();
  if (d == nullptr) return KF_NOTOPEN;
  // The size is tested before trimming, so an overlong field is refused even if it is all blanks.
  if (field.size() > kMaxCountedString) return d->fail(KF_SMALL);
  std::size_t n = field.size();
  // Only the tail is trimmed: "A B  " keeps three characters, including the inner blank. A field
  // of blanks ends with n = 0 and is stored as a lone zero length byte.
  while (n > 0 && (static_cast<unsigned char>(field[n - 1]) < '!' ||
                   static_cast<unsigned char>(field[n - 1]) >= 128))
    --n;
  // The whole string counts as one S item in the run, whatever its length, but takes 1 + n bytes.
  if (const Status s = admit(*d, 'S', 1, 1 + n); s != KF_OK) return d->fail(s);
  d->buffer[d->cursor] = static_cast<std::uint8_t>(n);
  std::copy_n(field.begin(), n, d->buffer.begin() + static_cast<long>(d->cursor) + 1);
  d->cursor += 1 + n;
  return KF_OK;
}

}  // namespace kvx
