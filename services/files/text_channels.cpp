#include "services/files/text_channels.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "services/base/posix_layer.h"
#include "services/base/status.h"

namespace kvx {
namespace {

struct Slot {
  std::FILE* stream = nullptr;
  bool last_was_write = false;
};

// The process-wide channel table. It owns its streams: close and reset release them, and the
// ordered exit flushes every stream still open.
struct ChannelTable {
  std::array<Slot, kChannelCount> slots{};
};

ChannelTable& table() {
  // Never destroyed: the exit handlers, which run after static destruction when main
  // returns, may still use it.
  static ChannelTable& t = *new ChannelTable();
  return t;
}

Slot* slot_of(int channel) {
  if (channel < 0 || channel >= kChannelCount) return nullptr;
  Slot& s = table().slots[static_cast<std::size_t>(channel)];
  return s.stream == nullptr ? nullptr : &s;
}

// A stream open for update must be positioned between a write and a read.
void switch_direction(Slot& s, bool to_write) {
  if (s.last_was_write != to_write) std::fseek(s.stream, 0, SEEK_CUR);
  s.last_was_write = to_write;
}

std::string_view field_text(std::string_view field) {
  field = field.substr(0, std::min(field.size(), kChannelLineMax));
  std::size_t n = field.size();
  while (n > 1 && field[n - 1] == ' ') --n;
  return field.substr(0, n);
}

}  // namespace

void c2_open(int& channel, std::string_view name, int mode, int& status) {
  static constexpr const char* kModes[] = {"r+b", "rb", "w+b", "a+b"};
  channel = -1;
  const long long index = std::llabs(static_cast<long long>(mode));
  if (index >= 4) {
    status = KF_BADMODE;
    return;
  }
  auto& slots = table().slots;
  auto free_slot =
      std::find_if(slots.begin(), slots.end(), [](const Slot& s) { return s.stream == nullptr; });
  if (free_slot == slots.end()) {
    // Checked before the open, so that a full table neither creates nor truncates the file.
    status = KF_FAIL;
    return;
  }
  const std::string path(name);
  std::FILE* f = posix::open_stream(path, kModes[index]);
  struct stat st {};
  if (f != nullptr && (fstat(posix::stream_descriptor(f), &st) != 0 || S_ISDIR(st.st_mode))) {
    // A directory opens for reading here but holds no lines.
    std::fclose(f);
    f = nullptr;
  }
  if (f == nullptr) {
    status = index == 2 ? KF_NOCREATE : KF_NOTOPEN;
    return;
  }
  free_slot->stream = f;
  free_slot->last_was_write = false;
  channel = static_cast<int>(free_slot - slots.begin());
  status = KF_OK;
}

void c2_open_f(int& channel, std::string_view name_field, int mode, int& status) {
  c2_open(channel, field_text(name_field), mode, status);
}

void c2_close(int channel, int& status) {
  Slot* s = slot_of(channel);
  if (s == nullptr) {
    status = KF_NOTOPEN;
    return;
  }
  // After fclose the stream is gone whatever it answered: the slot is free either way.
  const int rc = std::fclose(s->stream);
  *s = Slot{};
  status = rc == 0 ? KF_OK : KF_NOTOPEN;
}

void c2_close_f(int channel, int& status) { c2_close(channel, status); }

void c2_write_line(int channel, std::string_view text, int& status) {
  Slot* s = slot_of(channel);
  if (s == nullptr) {
    status = KF_NOTOPEN;
    return;
  }
  switch_direction(*s, true);
  const bool ok = std::fwrite(text.data(), 1, text.size(), s->stream) == text.size() &&
                  std::fwrite("\r\n", 1, 2, s->stream) == 2;
  status = ok ? KF_OK : KF_WRITE;
}

void c2_write_line_f(int channel, std::string_view text_field, int& status) {
  c2_write_line(channel, field_text(text_field), status);
}

void c2_read_line(int channel, std::span<char> buffer, int& status) {
  Slot* s = slot_of(channel);
  if (s == nullptr) {
    status = KF_NOTOPEN;
    return;
  }
  if (buffer.empty()) {
    status = KF_SMALL;
    return;
  }
  switch_direction(*s, false);
  const std::size_t room = buffer.size() - 1;
  std::size_t stored = 0;
  bool failed = false;
  bool line_feed = false;
  while (!line_feed && stored < room) {
    const int c = std::getc(s->stream);
    if (c == EOF) {
      failed = true;
      break;
    }
    buffer[stored++] = static_cast<char>(c);
    line_feed = c == '\n';
  }
  if (stored == 0 && failed) {
    buffer[0] = '\0';
    status = KF_EOF;
    return;
  }
  std::size_t end = stored;
  if (line_feed) --end;
  while (end > 0 && buffer[end - 1] == '\r') --end;
  buffer[end] = '\0';
  if (line_feed) {
    status = KF_OK;
  } else if (failed) {
    status = KF_READ;  // last line without its line end
  } else {
    status = KF_TOOLONG;  // the rest of the line stays for the next call
  }
}

void c2_read_line_f(int channel, std::span<char> field, int& status) {
  char line[kChannelReadBuffer];
  c2_read_line(channel, line, status);
  if (status == KF_NOTOPEN) return;
  const std::size_t n = std::min(std::strlen(line), field.size());
  std::memcpy(field.data(), line, n);
  std::fill(field.begin() + static_cast<std::ptrdiff_t>(n), field.end(), ' ');
}

void reset_channels_for_tests() {
  for (Slot& s : table().slots) {
    if (s.stream != nullptr) std::fclose(s.stream);
    s = Slot{};
  }
}

}  // namespace kvx
