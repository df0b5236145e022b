// Plain fatal messages with "%" substitution, and the table overflow check.
//
// A fatal message shows on the console, as list-directed records:
//   "Fatal error in " + routine + " : "   (only when the routine name is not blank)
//   the working text                       (200 characters, blank-padded)
//   "Program terminated."
// and then the program stop ends the process (exit code 0). Neither erreur.tmp nor kvxerror.prg
// is touched, so a fatal message inside the protected span of the error protocol leaves
// erreur.tmp behind for the host.
//
// Working text: a 200-character field holding at most the first 198 characters of the message,
// blank-padded. Each "%" in it, leftmost first, is replaced by the next value in decimal without
// blanks (a value needing more than nine characters prints as nine asterisks), the field being
// padded or cut to 200 characters after each replacement. Substitution stops when the values
// run out: a "%" beyond them stays as it is, and no value is read past the ones given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kvx {

inline constexpr std::size_t kFatalTextWidth = 200;
inline constexpr std::size_t kFatalMessageMax = 198;

// The working text of a message with its values substituted.
std::string fatal_working_text(std::string_view message, std::span<const std::int32_t> values);

// Plain fatal message: the routine record, the working text of the message, the closing record,
// then the program stop. Never returns.
[[noreturn]] void fatal_message(std::string_view routine, std::string_view message,
                                std::span<const std::int32_t> values);
[[noreturn]] void fatal_message_int(std::string_view routine, std::string_view message,
                                    std::int32_t value);

// As fatal_message for a text whose values were already substituted: nothing in it is replaced.
// Callers that insert a file name into a message substitute into their fixed text first and then
// insert the name, so that a "%" of the name stays as it is.
[[noreturn]] void fatal_message_text(std::string_view routine, std::string_view text);

// When index > max: fatal_message with the routine, the message
// "Table " + table + " overflow, index=% > max=%" cut to 80 characters, and the values index and
// max. Otherwise nothing.
void check_table(std::string_view routine, std::string_view table, std::int32_t max,
                 std::int32_t index);

}  // namespace kvx
