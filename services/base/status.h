// Status codes shared by the whole services library.
//
// 0 is success and every failure is negative; positive values are used only by the lock files
// for their own outcomes. One meaning per code across the library.
#pragma once

namespace kvx {

using Status = int;

inline constexpr Status KF_OK = 0;
inline constexpr Status KF_FAIL = -1;          // generic failure of a plain entry point
inline constexpr Status KF_NOTFOUND = -2;      // item not found / other lock error
inline constexpr Status KF_BADHANDLE = -11;    // bad handle
inline constexpr Status KF_NOTOPEN = -12;      // not open
inline constexpr Status KF_BADMODE = -13;      // wrong mode, kind or index
inline constexpr Status KF_ALREADYOPEN = -14;  // already open
inline constexpr Status KF_NOFILE = -21;       // file missing, cannot be opened or deleted
inline constexpr Status KF_NOCREATE = -22;     // cannot create
inline constexpr Status KF_EOF = -23;          // end of file or record not found
inline constexpr Status KF_READ = -25;         // read error
inline constexpr Status KF_WRITE = -26;        // write error
inline constexpr Status KF_MAGIC = -27;        // bad magic
inline constexpr Status KF_SYNTAX = -31;       // syntax or layout error
inline constexpr Status KF_SMALL = -32;        // buffer too small
inline constexpr Status KF_MISMATCH = -33;     // type or key mismatch
inline constexpr Status KF_PASTEND = -34;      // past the end of the record
inline constexpr Status KF_NOMEM = -41;        // no more memory
inline constexpr Status KF_TOOLONG = -42;      // text too long
inline constexpr Status KF_UNDEFINED = -43;    // undefined variable or search path
inline constexpr Status KF_UNRESOLVED = -44;   // unresolved search path

// Console switches, both off at start. Each setter stores (flag != 0) and returns the previous
// value (0 or 1).
int set_quiet(int flag);
int set_verbose(int flag);

// The three output hooks. Each takes one complete line without its final newline.
using OutputHook = void (*)(const char* text);

struct OutputHooks {
  OutputHook message;
  OutputHook fatal;  // must not return
  OutputHook trace;
};

// Message: verbose on -> standard output; else quiet off -> standard error; else nothing.
void write_message_default(const char* text);
// Fatal: standard output when verbose, else standard error (quiet does not silence it); then
// the ordered exit with exit code -1.
[[noreturn]] void write_fatal_default(const char* text);
// Trace: standard output when verbose, nothing otherwise.
void write_trace_default(const char* text);

// Replaces the hook table (for tests and embedders) and returns the previous one.
OutputHooks set_output_hooks(const OutputHooks& hooks);

// What the rest of the library calls: the current hook of each kind. kvx_fatal never returns,
// even if a replaced fatal hook does.
void kvx_message(const char* text);
[[noreturn]] void kvx_fatal(const char* text);
void kvx_trace(const char* text);

}  // namespace kvx
