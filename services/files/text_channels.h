// Text channels: numbered text files read and written line by line.
//
// A channel is a slot 0 to 99 of one process-wide table. Lines are written with CR LF; reading
// accepts LF and CR LF (every CR before the LF is dropped). The by-reference forms (_f) take
// blank-padded text fields: a field's first 1024 characters at most, trailing blanks removed,
// its first character always kept.
//
// Modes by index (the sign is ignored): 0 "r+b" read and write an existing file, 1 "rb" read,
// 2 "w+b" create or truncate, 3 "a+b" append.
//
// Statuses: 0; -1 every slot busy (nothing is opened); -12 cannot open (modes 0, 1, 3), a
// channel number outside 0..99 or an empty slot (nothing is touched), a failed close (the slot
// is freed all the same); -13 mode index 4 or more; -22 cannot create (mode 2); -23 end of file;
// -25 read error or last line without line end; -26 short write; -42 line longer than the
// buffer (the rest of the line is left for the next read); -32 a buffer of no bytes.
#pragma once

#include <span>
#include <string_view>

namespace kvx {

inline constexpr int kChannelCount = 100;
// Longest text of a by-reference write (and of a name).
inline constexpr std::size_t kChannelLineMax = 1024;
// Buffer of a by-reference read: lines of up to 1023 characters per call.
inline constexpr std::size_t kChannelReadBuffer = 1024;

// Opens `name` in mode `mode`; channel gets the slot number, or -1 on any failure.
void c2_open(int& channel, std::string_view name, int mode, int& status);
void c2_open_f(int& channel, std::string_view name_field, int mode, int& status);

void c2_close(int channel, int& status);
void c2_close_f(int channel, int& status);

// Writes the text and CR LF.
void c2_write_line(int channel, std::string_view text, int& status);
void c2_write_line_f(int channel, std::string_view text_field, int& status);

// Reads the next line into `buffer` as a NUL-terminated text of at most buffer.size() - 1
// bytes, line end removed.
void c2_read_line(int channel, std::span<char> buffer, int& status);
// Reads the next line (through a 1024-byte buffer) into the field, cut to its length,
// blank-padded.
void c2_read_line_f(int channel, std::span<char> field, int& status);

// Closes every channel and empties the table, for tests.
void reset_channels_for_tests();

}  // namespace kvx
