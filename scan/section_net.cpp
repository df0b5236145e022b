#include "scan/section_net.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "services/base/number_scan.h"
#include "services/base/posix_layer.h"

namespace scan {

static_assert(std::numeric_limits<float>::is_iec559, "the cache holds IEEE 754 floats");
static_assert(std::endian::native == std::endian::little, "the cache is little-endian");

namespace {

// Initial capacity of the module's working sections (points); they grow as needed.
constexpr int kWorkingCapacity = 5000;
// The DOS end-of-file byte, which ends the input wherever it appears in a numeric field.
constexpr int kEndOfFileByte = 26;
// Size of one cache record: three 32-bit floats.
constexpr std::size_t kRecordBytes = 12;
// Grid indices must fit a 32-bit integer: |index| below 2^31.
constexpr float kIndexLimit = 2147483648.0f;

// Working storage of the module, alive for the whole run.
struct SectionInputState {
  Section raw{kWorkingCapacity};
  Section resampled{kWorkingCapacity};
};

SectionInputState& state() {
  static SectionInputState s;
  return s;
}

// Why a cache could not be built; the caller removes the temporary file, then reports.
struct BuildFailure {
  std::string message;
};

// The next record of a cache; false at its end. A read error is not the end of the net: it ends
// the program naming the cache.
bool readRecord(std::FILE* f, float r[3], int family) {
  unsigned char bytes[kRecordBytes];
  if (std::fread(bytes, 1, kRecordBytes, f) != kRecordBytes) {
    if (std::ferror(f) != 0) {
      failWith(consoleOut(), "\a*** ERROR : cannot read file " + sectionCacheName(family) + "\n");
    }
    return false;
  }
  std::memcpy(r, bytes, kRecordBytes);
  return true;
}

class CacheWriter {
 public:
  CacheWriter(std::FILE* f, std::string name) : f_(f), name_(std::move(name)) {}

  void record(const float r[3]) {
    unsigned char bytes[kRecordBytes];
    std::memcpy(bytes, r, kRecordBytes);
    if (std::fwrite(bytes, 1, kRecordBytes, f_) != kRecordBytes) {
      throw BuildFailure{"\a*** ERROR : cannot write file " + name_ + "\n"};
    }
  }

  // One resampled section: the first point, then each later point whose abscissa differs from
  // the abscissa last written, then the terminator.
  void section(const Section& s, int family) {
    float r[3];
    r[family] = s.coordinate();
    r[1 - family] = s.point(0).u;
    r[2] = s.point(0).z;
    record(r);
    for (int i = 1; i < s.count(); ++i) {
      r[2] = s.point(i).z;
      if (s.point(i).u != r[1 - family]) {
        r[1 - family] = s.point(i).u;
        record(r);
      }
    }
    const float end[3] = {kEndOfNet, kEndOfNet, kEndOfNet};
    record(end);
  }

