/*
 * Builds the text of a fatal message, prints it on the console and stops the program. Integer
 * values replace the percent signs of a message, and the result is held at a fixed width. The
 * table check and the single-value form only prepare a message and its values; both pass through
 * fatal_message to the one routine that prints and stops.
 */
#include "progsvc/protocol/fatal_messages.h"

#include <algorithm>
#include <array>

#include "progsvc/numio/text_records.h"

namespace kvx {
namespace {

// Widest decimal form of a value; a longer one prints as this many asterisks.
constexpr std::size_t kValueWidth = 9;
// Width of the message of check_table.
constexpr std::size_t kTableMessageWidth = 80;

// The sign counts: -12345678 has nine characters and prints, -123456789 has ten and becomes nine
// asterisks.
std::string value_text(std::int32_t value) {
  std::string digits = std::to_string(value);
  if (digits.size() > kValueWidth) return std::string(kValueWidth, '*');
  return digits;
}

// Pads or cuts a text to the working-text width.
std::string to_width(std::string text) {
  text.resize(kFatalTextWidth, ' ');
  return text;
}

// An empty text counts as blank too.
bool is_blank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' '; });
}

}  // namespace

// Each value replaces the first percent sign left. Surplus values are dropped and surplus signs
// stay in the text.
std::string fatal_working_text(std::string_view message, std::span<const std::int32_t> values) {
  std::string text = to_width(std::string(message.substr(0, kFatalMessageMax)));
  for (std::int32_t value : values) {
    std::size_t at = text.find('%');
    if (at == std::string::npos) break;
    // Inserted text never contains a percent sign, so the next search moves on. A longer value
    // pushes the tail right, and what passes the width is lost.
    text = to_width(text.substr(0, at) + value_text(value) + text.substr(at + 1));
  }
  return text;
}

void fatal_message_text(std::string_view routine, std::string_view text) {
  if (!is_blank(routine)) {
    std::string line = "Fatal error in ";
    line.append(routine);
    line += " : ";
    numio::console_list({line});
  }
  numio::console_list({to_width(std::string(text.substr(0, kFatalTextWidth)))});
  numio::console_list({"Program terminated."});
  numio::program_stop();
}

void fatal_message(std::string_view routine, std::string_view message,
                   std::span<const std::int32_t> values) {
  fatal_message_text(routine, fatal_working_text(message, values));
}

void fatal_message_int(std::string_view routine, std::string_view message, std::int32_t value) {
  const std::array<std::int32_t, 1> values{value};
  fatal_message(routine, message, values);
}

// An index equal to max passes. Index 101 with max 100 gives "index=101 > max=100".
void check_table(std::string_view routine, std::string_view table, std::int32_t max,
                 std::int32_t index) {
  if (index <= max) return;
  std::string message = "Table ";
  message.append(table);
  message += " overflow, index=% > max=%";
  // The min keeps resize from lengthening a short message with null characters.
  message.resize(std::min(message.size(), kTableMessageWidth));
  const std::array<std::int32_t, 2> values{index, max};
  fatal_message(routine, message, values);
}

}  // namespace kvx
