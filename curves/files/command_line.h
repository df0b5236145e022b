// Command-line access for the computation code.
//
// The command line is the program name (argument 0) followed by arguments 1 to arg_count(), as
// the kernel received them (read once from /proc/self/cmdline).
#pragma once

#include <span>

namespace kvx {

// The number of arguments after the program name.
int arg_count();

// Argument n copied into the blank-padded text field (cut to its length, the rest blank-filled).
// n is taken as a 16-bit number; for n outside 0..arg_count() the text is left unchanged.
void get_arg(int n, std::span<char> text);

}  // namespace kvx
