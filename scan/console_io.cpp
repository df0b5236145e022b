/*
 * Runs a line-based question dialogue, ends the program on fatal errors and formats fixed-width
 * text records. Each question takes its streams from the shared g_console, prints a prompt with
 * the default in brackets and reads one line; an empty reply or end of input yields the default.
 * The fatal paths go through failWith to exitProgram, which calls the installed hook before
 * exiting. startConsole has to run before anything is written to stdout, because setvbuf is only
 * valid on a stream not yet used.
 */
#include "scan/console_io.h"

#include <stdio_ext.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "services/base/decimal_text.h"
#include "services/base/number_scan.h"
#include "services/base/posix_layer.h"

namespace scan {

namespace {

struct ConsoleStreams {
  std::FILE* in = nullptr;   // nullptr: standard input
  std::FILE* out = nullptr;  // nullptr: standard output
};

// Borrowed streams: resetting or replacing them closes nothing, so whoever opened them must close
// them.
ConsoleStreams g_console;
ExitHook g_exitHook = nullptr;

std::FILE* consoleIn() { return g_console.in != nullptr ? g_console.in : stdin; }

// Discards what the user typed ahead at a terminal, so that a stray key press does not answer
// the next question. Input from a pipe or a file is the dialogue itself and is kept.
void discardTypeAhead(std::FILE* in) {
  const int fd = fileno(in);
  if (fd < 0 || isatty(fd) == 0) return;
  // Typed input can wait in two places: __fpurge drops what stdio has already buffered, tcflush
  // what the terminal driver still holds.
  __fpurge(in);
  tcflush(fd, TCIFLUSH);
}

void printPrompt(std::string_view label, std::string_view shownDefault) {
  std::FILE* out = consoleOut();
  std::string prompt = "*** ";
  prompt.append(label);
  prompt += " [";
  prompt.append(shownDefault);
  prompt += "] : ";
  writeAll(out, prompt);
  // The prompt has no line end, so a buffered stream could hold it back while the program waits
  // for the reply.
  std::fflush(out);
}

// The shared dialogue of the three parsed questions: asks until `parse` accepts a reply, or the
// reply is empty or the input ends (the default).
template <class T, class Parse>
T askParsed(std::string_view label, std::string_view shownDefault, T defaultValue, Parse parse) {
  std::FILE* in = consoleIn();
  // Done once, before the first prompt, so what is typed after a rejected reply still counts as
  // the next answer.
  discardTypeAhead(in);
  std::string reply;
  for (;;) {
    printPrompt(label, shownDefault);
    if (!readLine(in, reply) || reply.empty()) return defaultValue;
    T value{};
    if (parse(reply, value)) return value;
  }
}

std::string padLeft(std::string s, int width) {
  // Text already as wide as the field is returned whole, never cut: 1234567 in width 6 takes 7
  // characters and shifts the columns after it.
  if (static_cast<int>(s.size()) < width)
    s.insert(0, static_cast<std::size_t>(width) - s.size(), ' ');
  return s;
}

}  // namespace

void startConsole() {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  // With SIGPIPE ignored, writing to a closed pipe fails with an error that writeAll can report
  // instead of killing the process.
  std::signal(SIGPIPE, SIG_IGN);
}

ExitHook setExitHook(ExitHook hook) {
  const ExitHook previous = g_exitHook;
  g_exitHook = hook;
  return previous;
}

void exitProgram(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  // The hook runs after the flushes; if it returns, std::exit still follows.
  if (g_exitHook != nullptr) g_exitHook(code);
  std::exit(code);
}

void failWith(std::FILE* stream, std::string_view message) {
  std::fflush(stdout);
  writeAll(stream, message);
  exitProgram(-1);
}

void failWrite(std::string_view name) {
  failWith(stdout, "\a*** ERROR : cannot write file " + std::string(name) + "\n");
}

FilePtr openOrExit(const std::string& name, const char* mode) {
  FilePtr f(kvx::posix::open_stream(name, mode));
  if (!f) failWith(consoleOut(), "\a*** ERROR : cannot open file " + name + "\n");
  return f;
}

bool isIrregularFile(const std::string& name) {
  struct stat st {};
  // A failed stat counts as not irregular, so a missing file goes on to openOrExit and gets its
  // "cannot open" message. stat follows symbolic links, so a link is judged by its target.
  return ::stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

void failIrregular(const std::string& name) {
  failWith(consoleOut(), "\a*** ERROR : " + name + " is not a regular file\n");
}

FilePtr openInputOrExit(const std::string& name, const char* mode) {
  if (isIrregularFile(name)) failIrregular(name);
  return openOrExit(name, mode);
}

bool writeAll(std::FILE* f, std::string_view text) {
  // With nothing to write, the result is the stream's error state, so an earlier failure still
  // shows.
  if (text.empty()) return std::ferror(f) == 0;
  return std::fwrite(text.data(), 1, text.size(), f) == text.size();
}

bool readLine(std::FILE* f, std::string& line, bool* hadLineEnd) {
  line.clear();
  if (hadLineEnd != nullptr) *hadLineEnd = false;
  int c = 0;
  bool any = false;
  while ((c = std::getc(f)) != EOF) {
    any = true;
    if (c == '\n') {
      if (hadLineEnd != nullptr) *hadLineEnd = true;
      break;
    }
    line.push_back(static_cast<char>(c));
  }
  // Only a carriage return right before the newline is dropped: "ab\r\n" gives "ab", but "ab\r" at
  // end of input keeps it. A blank line returns true with an empty string, unlike end of input,
  // which returns false.
  if (!line.empty() && line.back() == '\r' && c == '\n') line.pop_back();
  return any;
}

void setConsoleStreams(std::FILE* in, std::FILE* out) {
  g_console.in = in;
  g_console.out = out;
}

void resetConsoleStreams() { g_console = ConsoleStreams{}; }

std::FILE* consoleOut() { return g_console.out != nullptr ? g_console.out : stdout; }

float askFloat(std::string_view label, float defaultValue) {
  // The formatted default is only for display; an empty reply returns defaultValue itself, with
  // its full precision.
  return askParsed<float>(label, kvx::fixed_field(defaultValue, 0, 3), defaultValue,
                          [](const std::string& r, float& v) {
                            const char* p = r.data();
                            return kvx::scan_float(p, r.data() + r.size(), v);
                          });
}

int askInt(std::string_view label, int defaultValue) {
  return askParsed<int>(label, std::to_string(defaultValue), defaultValue,
                        [](const std::string& r, int& v) {
                          const char* p = r.data();
                          return kvx::scan_int(p, r.data() + r.size(), v);
                        });
}

char askChar(std::string_view label, char defaultValue) {
  return askParsed<char>(label, std::string(1, defaultValue), defaultValue,
                         [](const std::string& r, char& v) {
                           // askParsed has already handled empty replies, so r[0] exists; "yes"
                           // gives 'y'.
                           v = r[0];
                           return true;
                         });
}

std::string askString(std::string_view label, std::string_view defaultValue) {
  std::FILE* in = consoleIn();
  discardTypeAhead(in);
  printPrompt(label, defaultValue);
  std::string reply;
  if (!readLine(in, reply) || reply.empty()) return std::string(defaultValue);
  return reply;
}

std::string formatInt(long long value, int width) { return padLeft(std::to_string(value), width); }

std::string pointRecordHeader() {
  // Uses the same column widths as pointRecordLine: 10, 10, 10 and 6.
  return kvx::fixed_field(0.0, 10, 0) + formatInt(0, 10) + formatInt(0, 10) + formatInt(0, 6) +
         "\r\n";
}

std::string pointRecordLine(double x, double y, double z, int code) {
  return kvx::fixed_field(x, 10, 3) + kvx::fixed_field(y, 10, 3) + kvx::fixed_field(z, 10, 3) +
         formatInt(code, 6) + "\r\n";
}

std::string separatorLine() {
  return pointRecordLine(kSeparatorCoordinate, kSeparatorCoordinate, kSeparatorCoordinate,
                         kSeparatorCode);
}

}  // namespace scan
