// Direct record files: layouts, the open with its three modes, the header of a new file, the
// template record and the record reads.
#include "services/files/record_direct.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>
#include <new>

#include "services/files/record_file.h"
#include "services/files/record_file_internal.h"
#include "services/files/record_items.h"
#include "services/names/name_expansion.h"
#include "services/names/name_resolver.h"

namespace kvx {
namespace {

inline constexpr std::string_view kDirectLetters = "LCWIRD";
inline constexpr std::size_t kMaxCountDigits = 3;
// Bytes after the header read to check a typed file's descriptor.
inline constexpr std::size_t kDescriptorProbe = 64;
// The field into which kfbopend expands a name, and the length it hands on.
inline constexpr std::size_t kExpandField = 384;
inline constexpr std::size_t kExpandedLength = 383;

bool layout_separator(char c) {
  const auto u = static_cast<unsigned char>(c);
  return c == ' ' || c == ',' || u >= 128;
}

// Layout characters that trail: at most 32 or at least 128.
std::string_view trim_layout(std::string_view layout) {
  std::size_t n = layout.size();
  while (n > 0 && (static_cast<unsigned char>(layout[n - 1]) <= 32 ||
                   static_cast<unsigned char>(layout[n - 1]) >= 128))
    --n;
  return layout.substr(0, n);
}

Status abandon(RecordFile& d, Status s) {
  d.stream.close();
  d.buffer = {};
  d.template_record = {};
  return d.fail(s);
}

// Header, kind and descriptor checks of an existing file at the start of its stream.
Status check_existing(RecordFile& d, const std::string& descriptor) {
  if (const Status s = fbdreadhead(d); s != KF_OK) return s;
  if (d.header.kind != kKindDirect) return KF_BADMODE;
  if (d.typed()) {
    std::array<char, kDescriptorProbe> probe{};
    if (d.stream.read(probe.data(), probe.size()) != probe.size()) return KF_READ;
    if (!std::equal(descriptor.begin(), descriptor.end(), probe.begin())) return KF_MISMATCH;
  }
  return KF_OK;
}

std::int64_t records_start(const RecordFile& d) {
  return static_cast<std::int64_t>(d.header.first_offset) +
         static_cast<std::int64_t>(kDirectBlockSize);
}

Status open_read(RecordFile& d, const std::string& descriptor) {
  if (!d.stream.open(d.name, RecordStream::How::read)) return d.fail(KF_NOFILE);
  if (const Status s = check_existing(d, descriptor); s != KF_OK) return abandon(d, s);
  d.link_offset = records_start(d);
  d.stream.seek(d.link_offset);
  d.record_number = 0;
  d.state = FileState::after_seek;
  return KF_OK;
}

Status open_update(RecordFile& d, const std::string& descriptor, bool delete_failed) {
  if (d.stream.open(d.name, RecordStream::How::update)) {
    if (const Status s = check_existing(d, descriptor); s != KF_OK) return abandon(d, s);
    if (delete_failed) {
      // The delete failed: the file is written from its first record again.
      d.link_offset = records_start(d);
      d.record_number = 0;
    } else {
      d.link_offset = records_start(d) + static_cast<std::int64_t>(d.header.record_count) *
                                             static_cast<std::int64_t>(d.record_length);
      d.record_number = d.header.record_count;
    }
    d.stream.seek(d.link_offset);
    d.state = FileState::after_seek;
    return KF_OK;
  }
  if (!d.stream.open(d.name, RecordStream::How::create)) return d.fail(KF_NOFILE);
  d.descriptor = descriptor;
  if (fbdnewhead(d) != KF_OK) return abandon(d, KF_WRITE);
  d.link_offset = records_start(d);
  d.record_number = 0;
  d.state = FileState::after_write;
  return KF_OK;
}

// Writes count undefined values of a letter with the item writers.
Status put_undefined(char letter, std::int32_t count) {
  for (std::int32_t i = 0; i < count; ++i) {
    Status s = KF_OK;
    switch (letter) {
      case 'L':
        s = fbputl(1);
        break;
      case 'C':
        s = fbputc('*');
        break;
      case 'W':
        s = fbputw(std::numeric_limits<std::int16_t>::max());
        break;
      case 'I':
        s = fbputi(std::numeric_limits<std::int32_t>::max());
        break;
      case 'R':
        s = fbputr(std::numeric_limits<float>::max());
        break;
      default:
        s = fbputd(std::numeric_limits<double>::max());
        break;
    }
    if (s != KF_OK) return s;
  }
  return KF_OK;
}

// Record buffer and template record of a file just opened.
Status prepare_records(RecordFile& d) {
  try {
    d.buffer.assign(
        std::max<std::size_t>(static_cast<std::size_t>(d.record_length), kRecordBufferStart), 0);
    d.template_record.assign(static_cast<std::size_t>(d.record_length), 0);
  } catch (const std::bad_alloc&) {
    return KF_NOMEM;
  }
  d.cursor = 0;
  d.descriptor_cursor = 0;
  d.run_letter = 'X';
  d.run_count = 0;
  d.status = KF_OK;
  d.pending = false;
  d.open = true;  // the writers act on open files; a failure below closes it again
  for (std::size_t at = 0; at + kRunLength <= d.descriptor.size(); at += kRunLength) {
    const std::int32_t count = (d.descriptor[at] - '0') * 100 + (d.descriptor[at + 1] - '0') * 10 +
                               (d.descriptor[at + 2] - '0');
    if (const Status s = put_undefined(d.descriptor[at + 3], count); s != KF_OK) {
      d.open = false;
      return s;
    }
  }
  std::copy_n(d.buffer.begin(), d.template_record.size(), d.template_record.begin());
  d.cursor = 0;
  d.descriptor_cursor = 0;
  d.run_letter = 'X';
  d.run_count = 0;
  return KF_OK;
}

// Reads the record at the link offset: the block for record number -1, else one record.
Status read_at_link(RecordFile& d) {
  if (d.pending) {
    if (const Status s = fbflush(d); s != KF_OK) return d.fail(s);
  }
  d.stream.seek(d.link_offset);
  d.state = FileState::after_seek;
  if (d.sequential()) {
    RecordLink link;
    if (!fb_read_link(d, link) || link.length < 0) return d.fail(KF_READ);
    const auto length = static_cast<std::size_t>(link.length);
    if (d.buffer.size() < length) {
      try {
        d.buffer.resize(length);
      } catch (const std::bad_alloc&) {
        return d.fail(KF_NOMEM);
      }
    }
    if (d.stream.read(d.buffer.data(), length) != length) return d.fail(KF_READ);
    d.lookahead_link = {0, link.length};
    d.link_offset += static_cast<std::int64_t>(kLinkSize + length);
    d.record_length = link.length;
    d.cursor = 0;
    if (d.typed()) {
      if (fb_take_descriptor(d, length) != KF_OK) return d.fail(KF_READ);
    } else {
      d.descriptor.clear();
    }
  } else {
    const std::size_t size =
        d.record_number == -1 ? kDirectBlockSize : static_cast<std::size_t>(d.record_length);
    const std::size_t got = d.stream.read(d.buffer.data(), std::min(size, d.buffer.size()));
    d.link_offset += static_cast<std::int64_t>(got);
    if (got != size) return d.fail(KF_READ);
    d.cursor = 0;
  }
  d.descriptor_cursor = 0;
  d.state = FileState::after_read;
  d.run_letter = 'X';
  d.run_count = 0;
  ++d.record_number;
  return d.status;
}

// The open file of a handle, made current.
RecordFile* open_file(int handle, Status& s) {
  RecordFile* d = fb_select(handle);
  if (d == nullptr) {
    s = KF_BADHANDLE;
    return nullptr;
  }
  if (!d->open) {
    s = d->fail(KF_NOTOPEN);
    return nullptr;
  }
  s = KF_OK;
  return d;
}

}  // namespace

Status direct_layout(std::string_view layout, std::string& descriptor, std::int32_t& length) {
  struct Run {
    char letter;
    std::int32_t count;
  };
  std::vector<Run> runs;
  std::int64_t total = 0;
  std::size_t i = 0;
  while (i < layout.size()) {
    if (layout_separator(layout[i])) {
      ++i;
      continue;
    }
    std::size_t digits = 0;
    std::int32_t count = 0;
    while (i < layout.size() && layout[i] >= '0' && layout[i] <= '9') {
      if (++digits > kMaxCountDigits) return KF_SYNTAX;
      count = count * 10 + (layout[i] - '0');
      ++i;
    }
    if (digits == 0) count = 1;
    if (i == layout.size() || kDirectLetters.find(layout[i]) == std::string_view::npos ||
        count == 0)
      return KF_SYNTAX;
    const char letter = layout[i++];
    if (!runs.empty() && runs.back().letter == letter)
      runs.back().count += count;
    else
      runs.push_back({letter, count});
    total += static_cast<std::int64_t>(count) * static_cast<std::int64_t>(item_size(letter));
  }
  std::string text;
  for (const Run& r : runs) {
    for (std::int32_t left = r.count; left > 0; left -= kMaxRunCount) {
      if (text.size() >= kMaxRuns * kRunLength) return KF_SYNTAX;
      char run[8];
      std::snprintf(run, sizeof run, "%03d%c ", static_cast<int>(std::min(left, kMaxRunCount)),
                    r.letter);
      text += run;
    }
  }
  descriptor = text;
  length = static_cast<std::int32_t>(total);
  return KF_OK;
}

Status fbdreadhead(RecordFile& d) { return fbreadhead(d); }

Status fbdnewhead(RecordFile& d) {
  d.other_order = false;
  d.header = RecordHeader{};
  d.header.kind = kKindDirect;
  d.header.typed = 1;
  const std::size_t d_length = d.descriptor.size();
  d.header.first_offset = static_cast<std::int32_t>(kRecordHeaderSize + d_length + 1);
  d.header.last_offset = d.header.first_offset + static_cast<std::int32_t>(kDirectBlockSize);
  std::vector<std::uint8_t> bytes;
  const auto head = encode_header(d.header, false);
  bytes.insert(bytes.end(), head.begin(), head.end());
  bytes.insert(bytes.end(), d.descriptor.begin(), d.descriptor.end());
  bytes.push_back(0);
  bytes.insert(bytes.end(), kDirectBlockSize, 0);
  return d.stream.write(bytes.data(), bytes.size()) == bytes.size() ? KF_OK : KF_WRITE;
}

Status fbopend(int& handle, std::string_view name, int mode, std::string_view layout) {
  const std::string_view trimmed = fb_trim_name(name);
  if (trimmed.size() > kRecordNameMax) return KF_BADMODE;
  std::string descriptor;
  std::int32_t length = 0;
  if (direct_layout(trim_layout(layout), descriptor, length) != KF_OK) return KF_SYNTAX;
  if (handle == 0) handle = fbfree();
  if (handle < 1) return KF_BADHANDLE;
  RecordFile* d = fb_select(handle);
  if (d == nullptr) return KF_BADHANDLE;
  if (d->open) return d->fail(KF_ALREADYOPEN);
  d->name.assign(trimmed);
  d->mode = mode & 0xFF;
  d->record_length = length;
  d->descriptor = descriptor;
  d->template_record = {};
  d->current_link = {};
  d->lookahead_link = {};
  Status s;
  switch (d->mode) {
    case kModeRead:
      s = open_read(*d, descriptor);
      break;
    case kModeCreate: {
      const bool deleted = std::remove(d->name.c_str()) == 0;
      s = open_update(*d, descriptor, !deleted);
      break;
    }
    case kModeUpdate:
      s = open_update(*d, descriptor, false);
      break;
    default:
      s = d->fail(KF_BADMODE);
      break;
  }
  if (s != KF_OK) return s;
  // The layout's descriptor describes the records, whatever the file stores after it.
  d->descriptor = descriptor;
  if (const Status p = prepare_records(*d); p != KF_OK) return abandon(*d, p);
  return KF_OK;
}

void fbopend_f(int& handle, std::string_view name, int mode, std::string_view layout,
               Status& status) {
  const Status s = fbopend(handle, name, mode, layout);
  if (s != KF_OK) status = s;
}

void kfbopend(int& handle, std::string_view name, int mode, std::string_view layout,
              Status& status) {
  std::array<char, kExpandField> field{};
  normalise_name_f(name, field, status);
  std::string expanded(field.data(), field.size());
  expanded.resize(fb_trim_name(expanded).size());
  if (expanded.find(',') != std::string::npos) {
    Status resolved = KF_OK;
    resolve_name_f(expanded, field, resolved);
    expanded.assign(field.data(), field.size());
    expanded.resize(fb_trim_name(expanded).size());
    if (resolved == KF_UNDEFINED && expanded.find(',') == std::string::npos) {
      status = KF_OK;
    } else if (resolved != KF_OK) {
      status = resolved;
      return;
    } else {
      status = KF_OK;
    }
  }
  expanded.resize(kExpandedLength, ' ');
  fbopend_f(handle, expanded, mode, layout, status);
}

Status fbreadnext(int handle) {
  Status s;
  RecordFile* d = open_file(handle, s);
  if (d == nullptr) return s;
  if (d->record_number >= d->header.record_count) return d->fail(KF_EOF);
  return read_at_link(*d);
}

Status fbreadrec(int handle, std::int32_t n) {
  Status s;
  RecordFile* d = open_file(handle, s);
  if (d == nullptr) return s;
  if (d->sequential()) return d->fail(KF_BADMODE);
  if (d->pending) {
    if ((s = fbflush(*d)) != KF_OK) return d->fail(s);
  }
  if (n >= 1 && n <= d->header.record_count) {
    if (n != d->record_number + 1) {
      d->record_number = n - 1;
      d->link_offset = records_start(*d) + static_cast<std::int64_t>(n - 1) *
                                               static_cast<std::int64_t>(d->record_length);
      d->stream.seek(d->link_offset);
      d->state = FileState::after_seek;
    }
    return read_at_link(*d);
  }
  if (n == 0) {
    d->record_number = -1;
    d->link_offset = d->header.first_offset;
    d->stream.seek(d->link_offset);
    return read_at_link(*d);
  }
  return d->fail(KF_EOF);
}

}  // namespace kvx
