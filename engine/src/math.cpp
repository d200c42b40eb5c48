/*
 * Vector, quaternion and matrix arithmetic, scalar helpers and a seeded random generator. Matrices
 * act on column vectors and, like quaternions, compose right to left, so the rightmost factor is
 * applied first. Rotations are built as quaternions and turned into matrices by rotating the three
 * axes. Where normalizing or inverting would divide by a length or determinant close to zero, the
 * result is a zero vector or identity instead.
 */
#include "engine/math.h"

#include <algorithm>

namespace engine {

float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float length(Vec3 v) { return std::sqrt(dot(v, v)); }
// A vector of length 1e-12 or less gives the zero vector, which look_rotation tests for.
Vec3 normalize(Vec3 v) {
  float len = length(v);
  return len > 1e-12f ? v / len : Vec3{};
}
Vec3 lerp(Vec3 a, Vec3 b, float t) {
  t = mathf::clamp01(t);
  return a + (b - a) * t;
}
float dot(Vec4 a, Vec4 b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

// ---- Quat ----

Quat Quat::angle_axis(float degrees, Vec3 axis) {
  Vec3 n = normalize(axis);
  float half = degrees * kDeg2Rad * 0.5f;
  float s = std::sin(half);
  return {n.x * s, n.y * s, n.z * s, std::cos(half)};
}

// Applies z first, then x, then y; euler_angles takes a rotation apart in the same order, so the
// two must change together.
Quat Quat::euler(float x, float y, float z) {
  return angle_axis(y, Vec3::up()) * angle_axis(x, Vec3::right()) * angle_axis(z, Vec3::forward());
}

static Quat from_basis(Vec3 x, Vec3 y, Vec3 z) {
  // Columns x, y, z of a rotation matrix.
  float m00 = x.x, m10 = x.y, m20 = x.z;
  float m01 = y.x, m11 = y.y, m21 = y.z;
  float m02 = z.x, m12 = z.y, m22 = z.z;
  float trace = m00 + m11 + m22;
  Quat q;
  // Each branch divides by four times one quaternion component, chosen to be well away from zero.
  // Identity has trace 3, so s = 4 and w = 1; a half turn about x has trace -1 and m00 = 1, so the
  // next branch gets s = 4 and x = 1.
  if (trace > 0) {
    float s = std::sqrt(trace + 1.0f) * 2;
    q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
  } else if (m00 > m11 && m00 > m22) {
    float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
    q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
  } else if (m11 > m22) {
    float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
    q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
  } else {
    float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
    q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
  }
  return q.normalized();
}

Quat Quat::look_rotation(Vec3 forward, Vec3 up) {
  Vec3 z = normalize(forward);
  if (length(z) < 1e-6f) return identity();
  Vec3 x = cross(up, z);
  if (length(x) < 1e-6f) {
    // forward parallel to up: pick any perpendicular right axis
    x = cross(std::fabs(z.y) < 0.99f ? Vec3::up() : Vec3::forward(), z);
  }
  x = normalize(x);
  // Recomputed from z and x, so the basis is orthogonal even when the given up leans towards
  // forward.
  Vec3 y = cross(z, x);
  return from_basis(x, y, z);
}

Quat Quat::from_to(Vec3 from, Vec3 to) {
  Vec3 a = normalize(from), b = normalize(to);
  float d = dot(a, b);
  if (d > 0.999999f) return identity();
  // Opposite directions have a zero cross product, so a perpendicular axis is picked: from right,
  // or from up when a lies along right.
  if (d < -0.999999f) {
    Vec3 axis = cross(Vec3::right(), a);
    if (length(axis) < 1e-6f) axis = cross(Vec3::up(), a);
    return angle_axis(180.0f, axis);
  }
  Vec3 c = cross(a, b);
  // The half angle comes without trigonometry: at 90 degrees c has length 1 and w is 1, which
  // normalizes to sin and cos of 45 degrees. A zero input vector gives c = 0 and d = 0 and so
  // identity.
  return Quat{c.x, c.y, c.z, 1.0f + d}.normalized();
}

Quat Quat::operator*(Quat o) const {
  return {w * o.x + x * o.w + y * o.z - z * o.y, w * o.y - x * o.z + y * o.w + z * o.x,
          w * o.z + x * o.y - y * o.x + z * o.w, w * o.w - x * o.x - y * o.y - z * o.z};
}

// Holds for unit quaternions; nothing is normalized here, which is why Mat4::rotation does so
// first.
Vec3 Quat::operator*(Vec3 v) const {
  Vec3 u{x, y, z};
  Vec3 t = cross(u, v) * 2.0f;
  return v + t * w + cross(u, t);
}

Quat Quat::inverse() const {
  float n = x * x + y * y + z * z + w * w;
  if (n < 1e-20f) return identity();
  return {-x / n, -y / n, -z / n, w / n};
}

Quat Quat::normalized() const {
  float n = std::sqrt(x * x + y * y + z * z + w * w);
  if (n < 1e-20f) return identity();
  return {x / n, y / n, z / n, w / n};
}

Vec3 Quat::euler_angles() const {
  Quat q = normalized();
  float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
  float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
  float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
  float m00 = 1 - 2 * (yy + zz), m02 = 2 * (xz + wy);
  float m10 = 2 * (xy + wz), m11 = 1 - 2 * (xx + zz), m12 = 2 * (yz - wx);
  float m20 = 2 * (xz - wy), m22 = 1 - 2 * (xx + yy);
  // m12 is -sin(x). Rounding can carry it just past 1, where asin would return NaN.
  float sx = mathf::clamp(-m12, -1.0f, 1.0f);
  float ex = std::asin(sx), ey, ez;
  // Near x = +-90 degrees y and z turn about the same axis and m02, m22, m10 and m11 fade to zero,
  // so z is set to 0 and y takes the whole turn.
  if (std::fabs(sx) < 0.99999f) {
    ey = std::atan2(m02, m22);
    ez = std::atan2(m10, m11);
  } else {
    ey = std::atan2(-m20, m00);
    ez = 0;
  }
  auto wrap = [](float rad) {
    // Maps -90 to 270. A tiny negative angle can round up to exactly 360, which the next line
    // turns into 0.
    float d = mathf::repeat(rad * kRad2Deg, 360.0f);
    return d >= 360.0f ? 0.0f : d;
  };
  return {wrap(ex), wrap(ey), wrap(ez)};
}

float dot(Quat a, Quat b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

Quat nlerp(Quat a, Quat b, float t) {
  t = mathf::clamp01(t);
  // q and -q are the same rotation; flipping b takes the shorter way round.
  if (dot(a, b) < 0) b = {-b.x, -b.y, -b.z, -b.w};
  Quat r{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
  return r.normalized();
}

Quat slerp(Quat a, Quat b, float t) {
  t = mathf::clamp01(t);
  float d = dot(a, b);
  if (d < 0) {
    b = {-b.x, -b.y, -b.z, -b.w};
    d = -d;
  }
  // sin(theta) goes to zero as the two meet, so close pairs are blended linearly instead of
  // dividing by it.
  if (d > 0.9995f) return nlerp(a, b, t);
  float theta = std::acos(d);
  float s = std::sin(theta);
  float wa = std::sin((1 - t) * theta) / s, wb = std::sin(t * theta) / s;
  return Quat{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb}.normalized();
}

float angle_between(Quat a, Quat b) {
  float d = std::fabs(dot(a.normalized(), b.normalized()));
  return 2.0f * std::acos(std::min(d, 1.0f)) * kRad2Deg;
}

// ---- Mat4 ----

Mat4 Mat4::translation(Vec3 t) {
  Mat4 r;
  r.at(0, 3) = t.x;
  r.at(1, 3) = t.y;
  r.at(2, 3) = t.z;
  return r;
}

Mat4 Mat4::scaling(Vec3 s) {
  Mat4 r;
  r.at(0, 0) = s.x;
  r.at(1, 1) = s.y;
  r.at(2, 2) = s.z;
  return r;
}

Mat4 Mat4::rotation(Quat q) {
  q = q.normalized();
  Vec3 x = q * Vec3::right(), y = q * Vec3::up(), z = q * Vec3::forward();
  Mat4 r;
  r.at(0, 0) = x.x; r.at(1, 0) = x.y; r.at(2, 0) = x.z;
  r.at(0, 1) = y.x; r.at(1, 1) = y.y; r.at(2, 1) = y.z;
  r.at(0, 2) = z.x; r.at(1, 2) = z.y; r.at(2, 2) = z.z;
  return r;
}

Mat4 Mat4::trs(Vec3 t, Quat r, Vec3 s) { return translation(t) * rotation(r) * scaling(s); }

// The camera looks down -z and depth lands in -1 to 1. With near 1 and far 3 the third row holds
// -2 and -3: z = -1 gives (2 - 3) / 1 = -1, z = -3 gives (6 - 3) / 3 = 1.
Mat4 Mat4::perspective(float fov_y, float aspect, float near_z, float far_z) {
  float f = 1.0f / std::tan(fov_y * kDeg2Rad * 0.5f);
  Mat4 r;
  for (float& v : r.m) v = 0;
  r.at(0, 0) = f / aspect;
  r.at(1, 1) = f;
  r.at(2, 2) = -(far_z + near_z) / (far_z - near_z);
  r.at(2, 3) = -2.0f * far_z * near_z / (far_z - near_z);
  r.at(3, 2) = -1.0f;
  return r;
}

Mat4 Mat4::ortho(float l, float rgt, float b, float t, float n, float f) {
  Mat4 r;
  r.at(0, 0) = 2 / (rgt - l);
  r.at(1, 1) = 2 / (t - b);
  r.at(2, 2) = -2 / (f - n);
  r.at(0, 3) = -(rgt + l) / (rgt - l);
  r.at(1, 3) = -(t + b) / (t - b);
  r.at(2, 3) = -(f + n) / (f - n);
  return r;
}

Mat4 Mat4::operator*(const Mat4& o) const {
  Mat4 r;
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += at(row, k) * o.at(k, c);
      r.at(row, c) = s;
    }
  return r;
}

Vec4 Mat4::operator*(Vec4 v) const {
  Vec4 r;
  for (int row = 0; row < 4; ++row)
    r[row] = at(row, 0) * v.x + at(row, 1) * v.y + at(row, 2) * v.z + at(row, 3) * v.w;
  return r;
}

Vec3 Mat4::transform_point(Vec3 p) const {
  Vec4 r = (*this) * Vec4(p, 1.0f);
  // The divide matters after a projection; with w near zero the undivided xyz is returned.
  if (std::fabs(r.w) > 1e-12f && r.w != 1.0f) return r.xyz() / r.w;
  return r.xyz();
}

Vec3 Mat4::transform_vector(Vec3 v) const { return ((*this) * Vec4(v, 0.0f)).xyz(); }

Mat4 Mat4::transposed() const {
  Mat4 r;
  for (int row = 0; row < 4; ++row)
    for (int c = 0; c < 4; ++c) r.at(row, c) = at(c, row);
  return r;
}

Mat4 Mat4::inverse() const {
  const float* a = m;
  float inv[16];
  inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
           a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
  inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
           a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
  inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
           a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
  inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
            a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
  inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
           a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
  inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
           a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
  inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
           a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
  inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
            a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
  inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
           a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
  inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
           a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
  inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
            a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
  inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
            a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
  inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
           a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
  inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
           a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
  inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
            a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
  inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
            a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
  float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
  // A singular matrix gives identity. The limit is absolute: a uniform scale of 1e-7 has
  // determinant 1e-21 and falls under it.
  if (std::fabs(det) < 1e-20f) return identity();
  Mat4 r;
  for (int i = 0; i < 16; ++i) r.m[i] = inv[i] / det;
  return r;
}

// ---- scalar helpers ----

namespace mathf {
float repeat(float t, float length) {
  if (length <= 0) return 0;
  // repeat(-90, 360) has floor(-0.25) = -1 and gives 270. Rounding can make the result equal to
  // length itself.
  return clamp(t - std::floor(t / length) * length, 0.0f, length);
}

float delta_angle(float current, float target) {
  // From 350 to 10 the difference -340 repeats to 20; from 10 to 350 it is 340 and becomes -20.
  float d = repeat(target - current, 360.0f);
  if (d > 180.0f) d -= 360.0f;
  return d;
}

float round_half_even(float v) {
  float r = std::round(v);  // halves away from zero
  // 2.5 becomes 2 * round(1.25) = 2 and 3.5 becomes 2 * round(1.75) = 4.
  if (std::fabs(v - std::trunc(v)) == 0.5f) r = 2.0f * std::round(v * 0.5f);
  return r;
}
}  // namespace mathf

// ---- Random (PCG32) ----

void Random::set_seed(uint64_t seed) {
  state_ = 0;
  // The increment has to be odd for the generator to reach its full period.
  inc_ = (seed << 1u) | 1u;
  next_u32();
  state_ += seed;
  next_u32();
}

uint32_t Random::next_u32() {
  uint64_t old = state_;
  state_ = old * 6364136223846793005ULL + inc_;
  uint32_t xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
  uint32_t rot = static_cast<uint32_t>(old >> 59u);
  // The mask keeps the left shift at 0 when rot is 0; shifting by 32 would be undefined.
  return (xorshifted >> rot) | (xorshifted << ((-rot) & 31));
}

float Random::range(float lo, float hi) {
  // 24 random bits over 2^24 - 1 so that both ends are reachable.
  double u = static_cast<double>(next_u32() >> 8) / static_cast<double>((1u << 24) - 1);
  return static_cast<float>(lo + (static_cast<double>(hi) - lo) * u);
}

int Random::range(int lo, int hi) {
  // An empty range returns lo without drawing a number, so the sequence does not advance.
  if (hi <= lo) return lo;
  uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo);
  // The upper half of the 64-bit product is below span, so hi itself is not returned. For range(1,
  // 7) a draw of 2^31 gives (6 * 2^31) >> 32 = 3 and the result 4.
  return lo + static_cast<int>((static_cast<uint64_t>(next_u32()) * span) >> 32);
}

}  // namespace engine
