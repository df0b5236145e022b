/*
 * Keeps one table of eight reference frames and moves points and directions between each frame and
 * CALCUL. Loading or setting a frame replaces its matrices M and Minv; an update then derives the
 * composites T and Tinv from them and from CALCUL, and the transforms use only these composites. A
 * change of CALCUL therefore recomputes every defined and valid frame, while a change of another
 * frame recomputes its own pair. An update of a frame other than MACHINE first tries to make
 * MACHINE valid. The transforms refuse to work until both the frame and CALCUL are valid.
 */
#include "services/frames/frames.h"

#include <algorithm>

#include "services/frames/matrix_text_internal.h"
#include "services/frames/zone_file_kinds.h"
#include "services/names/directories.h"

namespace kvx {
namespace {

// Frames are stored from index 0 but numbered from 1, so frames[2] is frame 3. Only the first
// three get identity matrices; the others keep the zero matrices and empty flags of FrameRecord.
struct FrameTable {
  std::array<FrameRecord, kFrameCount> frames;

  FrameTable() {
    const Matrix4 id = identity_matrix();
    for (std::size_t k = 0; k < 3; ++k) {
      FrameRecord& f = frames[k];
      f.m = f.minv = f.t = f.tinv = id;
    }
    frames[0].name = "CAD";
    frames[0].flags = kFrameDefined | kFrameValid | kFrameMIdentity | kFrameTIdentity;
    frames[1].name = "MACHINE";
    frames[1].flags = kFrameDefined | kFrameMIdentity | kFrameTIdentity;
    frames[2].name = "CALCUL";
    frames[2].flags = kFrameDefined;
  }
};

FrameTable& table() {
  // Never destroyed: the exit handlers, which run after static destruction when main
  // returns, may still use it.
  static FrameTable& t = *new FrameTable();
  return t;
}

bool in_range(int n) { return n >= 1 && n <= kFrameCount; }

// Does not check n: callers test in_range first, since 0 would wrap to a huge index.
FrameRecord& frame(int n) { return table().frames[static_cast<std::size_t>(n - 1)]; }

// True only when all the given bits are set, so a mask of defined and valid asks for both.
bool has(const FrameRecord& f, std::uint32_t bits) { return (f.flags & bits) == bits; }

void set_flag(FrameRecord& f, std::uint32_t bit, bool on) {
  f.flags = on ? (f.flags | bit) : (f.flags & ~bit);
}

// New matrices for the record: bit 2 follows M.
void set_matrices(FrameRecord& f, const Matrix4& m, const Matrix4& minv) {
  // M and Minv are taken as given, without a check that one inverts the other. T and Tinv stay as
  // they were, so an update has to follow.
  f.m = m;
  f.minv = minv;
  set_flag(f, kFrameMIdentity, matrix_equal(f.m, identity_matrix()));
}

void set_identity_frame(FrameRecord& f, std::string_view name) {
  set_matrices(f, identity_matrix(), identity_matrix());
  f.flags |= kFrameDefined | kFrameValid;
  f.name.assign(name);
}

// T and Tinv of the record from the current CALCUL; bit 3 follows T.
void recompute_composites(FrameRecord& f) {
  const FrameRecord& calcul = frame(kFrameCalcul);
  Matrix4 t;
  Matrix4 tinv;
  // The matrix on the left acts first: M takes a point from the frame to common coordinates, then
  // Minv of CALCUL takes it on to CALCUL. Tinv is the same path backwards.
  multiply_matrix(f.m, calcul.minv, t);
  multiply_matrix(calcul.m, f.minv, tinv);
  f.t = t;
  f.tinv = tinv;
  set_flag(f, kFrameTIdentity, matrix_equal(f.t, identity_matrix()));
}

// The name of the machine axis-system file, expanded and normalised.
std::string machine_file_name() {
  std::string name;
  file_kind_name(name, kKindKarvexAxisSystem, "", kKindNameField);
  return name;
}

// Step 1 of every update of a frame other than MACHINE: MACHINE is made valid from its file,
// or as the identity named after that file when there is none.
void ensure_machine_valid() {
  FrameRecord& machine = frame(kFrameMachine);
  if (has(machine, kFrameValid)) return;
  const std::string name = machine_file_name();
  if (file_exists(name)) {
    // This comes back through update_frame with n equal to MACHINE, which skips this function, so
    // the recursion ends after one step. When the file cannot be read, MACHINE stays invalid and
    // the next update tries again.
    define_frame(kFrameMachine, name);
    return;
  }
  set_identity_frame(machine, name);
  // Without a valid CALCUL there is nothing to combine with; the composites are then made when
  // CALCUL is defined.
  if (has(frame(kFrameCalcul), kFrameValid)) recompute_composites(machine);
}

// Steps 2 to 4 of an update.
void refresh_composites(int n) {
  // Frames may be defined before CALCUL: their composites wait until CALCUL is updated, and
  // usable() refuses them meanwhile.
  if (!has(frame(kFrameCalcul), kFrameValid)) return;
  if (n == kFrameCalcul) {
    // The order of the loop does not affect the result, because recomputing changes only T, Tinv
    // and the T identity bit, never the M and Minv it reads.
    for (int k = kFrameCount; k >= 1; --k) {
      FrameRecord& f = frame(k);
      if (has(f, kFrameDefined | kFrameValid)) recompute_composites(f);
    }
  } else if (has(frame(n), kFrameDefined | kFrameValid)) {
    recompute_composites(frame(n));
  }
}

// Whether single transforms of frame n are possible, and the matrix that applies.
const FrameRecord* usable(int n) {
  if (!in_range(n)) return nullptr;
  const FrameRecord& f = frame(n);
  if (!has(f, kFrameValid) || !has(frame(kFrameCalcul), kFrameValid)) return nullptr;
  return &f;
}

enum class Kind { point, direction };

Status transform_one(int n, VecRef p, bool inverse, Kind kind) {
  const FrameRecord* f = usable(n);
  if (f == nullptr) return KF_FAIL;
  // The bit describes T but also serves the inverse direction, since Tinv is the identity too when
  // Minv inverts M. The limit itself differs from the array transforms: a point with x equal to
  // 90000 is moved here and skipped there.
  if (has(*f, kFrameTIdentity) || p[0] > kUndefinedPointX) return KF_OK;
  const Matrix4& m = inverse ? f->tinv : f->t;
  if (kind == Kind::point)
    transform_point(p, m, p);
  else
    transform_vector(p, m, p);
  return KF_OK;
}

// The array transforms: one plain loop over the triples, the matrix held in locals.
Status transform_many(int n, std::size_t count, std::span<float> xyz, bool inverse, Kind kind) {
  const FrameRecord* f = usable(n);
  // Dividing the size avoids an overflow of count x 3. A span of 8 floats holds two whole triples,
  // so a count of 3 fails before anything is changed.
  if (f == nullptr || xyz.size() / 3 < count) return KF_FAIL;
  if (has(*f, kFrameTIdentity)) return KF_OK;
  const Matrix4& m = inverse ? f->tinv : f->t;
  // Written through a float pointer, the points could overlap the matrix as far as the compiler
  // knows; local copies spare it reading the matrix again for each triple.
  const float m0 = m[0], m1 = m[1], m2 = m[2], m4 = m[4], m5 = m[5], m6 = m[6];
  const float m8 = m[8], m9 = m[9], m10 = m[10];
  const float tx = kind == Kind::point ? m[12] : 0.0f;
  const float ty = kind == Kind::point ? m[13] : 0.0f;
  const float tz = kind == Kind::point ? m[14] : 0.0f;
  float* p = xyz.data();
  for (std::size_t i = 0; i < count; ++i, p += 3) {
    // All three coordinates are copied first, because p[0] is overwritten before the lines for
    // p[1] and p[2] need the old x.
    const float x = p[0], y = p[1], z = p[2];
    if (x >= kUndefinedPointX) continue;
    if (kind == Kind::point) {
      p[0] = x * m0 + y * m4 + z * m8 + tx;
      p[1] = x * m1 + y * m5 + z * m9 + ty;
      p[2] = x * m2 + y * m6 + z * m10 + tz;
    } else {
      p[0] = x * m0 + y * m4 + z * m8;
      p[1] = x * m1 + y * m5 + z * m9;
      p[2] = x * m2 + y * m6 + z * m10;
    }
  }
  return KF_OK;
}

Status get_transform(int n, MatrixRef out, bool inverse) {
  // Tested apart from usable(), because the two failures differ for the caller: a number out of
  // range leaves the output alone, an invalid frame gives the identity.
  if (!in_range(n)) return KF_FAIL;
  const FrameRecord* f = usable(n);
  if (f == nullptr) {
    set_identity(out);
    return KF_FAIL;
  }
  copy_matrix(inverse ? f->tinv : f->t, out);
  return KF_OK;
}

// Opens the file for a frame read; KF_FAIL (with the message when it exists) when it cannot.
bool open_frame_file(const std::string& file, matrix_text::LineReader& reader) {
  // The reader was constructed by the caller; this only checks the outcome and reports it.
  if (!reader.is_open()) {
    kvx_message(("cannot open " + file).c_str());
    return false;
  }
  return true;
}

}  // namespace

// The pointer leads into the table itself, so it shows later updates and stays good after a reset,
// which assigns to the same table.
const FrameRecord* frame_record(int n) { return in_range(n) ? &frame(n) : nullptr; }

void reset_frames_for_tests() { table() = FrameTable{}; }

Status read_frame_file3(const std::string& file, FrameRecord& record) {
  record.flags &= ~kFrameValid;
  if (!file_exists(file)) return KF_FAIL;
  matrix_text::LineReader reader(file);
  if (!open_frame_file(file, reader)) return KF_FAIL;
  // Starting from the identity supplies the fourth row and column, which the 3x3 form does not
  // hold. Reading into locals keeps the matrices of the record when the file breaks off halfway.
  Matrix4 m = identity_matrix();
  Matrix4 minv = identity_matrix();
  std::string line;
  if (!reader.next(line) || !matrix_text::read_matrix_lines(reader, m, 3) ||
      !matrix_text::read_matrix_lines(reader, minv, 3)) {
    kvx_message(("read error " + file).c_str());
    return KF_FAIL;
  }
  set_matrices(record, m, minv);
  record.flags |= kFrameValid;
  return KF_OK;
}

Status read_frame_file4(const std::string& file, FrameRecord& record) {
  record.flags &= ~kFrameValid;
  if (!file_exists(file)) return KF_FAIL;
  Matrix4 m{};
  Matrix4 minv{};
  {
    matrix_text::LineReader reader(file);
    if (!open_frame_file(file, reader)) return KF_FAIL;
    std::string line;
    // The fallback starts again from the first line with a reader of its own, as the failed
    // attempt has already used up lines. The partly filled matrices are dropped.
    if (!reader.next(line) || !matrix_text::read_matrix_lines(reader, m, 4) ||
        !matrix_text::read_matrix_lines(reader, minv, 4))
      return read_frame_file3(file, record);
  }
  set_matrices(record, m, minv);
  record.flags |= kFrameValid;
  return KF_OK;
}

Status load_frame(int n, std::string_view name) {
  if (!in_range(n)) return KF_FAIL;
  FrameRecord& f = frame(n);
  // Names are compared exactly, so "cad" would be taken for a file name.
  if (name == "CAO" || name == "CAD") {
    set_identity_frame(f, name);
    return KF_OK;
  }
  if (name == "MACHINE") {
    const std::string file = machine_file_name();
    if (!file_exists(file)) {
      set_identity_frame(f, name);
      return KF_OK;
    }
    if (read_frame_file4(file, f) != KF_OK) return KF_FAIL;
  } else if (read_frame_file4(std::string(name), f) != KF_OK) {
    return KF_FAIL;
  }
  // The frame is now valid, but T and Tinv still belong to the old matrices. The define functions
  // call an update next; a direct caller has to do the same before any transform.
  f.flags |= kFrameDefined;
  return KF_OK;
}

Status update_frame(int n) {
  if (!in_range(n)) return KF_FAIL;
  if (n != kFrameMachine) ensure_machine_valid();
  // Without a valid CALCUL this computes nothing and KF_OK is still returned; the caller learns of
  // it from the transforms.
  refresh_composites(n);
  return KF_OK;
}

Status update_frame_scaled(int n, double scale) {
  if (!in_range(n)) return KF_FAIL;
  if (n != kFrameMachine) ensure_machine_valid();
  // Minv x S and S' x M with S = diag(s, s, s, 1), S' = diag(1/s, 1/s, 1/s, 1).
  Matrix4 s = identity_matrix();
  Matrix4 s_inv = identity_matrix();
  // With a scale of 2, Minv x S turns a coordinate of 10 into 20, and S' x M halves 20 to 10
  // before M applies, so the two stay inverse to each other.
  s[0] = s[5] = s[10] = static_cast<float>(scale);
  s_inv[0] = s_inv[5] = s_inv[10] = static_cast<float>(1.0 / scale);
  FrameRecord& f = frame(n);
  Matrix4 m;
  Matrix4 minv;
  multiply_matrix(f.minv, s, minv);
  multiply_matrix(s_inv, f.m, m);
  // The scaled matrices replace the old ones, so repeated calls multiply: 2 and then 3 give 6.
  // define_frame_scaled loads the frame first and so starts from the unscaled matrices.
  set_matrices(f, m, minv);
  refresh_composites(n);
  return KF_OK;
}

Status define_frame(int n, std::string_view name) {
  if (!in_range(n)) return KF_FAIL;
  // A failed read has cleared the valid bit, so the old composites can no longer be used although
  // no update follows.
  if (load_frame(n, name) != KF_OK) return KF_FAIL;
  return update_frame(n);
}

Status define_frame_scaled(int n, double scale, std::string_view name) {
  if (!in_range(n)) return KF_FAIL;
  if (load_frame(n, name) != KF_OK) return KF_FAIL;
  return update_frame_scaled(n, scale);
}

Status set_frame_matrices(int n, ConstMatrixRef m, ConstMatrixRef minv) {
  if (!in_range(n)) return KF_FAIL;
  FrameRecord& f = frame(n);
  Matrix4 mm;
  Matrix4 mi;
  // Both matrices are copied before the record is touched, so the arguments may even be the
  // matrices of this same frame.
  copy_matrix(m, mm);
  copy_matrix(minv, mi);
  set_matrices(f, mm, mi);
  f.flags |= kFrameDefined | kFrameValid;
  return update_frame(n);
}

Status get_frame_transform(int n, MatrixRef out) { return get_transform(n, out, false); }
Status get_frame_transform_inv(int n, MatrixRef out) { return get_transform(n, out, true); }

// CALCUL is the common station between frames: to take a point from frame 4 to frame 5, call
// frame_to_calcul(4, p) and then frame_from_calcul(5, p).
Status frame_to_calcul(int n, VecRef point) { return transform_one(n, point, false, Kind::point); }
Status frame_from_calcul(int n, VecRef point) { return transform_one(n, point, true, Kind::point); }
Status frame_dir_to_calcul(int n, VecRef direction) {
  return transform_one(n, direction, false, Kind::direction);
}
Status frame_dir_from_calcul(int n, VecRef direction) {
  return transform_one(n, direction, true, Kind::direction);
}

// The count may be smaller than the span holds; triples after it are left alone.
Status frame_points_to_calcul(int n, std::size_t count, std::span<float> xyz) {
  return transform_many(n, count, xyz, false, Kind::point);
}
Status frame_points_from_calcul(int n, std::size_t count, std::span<float> xyz) {
  return transform_many(n, count, xyz, true, Kind::point);
}
Status frame_dirs_to_calcul(int n, std::size_t count, std::span<float> xyz) {
  return transform_many(n, count, xyz, false, Kind::direction);
}
Status frame_dirs_from_calcul(int n, std::size_t count, std::span<float> xyz) {
  return transform_many(n, count, xyz, true, Kind::direction);
}

}  // namespace kvx