 private:
  std::FILE* f_;
  std::string name_;
};

// The grid index of the abscissa u: ceil or floor of (u - origin) / step. False when it does
// not fit a 32-bit integer (or is not a number).
bool gridIndex(float u, float origin, float step, bool up, long long& j) {
  const float q = (u - origin) / step;
  const float r = up ? std::ceil(q) : std::floor(q);
  if (!(r >= -kIndexLimit && r < kIndexLimit)) return false;
  j = static_cast<long long>(r);
  return true;
}

// Resamples `raw` into `out` on the grid origin + j * step of the abscissa (single precision
// throughout). Between two raw points whose abscissa increases, every grid abscissa between
// them, both ends included, gets a point with the z of the chord between them; when either raw
// point has no data, the grid points get that point's z (no height is invented next to a hole).
// The raw points are always kept; a section running towards decreasing abscissa keeps its raw
// points alone.
void resampleSection(const Section& raw, Section& out, float origin, float step,
                     const std::string& textName) {
  out.clear();
  out.coordinate() = raw.coordinate();
  if (raw.count() == 0) return;
  out.add(raw.point(0).u, raw.point(0).z);
  for (int i = 1; i < raw.count(); ++i) {
    const Point2 p0 = raw.point(i - 1);
    const Point2 p1 = raw.point(i);
    if (p1.u != p0.u) {
      long long j0 = 0;
      long long j1 = 0;
      if (!gridIndex(p0.u, origin, step, true, j0) || !gridIndex(p1.u, origin, step, false, j1)) {
        throw BuildFailure{"\a*** ERROR : " + textName +
                           " : a point lies too far from the grid origin\n"};
      }
      if (j1 >= j0) {
        const bool noData = p0.z <= kNoDataZ || p1.z <= kNoDataZ;
        const float hole = p0.z <= kNoDataZ ? p0.z : p1.z;
        const float m = (p1.z - p0.z) / (p1.u - p0.u);
        float u = origin + static_cast<float>(j0) * step;
        float z = p0.z + (u - p0.u) * m;
        for (long long j = j0; j <= j1; ++j) {
          out.add(u, noData ? hole : z);
          u = u + step;
          z = z + step * m;
        }
      }
    }
    out.add(p1.u, p1.z);
  }
}

// Builds the cache of `family` from its text file into a temporary file beside it and renames
// it to the cache name once every record is written and the file is closed.
void buildCache(int family, float origin, float step) {
  const std::string textName = sectionTextName(family);
  const std::string cacheName = sectionCacheName(family);
  if (!(step > 0.0f) || !std::isfinite(step)) {
    failWith(consoleOut(), "\a*** ERROR : the grid step must be a positive number\n");
  }
  FilePtr text = openInputOrExit(textName, "r");

  // A fresh name beside the cache, created here alone (O_EXCL), with the permissions a plain
  // fopen would give it.
  std::string tempName;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    tempName =
        cacheName + "." + std::to_string(kvx::posix::own_pid()) + "." + std::to_string(attempt);
    fd = kvx::posix::open_fd(tempName, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) failWith(consoleOut(), "\a*** ERROR : cannot open file " + cacheName + "\n");
  FilePtr cache(kvx::posix::stream_on(fd, "wb"));
  if (!cache) {
    kvx::posix::close_fd(fd);
    kvx::posix::delete_file(tempName);
    failWith(consoleOut(), "\a*** ERROR : cannot open file " + cacheName + "\n");
  }

  try {
    CacheWriter writer(cache.get(), cacheName);
    TextPointReader reader(text.get());
    reader.skipHeader();
    SectionInputState& s = state();
    while (readSectionText(reader, s.raw, family) > 0) {
      resampleSection(s.raw, s.resampled, origin, step, textName);
      writer.section(s.resampled, family);
    }
    if (reader.failed()) throw BuildFailure{"\a*** ERROR : cannot read file " + textName + "\n"};
    const bool flushed = std::fflush(cache.get()) == 0 && std::ferror(cache.get()) == 0;
    const bool closed = std::fclose(cache.release()) == 0;
    if (!flushed || !closed)
      throw BuildFailure{"\a*** ERROR : cannot write file " + cacheName + "\n"};
    if (!kvx::posix::rename_file(tempName, cacheName)) {
      throw BuildFailure{"\a*** ERROR : cannot write file " + cacheName + "\n"};
    }
  } catch (const BuildFailure& failure) {
    cache.reset();
    kvx::posix::delete_file(tempName);
    failWith(consoleOut(), failure.message);
  }
}

}  // namespace

std::string sectionTextName(int family) { return family == 0 ? "x.opt" : "y.opt"; }
std::string sectionCacheName(int family) { return family == 0 ? "x.bin" : "y.bin"; }

FilePtr openSectionNet(int family, float origin, float step) {
  const std::string cacheName = sectionCacheName(family);
  if (isIrregularFile(cacheName)) failIrregular(cacheName);
  if (FilePtr cache{kvx::posix::open_stream(cacheName, "rb")}) return cache;
  buildCache(family, origin, step);
  return openInputOrExit(cacheName, "rb");
}

bool TextPointReader::number(bool integer, float* real, int* whole) {
  if (exhausted_) return false;
  int c = 0;
  do {
    c = std::getc(f_);
  } while (c != EOF && c != kEndOfFileByte && std::isspace(c) != 0);
  // The longest run that can begin a number: [sign] digits [. digits] [e [sign] digits].
  token_.clear();
  enum { kSign, kWhole, kFraction, kExponentSign, kExponent } part = kSign;
  for (; c != EOF && c != kEndOfFileByte; c = std::getc(f_)) {
    const bool digit = c >= '0' && c <= '9';
    if (part == kSign && (c == '+' || c == '-')) {
      part = kWhole;
    } else if ((part == kSign || part == kWhole || part == kFraction) && digit) {
      if (part == kSign) part = kWhole;
    } else if (!integer && (part == kSign || part == kWhole) && c == '.') {
      part = kFraction;
    } else if (!integer && (part == kWhole || part == kFraction) && (c == 'e' || c == 'E') &&
               token_.find_first_of("0123456789") != std::string::npos) {
      part = kExponentSign;
    } else if (part == kExponentSign && (c == '+' || c == '-' || digit)) {
      part = kExponent;
    } else if (part == kExponent && digit) {
    } else {
      break;
    }
    token_.push_back(static_cast<char>(c));
  }
  if (c == kEndOfFileByte) {
    exhausted_ = true;
  } else if (c != EOF) {
    std::ungetc(c, f_);
  }
  const char* p = token_.data();
  const char* end = p + token_.size();
  const bool ok = integer ? kvx::scan_int(p, end, *whole) : kvx::scan_float(p, end, *real);
  if (!ok) exhausted_ = true;
  return ok;
}

void TextPointReader::skipHeader() {
  // A real and three integers, as "%f%d%d%d" reads them.
  float real = 0;
  int whole = 0;
  if (!number(false, &real, nullptr)) return;
  for (int i = 0; i < 3; ++i) {
    if (!number(true, nullptr, &whole)) return;
  }
}

bool TextPointReader::next(float& x, float& y, float& z, int& code) {
  float v[3];
  for (float& value : v) {
    if (!number(false, &value, nullptr)) return false;
  }
  if (!number(true, nullptr, &code)) return false;
  x = v[0];
  y = v[1];
  z = v[2];
  return true;
}

int readSectionText(TextPointReader& text, Section& section, int family) {
  float r[3];
  int code = 0;
  do {
    if (!text.next(r[0], r[1], r[2], code)) return 0;
  } while (code == kSeparatorCode);
  section.clear();
  section.coordinate() = r[family];
  section.add(r[1 - family], r[2]);
  while (text.next(r[0], r[1], r[2], code) && code != kSeparatorCode) {
    section.add(r[1 - family], r[2]);
  }
  return section.count();
}

float readSection(std::FILE* cache, Section& section, int family, float start) {
  float r[3];
  do {
    if (!readRecord(cache, r, family)) return kEndOfNet;
  } while (r[2] > kSkipAboveZ);
  const float coordinate = r[family];
  section.clear();
  section.coordinate() = coordinate;
  section.add(r[1 - family], r[2]);
  while (readRecord(cache, r, family) && r[2] < kTerminatorZ) section.add(r[1 - family], r[2]);
  // Drop the points before the first one at or beyond `start`.
  int first = 0;
  while (first < section.count() && section.point(first).u < start) ++first;
  if (first > 0) {
    Point2* p = section.data();
    std::memmove(p, p + first, sizeof(Point2) * static_cast<std::size_t>(section.count() - first));
    section.count() -= first;
  }
  return coordinate;
}

}  // namespace scan
