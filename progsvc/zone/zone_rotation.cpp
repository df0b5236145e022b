/*
 * Turns points by an optional rotation of the whole zone, and carries points and boxes between a
 * frame and the computation frame. read_transfrm fills one shared state with a switch and two
 * matrices, which both rotate functions use until the next read or rotation_off. The frame
 * functions do not touch that state: frame_box sends corners through frame_point and gathers their
 * images with box_add.
 */
#include "progsvc/zone/zone_rotation.h"

#include <array>
#include <cmath>
#include <string_view>

#include "progsvc/numio/numeric_io.h"
#include "progsvc/numio/text_records.h"
#include "services/frames/frames_by_reference.h"
#include "services/names/name_resolver.h"

namespace kvx {
namespace {

// Field of the resolved name of transfrm.dat.
constexpr std::size_t kTransfrmNameField = 200;

// Lines L1, L2, L3 of a 3x3 matrix: the images of the x, y and z axes.
using Matrix3 = std::array<std::array<float, 3>, 3>;

struct RotationState {
  bool on = false;
  Matrix3 forward{};
  Matrix3 inverse{};
};

RotationState& state() {
  // Never destroyed: the exit handlers, which run after static destruction when main
  // returns, may still use it.
  static RotationState& s = *new RotationState();
  return s;
}

// Each input coordinate weights one matrix line. With lines (0, 1, 0), (-1, 0, 0), (0, 0, 1), the
// point (2, 5, 1) becomes (-5, 2, 1).
void apply(const Matrix3& m, float x, float y, float z, float& out_x, float& out_y, float& out_z) {
  if (!state().on) {
    out_x = x;
    out_y = y;
    out_z = z;
    return;
  }
  std::array<float, 3> r;
  for (std::size_t k = 0; k < 3; ++k) r[k] = x * m[0][k] + y * m[1][k] + z * m[2][k];
  out_x = r[0];
  out_y = r[1];
  out_z = r[2];
}

void read_matrix(int unit, Matrix3& m) {
  // One read per matrix line, so each starts on a new record of the file.
  for (auto& line : m) numio::read_list(unit, {line[0], line[1], line[2]});
}

}  // namespace

void read_transfrm() {
  RotationState& s = state();
  std::array<char, kTransfrmNameField> name;
  int status = 0;
  resolve_name_f("$KVXZONE/transfrm.dat", name, status);
  const numio::OpenSpec how{std::string_view(name.data(), name.size()), numio::FileStatus::old,
                            numio::Access::sequential, numio::Form::formatted, 0};
  // The status is checked here, so a failed open turns the rotation off and the program goes on.
  if (numio::open(kTransfrmUnit, how, numio::Check::status) != numio::kIoOk) {
    s.on = false;
    return;
  }
  std::int32_t flag = 0;
  numio::read_list(kTransfrmUnit, {flag});
  // With any other flag the matrices keep their former contents, which apply ignores while the
  // switch is off.
  s.on = flag == 1;
  if (s.on) {
    read_matrix(kTransfrmUnit, s.forward);
    read_matrix(kTransfrmUnit, s.inverse);
  }
  numio::close(kTransfrmUnit);
}

void rotate_point(float x, float y, float z, float& out_x, float& out_y, float& out_z) {
  apply(state().forward, x, y, z, out_x, out_y, out_z);
}

void rotate_point_inv(float x, float y, float z, float& out_x, float& out_y, float& out_z) {
  apply(state().inverse, x, y, z, out_x, out_y, out_z);
}

void rotation_off() { state().on = false; }

void frame_point(float x, float y, float z, float& out_x, float& out_y, float& out_z, int frame) {
  const std::array<float, 3> in{x, y, z};
  std::array<float, 3> out{};
  int status = 0;
  frame_to_calcul_f(frame, in, out, status);
  out_x = out[0];
  out_y = out[1];
  out_z = out[2];
}

void frame_point_inv(float x, float y, float z, float& out_x, float& out_y, float& out_z,
                     int frame) {
  const std::array<float, 3> in{x, y, z};
  std::array<float, 3> out{};
  int status = 0;
  frame_from_calcul_f(frame, in, out, status);
  out_x = out[0];
  out_y = out[1];
  out_z = out[2];
}

void frame_box(ConstBox box, Box result, int frame) {
  float bx = 0, by = 0, bz = 0, tx = 0, ty = 0, tz = 0;
  frame_point(0.0f, 0.0f, 0.0f, bx, by, bz, frame);
  frame_point(0.0f, 0.0f, kVerticalProbe, tx, ty, tz, frame);
  const bool tilts =
      std::fabs(bx - tx) > kVerticalTiltTolerance || std::fabs(by - ty) > kVerticalTiltTolerance;
  // The result is filled before the box is read, so the two must not share memory. The reversed
  // bounds let the first corner set both ends of each axis.
  for (std::size_t k = 0; k < 3; ++k) {
    result[2 * k] = kBoxStart;
    result[2 * k + 1] = -kBoxStart;
  }
  const float x1 = box[0], x2 = box[1], y1 = box[2], y2 = box[3], z1 = box[4], z2 = box[5];
  auto add = [&](float x, float y, float z) {
    float px = 0, py = 0, pz = 0;
    frame_point(x, y, z, px, py, pz, frame);
    box_add(px, py, pz, result);
  };
  add(x1, y1, z1);
  add(x2, y1, z1);
  add(x2, y2, z1);
  add(x1, y2, z1);
  add(x1, y1, z2);
  // Without tilt the other top corners have the same x and y as those below them, so they are
  // skipped.
  if (tilts) {
    add(x2, y1, z2);
    add(x2, y2, z2);
    add(x1, y2, z2);
  }
}

void box_add(float x, float y, float z, Box box) {
  const std::array<float, 3> p{x, y, z};
  for (std::size_t k = 0; k < 3; ++k) {
    if (p[k] < box[2 * k]) box[2 * k] = p[k];
    // The negated test also holds for a NaN, which then becomes the maximum; the next point
    // replaces it, as it fails the same comparison.
    if (!(p[k] <= box[2 * k + 1])) box[2 * k + 1] = p[k];
  }
}

}  // namespace kvx
