// Console and file services of the scan programs: the console questions with a default answer,
// opening a file or stopping, the one way out of a process, whole-line reading, and the lines of
// the text point-record file. Numbers are read by services/base/number_scan.h and their
// fixed-point fields written by services/base/decimal_text.h.
//
// Console: standard output is made unbuffered at start; prompts end without a line end so the
// reply is typed on the prompt's line. Every failure is reported as a bell, "*** " and a text,
// and the program then ends with exit code -1 (seen as 255).
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace scan {

// ---- files and the way out ----------------------------------------------------------------

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f != nullptr) std::fclose(f);
  }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Makes standard output unbuffered and ignores SIGPIPE (a closed console pipe then shows as a
// failed write instead of killing the process).
void startConsole();

// Ends the program with `code`: flushes standard output, then standard error, then exits.
[[noreturn]] void exitProgram(int code);

// What runs in place of the exit once the streams are flushed: none by default. An embedder that
// must get control back from a stop (a fuzz target running a reader in-process) installs one
// that throws; a hook that returns is followed by the exit all the same. Returns the previous
// hook; nullptr removes it.
using ExitHook = void (*)(int code);
ExitHook setExitHook(ExitHook hook);

// Writes `message` to `stream` and ends the program with exit code -1.
[[noreturn]] void failWith(std::FILE* stream, std::string_view message);

// Prints "\a*** ERROR : cannot write file <name>\n" on the console and ends the program with -1.
[[noreturn]] void failWrite(std::string_view name);

// Opens `name` with a standard mode ("r", "w", "rb", "wb"). When it cannot be opened, prints
// "\a*** ERROR : cannot open file <name>\n" on the console and ends the program with -1.
FilePtr openOrExit(const std::string& name, const char* mode);

// True when `name` exists and is not a regular file (a directory, a FIFO, a device): an input
// that would wait for ever, read without end or hold no lines.
bool isIrregularFile(const std::string& name);

// Ends the program with "\a*** ERROR : <name> is not a regular file\n" on the console, exit -1.
[[noreturn]] void failIrregular(const std::string& name);

// openOrExit for an input: a name that exists but is not a regular file is refused before it is
// opened (failIrregular), so that a FIFO is never waited on.
FilePtr openInputOrExit(const std::string& name, const char* mode);

// Writes every byte of `text`; false when the stream refused any of it.
bool writeAll(std::FILE* f, std::string_view text);

// Reads one whole line, however long, into `line` without its line end (LF or CR LF). False at
// the end of the input when nothing was read. `hadLineEnd`, when given, tells whether the line
// was ended by LF (false for a last line cut by the end of the file).
bool readLine(std::FILE* f, std::string& line, bool* hadLineEnd = nullptr);

// ---- the console dialogue -----------------------------------------------------------------

// The streams the prompts use: standard input and output unless a test points them elsewhere.
void setConsoleStreams(std::FILE* in, std::FILE* out);
void resetConsoleStreams();
std::FILE* consoleOut();

// Each asks: discards type-ahead pending at a terminal, prints "*** <label> [<default>] : ",
// reads one line. An empty line or the end of the input returns the default. askString returns
// the line as typed. The others parse it as scanf's "%f", "%d" or "%c" would (leading blanks
// skipped for numbers, trailing text ignored); a reply that does not parse prints the prompt
// again and reads a new line. The default of askFloat is shown with 3 decimals.
float askFloat(std::string_view label, float defaultValue);
int askInt(std::string_view label, int defaultValue);
char askChar(std::string_view label, char defaultValue);
std::string askString(std::string_view label, std::string_view defaultValue);

// ---- numbers as text ----------------------------------------------------------------------

// `value` right-aligned in `width` columns, as "%<width>d".
std::string formatInt(long long value, int width);

// ---- text point-record files --------------------------------------------------------------
//
// Lines end with CR LF:
//   header        "%10.f%10d%10d%6d"        the four values 0.0, 0, 0, 0 as written by dorna
//   point record  "%10.3f%10.3f%10.3f%6d"   x, y, z in millimetres and an integer code
//   separator     a point record of 99999.0, 99999.0, 99999.0 and the code 9999; it stands
//                 before every run of points (readers know it by the code alone)

inline constexpr int kSeparatorCode = 9999;
inline constexpr double kSeparatorCoordinate = 99999.0;

std::string pointRecordHeader();
std::string pointRecordLine(double x, double y, double z, int code);
std::string separatorLine();

}  // namespace scan
