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

}  // namespace kvx
