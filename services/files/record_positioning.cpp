// Writing the pending record, beginning the next record, and positioning a direct file.
#include "services/files/record_positioning.h"

#include <algorithm>
#include <limits>

#include "services/files/record_file_internal.h"

namespace kvx {
namespace {

void place(RecordFile& d, std::int64_t offset) {
  d.link_offset = offset;
  d.stream.seek(offset);
  d.state = FileState::after_seek;
}

// Offset of record n of a direct file (n >= 1), or of the end after record n - 1.
std::int64_t direct_offset(const RecordFile& d, std::int64_t n) {
  return static_cast<std::int64_t>(d.header.first_offset) +
         static_cast<std::int64_t>(kDirectBlockSize) +
         (n - 1) * static_cast<std::int64_t>(d.record_length);
}

Status flush_sequential(RecordFile& d) {
  const std::size_t data_length = std::min(d.cursor, d.buffer.size());
  std::size_t body = data_length;
  if (d.typed()) {
    if (d.run_count != 0) {
      if (const Status s = fb_append_run(d, d.run_letter, d.run_count); s != KF_OK) return s;
      d.run_count = 0;
      d.run_letter = 'X';
    }
    body += d.descriptor.size() + 1;
  }
  // A record link holds 16-bit lengths, the header 32-bit offsets.
  if (body > static_cast<std::size_t>(kMaxBodyLength)) return KF_SMALL;
  if (d.link_offset + static_cast<std::int64_t>(kLinkSize + body) >
      std::numeric_limits<std::int32_t>::max())
    return KF_WRITE;
  const RecordLink link{static_cast<std::int16_t>(body), d.lookahead_link.previous};
  d.current_link = link;
  d.lookahead_link = {0, link.length};
  d.header.last_offset = static_cast<std::int32_t>(d.link_offset);

  std::vector<std::uint8_t> out(kLinkSize + body);
  store_item<std::int16_t>(&out[0], link.length, d.other_order);
  store_item<std::int16_t>(&out[2], link.previous, d.other_order);
  std::size_t at = kLinkSize;
  if (d.typed()) {
    std::copy(d.descriptor.begin(), d.descriptor.end(), out.begin() + static_cast<long>(at));
    at += d.descriptor.size();
    out[at++] = 0;
  }
  std::copy_n(d.buffer.begin(), data_length, out.begin() + static_cast<long>(at));
  const std::size_t written = d.stream.write(out.data(), out.size());
  d.link_offset += static_cast<std::int64_t>(written);
  if (written != out.size()) return KF_WRITE;
  ++d.header.record_count;
  return KF_OK;
}

// Writes the block (record number 0) or the current record of a direct file from the buffer.
Status write_direct(RecordFile& d) {
  const std::size_t size =
      d.record_number == 0 ? kDirectBlockSize : static_cast<std::size_t>(d.record_length);
  if (d.buffer.size() < size) return KF_WRITE;
  d.stream.seek(d.link_offset);
  const std::size_t written = d.stream.write(d.buffer.data(), size);
  d.link_offset += static_cast<std::int64_t>(written);
  d.state = FileState::after_write;
  if (written != size) return KF_WRITE;
  if (d.record_number == d.header.record_count + 1) {
    ++d.header.record_count;
    d.header.last_offset += d.record_length;
  }
  return KF_OK;
}

// Starts a record of a direct file from its template.
void start_from_template(RecordFile& d) {
  std::copy(d.template_record.begin(),
            d.template_record.begin() +
                static_cast<long>(std::min(d.template_record.size(), d.buffer.size())),
            d.buffer.begin());
}

void reset_runs(RecordFile& d) {
  d.cursor = 0;
  d.descriptor_cursor = 0;
  d.run_count = 0;
  d.run_letter = 'X';
}

// Checks of the writing calls; the file becomes current.
RecordFile* writable(int handle, Status& s) {
  RecordFile* d = fb_select(handle);
  if (d == nullptr) {
    s = KF_BADHANDLE;
  } else if (!d->open) {
    s = d->fail(KF_NOTOPEN);
  } else if (d->mode == kModeRead) {
    s = d->fail(KF_BADMODE);
  } else {
    s = KF_OK;
  }
  return s == KF_OK ? d : nullptr;
}

}  // namespace

Status fbflush(RecordFile& d) {
  d.pending = false;
  // The stream is always placed at the link offset, which is the running offset of the file.
  d.stream.seek(d.link_offset);
  d.state = FileState::after_seek;
  if (d.sequential()) {
    if (const Status s = flush_sequential(d); s != KF_OK) return s;
    d.state = FileState::after_write;
    return KF_OK;
  }
  return write_direct(d);
}

Status fbnext(int handle) {
  Status s;
  RecordFile* d = writable(handle, s);
  if (d == nullptr) return s;
  if (d->pending) {
    if ((s = fbflush(*d)) != KF_OK) return d->fail(s);
  }
  ++d->record_number;
  d->pending = true;
  if (d->sequential()) {
    // A new record always goes after the last one: place the file just past it.
    if (d->header.record_count <= 0) {
      place(*d, d->header.first_offset);
      d->lookahead_link = {};
      d->record_number = 1;
    } else {
      place(*d, d->header.last_offset);
      RecordLink last;
      if (!fb_read_link(*d, last) || last.length < 0) return d->fail(KF_READ);
      d->lookahead_link = {0, last.length};
      place(*d, d->header.last_offset + static_cast<std::int64_t>(kLinkSize) + last.length);
      d->record_number = d->header.record_count + 1;
    }
    d->descriptor.clear();
  } else {
    start_from_template(*d);
  }
  reset_runs(*d);
  return d->status;
}

Status fbseek(int handle, std::int32_t n) {
  Status s;
  RecordFile* d = writable(handle, s);
  if (d == nullptr) return s;
  if (d->sequential()) return d->fail(KF_BADMODE);
  if (d->pending) {
    if ((s = fbflush(*d)) != KF_OK) return d->fail(s);
  }
  start_from_template(*d);
  const std::int32_t count = d->header.record_count;
  if (n == 0) {
    d->record_number = 0;
    place(*d, d->header.first_offset);
  } else if (n < 0) {
    return d->fail(KF_EOF);
  } else if (static_cast<std::int64_t>(n) > static_cast<std::int64_t>(count) + 1) {
    if (d->record_number != count) {
      d->record_number = count;
      place(*d, direct_offset(*d, static_cast<std::int64_t>(count) + 1));
    }
    // Records skipped beyond the end are written as template records.
    while (d->header.record_count < n - 1) {
      ++d->record_number;
      if ((s = write_direct(*d)) != KF_OK) return d->fail(s);
    }
    d->record_number = n;
  } else {
    if (d->record_number != n - 1) {
      d->record_number = n - 1;
      place(*d, direct_offset(*d, n));
    }
    d->record_number = n;
  }
  d->pending = true;
  reset_runs(*d);
  return d->status;
}

}  // namespace kvx
