#include "scan/console_io.h"

#include <stdio_ext.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <limits>

#include "services/base/decimal_text.h"

namespace scan {

namespace {

struct ConsoleStreams {
  std::FILE* in = nullptr;   // nullptr: standard input
  std::FILE* out = nullptr;  // nullptr: standard output
};

ConsoleStreams g_console;

std::FILE* consoleIn() { return g_console.in != nullptr ? g_console.in : stdin; }

bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

const char* skipBlanks(const char* p, const char* end) {
  while (p < end && isBlank(*p)) ++p;
  return p;
}

// Case-insensitive match of the ASCII word `w` at p.
bool matchWord(const char* p, const char* end, std::string_view w) {
  if (end - p < static_cast<std::ptrdiff_t>(w.size())) return false;
  for (std::size_t i = 0; i < w.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(p[i])) != w[i]) return false;
  }
  return true;
}

// Discards what the user typed ahead at a terminal, so that a stray key press does not answer
// the next question. Input from a pipe or a file is the dialogue itself and is kept.
void discardTypeAhead(std::FILE* in) {
  const int fd = fileno(in);
  if (fd < 0 || isatty(fd) == 0) return;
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
  std::fflush(out);
}

// The shared dialogue of the three parsed questions: asks until `parse` accepts a reply, or the
// reply is empty or the input ends (the default).
template <class T, class Parse>
T askParsed(std::string_view label, std::string_view shownDefault, T defaultValue, Parse parse) {
  std::FILE* in = consoleIn();
  discardTypeAhead(in);
  std::string reply;
  for (;;) {
    printPrompt(label, shownDefault);
    if (!readLine(in, reply) || reply.empty()) return defaultValue;
    T value{};
    if (parse(reply, value)) return value;
  }
}

// True when the number text [b, e) (digits, an optional '.' and digits, an optional exponent),
// which is not zero, has a magnitude of at least 1: the decimal exponent of its leading digit,
// counted from the digits and the exponent, is not negative. Serves the texts beyond the range
// of a double, whose value cannot be held to compare.
bool atLeastOne(const char* b, const char* e) {
  long long lead = 0;  // decimal exponent of the leading non-zero digit, before the exponent
  const char* p = b;
  while (p < e && *p == '0') ++p;
  const char* digits = p;
  while (p < e && isDigit(*p)) ++p;
  if (p > digits) {
    lead = p - digits - 1;
  } else if (p < e && *p == '.') {
    ++p;
    while (p < e && *p == '0') ++p, --lead;
    --lead;
  }
  while (p < e && *p != 'e' && *p != 'E') ++p;
  long long exponent = 0;
  if (p < e) {
    ++p;
    const bool minus = p < e && *p == '-';
    if (p < e && (*p == '-' || *p == '+')) ++p;
    // Clamped: any exponent this large decides the outcome alone.
    for (; p < e && isDigit(*p); ++p) exponent = std::min(exponent * 10 + (*p - '0'), 1LL << 40);
    if (minus) exponent = -exponent;
  }
  return lead + exponent >= 0;
}

std::string padLeft(std::string s, int width) {
  if (static_cast<int>(s.size()) < width)
    s.insert(0, static_cast<std::size_t>(width) - s.size(), ' ');
  return s;
}

}  // namespace

void startConsole() {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::signal(SIGPIPE, SIG_IGN);
}

void exitProgram(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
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
  FilePtr f(std::fopen(name.c_str(), mode));
  if (!f) failWith(consoleOut(), "\a*** ERROR : cannot open file " + name + "\n");
  return f;
}

bool writeAll(std::FILE* f, std::string_view text) {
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
  return askParsed<float>(label, kvx::fixed_field(defaultValue, 0, 3), defaultValue,
                          [](const std::string& r, float& v) {
                            const char* p = r.data();
                            return scanFloat(p, r.data() + r.size(), v);
                          });
}

int askInt(std::string_view label, int defaultValue) {
  return askParsed<int>(label, std::to_string(defaultValue), defaultValue,
                        [](const std::string& r, int& v) {
                          const char* p = r.data();
                          return scanInt(p, r.data() + r.size(), v);
                        });
}

char askChar(std::string_view label, char defaultValue) {
  return askParsed<char>(label, std::string(1, defaultValue), defaultValue,
                         [](const std::string& r, char& v) {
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

bool scanFloat(const char*& p, const char* end, float& out) {
  const char* start = skipBlanks(p, end);
  const char* q = start;
  bool negative = false;
  if (q < end && (*q == '+' || *q == '-')) negative = *q++ == '-';
  const char* body = q;
  float value = 0.0f;
  if (matchWord(q, end, "nan")) {
    q += 3;
    value = std::numeric_limits<float>::quiet_NaN();
  } else if (matchWord(q, end, "inf")) {
    q += matchWord(q, end, "infinity") ? 8 : 3;
    value = std::numeric_limits<float>::infinity();
  } else {
    bool digits = false;
    while (q < end && isDigit(*q)) ++q, digits = true;
    if (q < end && *q == '.') {
      ++q;
      while (q < end && isDigit(*q)) ++q, digits = true;
    }
    if (!digits) return false;
    if (q < end && (*q == 'e' || *q == 'E')) {
      const char* e = q + 1;
      if (e < end && (*e == '+' || *e == '-')) ++e;
      if (e < end && isDigit(*e)) {
        while (e < end && isDigit(*e)) ++e;
        q = e;
      }
    }
    const auto r = std::from_chars(body, q, value, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
      // Beyond the float range: as strtof, the value becomes an infinity or a zero.
      double wide = 0.0;
      const auto rw = std::from_chars(body, q, wide, std::chars_format::general);
      if (rw.ec == std::errc() && std::fabs(wide) <= FLT_MAX) {
        value = static_cast<float>(wide);
      } else {
        const bool tiny = rw.ec == std::errc() ? std::fabs(wide) < 1.0 : !atLeastOne(body, q);
        value = tiny ? 0.0f : std::numeric_limits<float>::infinity();
      }
    } else if (r.ec != std::errc()) {
      return false;
    }
  }
  out = negative ? -value : value;
  p = q;
  return true;
}

bool scanInt(const char*& p, const char* end, int& out) {
  const char* start = skipBlanks(p, end);
  const char* q = start;
  if (q < end && *q == '+') ++q;
  const char* body = q;
  if (q < end && *q == '-') ++q;
  if (q >= end || !isDigit(*q)) return false;
  while (q < end && isDigit(*q)) ++q;
  int value = 0;
  if (std::from_chars(body, q, value).ec != std::errc()) return false;
  out = value;
  p = q;
  return true;
}

std::string formatInt(long long value, int width) { return padLeft(std::to_string(value), width); }

std::string pointRecordHeader() {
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
