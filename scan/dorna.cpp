// dorna: converts a Dorna mesh/strip dump into a text point-record file, asking for the input
// and output file names on the console. Every strip of every mesh becomes one run of point
// records in millimetres, each run preceded by one separator line.
//
// Dump layout (text, lines read whole):
//   9 header lines     1-4, 6 and 7 echoed; the text of line 7 after its first ':' holds the
//                      unit: an 'M' or 'm' in it means millimetres, otherwise inches
//   mesh head          the 6 lines after the header (first mesh), or a line beginning with ':'
//                      and the 6 lines after it (every later mesh); skipped
//   first point line   the line after a mesh head or after a strip break
//   continuation       a line beginning with 'd' or 'D': a point of the same strip
//   strip break        any other line: ends the strip, skipped
// A point line holds x, y and z as the first three numbers after its first ':'.
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <new>
#include <string>

#include "scan/console_io.h"
#include "services/base/decimal_text.h"
#include "services/base/number_scan.h"
#include "services/base/posix_layer.h"

namespace {

constexpr const char* kVersion = "1.1 3/30/98";
constexpr const char* kDefaultInput = "stem12.dmp";
constexpr const char* kDefaultOutput = "stem12.res";
// Code written on every point record.
constexpr int kPointCode = -1003;
// Millimetres per inch.
constexpr double kMillimetresPerInch = 25.4;
constexpr int kHeaderLines = 9;
constexpr int kUnitLine = 7;
constexpr int kMeshHeadLines = 6;

// Opens `name` or ends the program with dorna's message, naming the file and the mode.
scan::FilePtr openOrExit(const std::string& name, const char* mode) {
  scan::FilePtr f(kvx::posix::open_stream(name, mode));
  if (!f) {
    scan::failWith(stdout, "\a*** ERROR : fopen( " + name + ", " + mode + " )\n");
  }
  return f;
}

// True when `name` exists and is the file open as `f` (the same inode, whatever the path).
bool isSameFile(std::FILE* f, const std::string& name) {
  struct stat open {};
  struct stat named {};
  if (fstat(kvx::posix::stream_descriptor(f), &open) != 0 || stat(name.c_str(), &named) != 0)
    return false;
  return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

class Converter {
 public:
  Converter(std::FILE* in, std::string inName, std::FILE* out, std::string outName)
      : in_(in), inName_(std::move(inName)), out_(out), outName_(std::move(outName)) {}

  [[noreturn]] void run() {
    write(scan::pointRecordHeader());
    std::fputs("\n==========================================================\n", stdout);
    readHeader();
    std::fputs("==========================================================\n", stdout);
    convertMeshes();
    finish();
  }

 private:
  // Reads the next line; false at the end of the input (a read error ends the program).
  bool next() {
    const bool got = scan::readLine(in_, line_, &lineEnded_);
    if (!got && std::ferror(in_) != 0) {
      scan::failWith(stdout, "\a*** ERROR : cannot read file " + inName_ + "\n");
    }
    if (got) ++lineNumber_;
    return got;
  }

  void write(const std::string& text) {
    if (!scan::writeAll(out_, text)) {
      scan::failWrite(outName_);
    }
  }

  [[noreturn]] void badLine(const char* what) {
    scan::failWith(stdout, "\a*** ERROR : " + inName_ + " line " + std::to_string(lineNumber_) +
                               " : " + what + "\n");
  }

  void readHeader() {
    for (int i = 1; i <= kHeaderLines; ++i) {
      if (!next()) {
        scan::failWith(stdout, "\a*** ERROR : " + inName_ + " ends inside its header\n");
      }
      if (i <= 4 || i == 6 || i == kUnitLine) {
        // The line is echoed as read, its own line end included.
        std::fputs(("*** " + line_ + (lineEnded_ ? "\n" : "") + "\n").c_str(), stdout);
      }
      if (i == kUnitLine) {
        const std::size_t colon = line_.find(':');
        if (colon == std::string::npos) badLine("no ':' before the unit");
        inches_ = line_.find_first_of("Mm", colon + 1) == std::string::npos;
      }
    }
  }

  // Steps through meshes and strips. Returns at the end of the input.
  void convertMeshes() {
    int mesh = 0;
    for (;;) {
      ++mesh;
      int strip = 0;
      for (int i = 0; i < kMeshHeadLines; ++i) {
        if (!next()) return;
      }
      // Strips of this mesh; each strip's separator is written with its first point, so that
      // the file never ends with a separator.
      for (;;) {
        ++strip;
        std::printf("*** Mesh : %3d Strip : %3d\r", mesh, strip);
        if (!next()) return;
        write(scan::separatorLine());
        writePoint();
        for (;;) {
          if (!next()) return;
          if (line_[0] == 'd' || line_[0] == 'D') {
            writePoint();
            continue;
          }
          break;
        }
        if (line_[0] == ':') break;  // a new mesh: this line begins its head
      }
    }
  }

  void writePoint() {
    const std::size_t colon = line_.find(':');
    if (colon == std::string::npos) badLine("a point line without ':'");
    const char* p = line_.data() + colon + 1;
    const char* end = line_.data() + line_.size();
    float v[3];
    for (float& value : v) {
      if (!kvx::scan_float(p, end, value)) badLine("fewer than three numbers after ':'");
    }
    const double factor = inches_ ? kMillimetresPerInch : 1.0;
    double mm[3];
    for (int i = 0; i < 3; ++i) {
      mm[i] = static_cast<double>(v[i]) * factor;
      if (!std::isfinite(mm[i])) badLine("a number that is not finite after ':'");
      // A y or z whose field fills its columns without a sign would run into the field before
      // it, and the reader would take the two for other numbers.
      if (i > 0) {
        const std::string field = kvx::fixed_field(mm[i], 10, 3);
        if (field[0] != ' ' && field[0] != '-') badLine("a number too large for its column");
      }
    }
    write(scan::pointRecordLine(mm[0], mm[1], mm[2], kPointCode));
  }

  [[noreturn]] void finish() {
    std::fclose(in_);
    const bool flushed = std::fflush(out_) == 0 && std::ferror(out_) == 0;
    if (std::fclose(out_) != 0 || !flushed) {
      scan::failWrite(outName_);
    }
    std::fputs("\a\n*** DONE\n", stdout);
    scan::exitProgram(0);
  }

  std::FILE* in_;
  std::string inName_;
  std::FILE* out_;
  std::string outName_;
  std::string line_;
  bool lineEnded_ = false;
  int lineNumber_ = 0;
  bool inches_ = true;
};

}  // namespace

void run() {
  scan::startConsole();
  std::fputs("\a*****************************************************\n", stdout);
  std::fputs("*     Converting the Dorna's Mesh/Strip format\n", stdout);
  std::fputs("*      to the Karvex outil.res format\n", stdout);
  std::printf("*        Version : %s\n", kVersion);
  std::fputs("*****************************************************\n\n", stdout);

  const std::string inName = scan::askString("Input filename", kDefaultInput);
  if (scan::isIrregularFile(inName)) scan::failIrregular(inName);
  scan::FilePtr in = openOrExit(inName, "r");
  const std::string outName = scan::askString("output filename", kDefaultOutput);
  if (isSameFile(in.get(), outName)) {
    scan::failWith(stdout, "\a*** ERROR : output file " + outName + " is the input file\n");
  }
  scan::FilePtr out = openOrExit(outName, "w");

  Converter(in.release(), inName, out.release(), outName).run();
}

int main() {
  try {
    run();
  } catch (const std::bad_alloc&) {
    scan::failWith(stdout, "\a*** ERROR : out of memory\n");
  }
  return 0;  // not reached: every way through run() ends the process
}
