// Open of a sequential record file.
#include <new>

#include "services/files/record_file.h"
#include "services/files/record_file_internal.h"

namespace kvx {
namespace {

// A failure after the stream was opened: the stream is closed again and the descriptor left
// closed.
Status abandon(RecordFile& d, Status s) {
  d.stream.close();
  d.buffer = {};
  return d.fail(s);
}

// The record buffer of a newly opened file.
bool allocate_buffer(RecordFile& d) {
  try {
    d.buffer.assign(kRecordBufferStart, 0);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void reset_record_state(RecordFile& d) {
  d.descriptor.clear();
  d.descriptor_cursor = 0;
  d.run_letter = 'X';
  d.run_count = 0;
  d.record_length = 0;
  d.template_record = {};
  d.current_link = {};
  d.lookahead_link = {};
}

Status open_read(RecordFile& d) {
  if (!d.stream.open(d.name, RecordStream::How::read)) return d.fail(KF_NOFILE);
  if (const Status s = fbreadhead(d); s != KF_OK) return abandon(d, s);
  if (d.header.kind == kKindDirect) return abandon(d, KF_BADMODE);
  reset_record_state(d);
  d.link_offset = d.header.first_offset;
  d.record_number = 0;
  if (!allocate_buffer(d)) return abandon(d, KF_NOMEM);
  d.cursor = 0;
  // A file that holds no record cannot be opened for reading.
  d.stream.seek(d.link_offset);
  if (!fb_read_link(d, d.lookahead_link)) return abandon(d, KF_READ);
  d.stream.seek(d.link_offset);
  d.current_link = {d.lookahead_link.previous, 0};
  d.state = FileState::after_read;
  return KF_OK;
}

Status open_create(RecordFile& d) {
  if (!d.stream.open(d.name, RecordStream::How::create)) return d.fail(KF_NOFILE);
  reset_record_state(d);
  if (fbnewhead(d) != KF_OK) return abandon(d, KF_WRITE);
  d.link_offset = kRecordHeaderSize;
  d.record_number = 0;
  if (!allocate_buffer(d)) return abandon(d, KF_NOMEM);
  // No item can be written before the first next-record call.
  d.cursor = d.buffer.size();
  d.state = FileState::after_write;
  return KF_OK;
}

Status open_update(RecordFile& d) {
  if (!d.stream.open(d.name, RecordStream::How::update)) return d.fail(KF_NOFILE);
  if (const Status s = fbreadhead(d); s != KF_OK) return abandon(d, s);
  if (d.header.kind == kKindDirect) return abandon(d, KF_BADMODE);
  reset_record_state(d);
  d.link_offset = d.header.last_offset;
  d.stream.seek(d.link_offset);
  d.record_number = d.header.record_count;
  if (!allocate_buffer(d)) return abandon(d, KF_NOMEM);
  d.cursor = d.buffer.size();
  if (d.header.record_count > 0) {
    if (!fb_read_link(d, d.current_link)) return abandon(d, KF_READ);
    // A negative length would place the next record over the ones before it.
    if (d.current_link.length < 0) return abandon(d, KF_READ);
    d.lookahead_link = {0, d.current_link.length};
    d.link_offset += d.current_link.length + static_cast<std::int64_t>(kLinkSize);
    d.stream.seek(d.link_offset);
  }
  d.state = FileState::after_read;
  return KF_OK;
}

}  // namespace

Status fbopens(int& handle, std::string_view name, int mode) {
  const std::string_view trimmed = fb_trim_name(name);
  if (trimmed.size() > kRecordNameMax) return KF_BADMODE;
  if (handle == 0) handle = fbfree();
  if (handle < 1) return KF_BADHANDLE;
  RecordFile* d = fb_select(handle);
  if (d == nullptr) return KF_BADHANDLE;
  if (d->open) return d->fail(KF_ALREADYOPEN);
  d->name.assign(trimmed);
  d->mode = mode & 0xFF;
  Status s;
  switch (d->mode) {
    case kModeRead:
      s = open_read(*d);
      break;
    case kModeCreate:
      s = open_create(*d);
      break;
    case kModeUpdate:
      s = open_update(*d);
      break;
    default:
      s = d->fail(KF_BADMODE);
      break;
  }
  if (s != KF_OK) return s;
  d->status = KF_OK;
  d->pending = false;
  d->open = true;
  return KF_OK;
}

}  // namespace kvx
