#include "primitive_rays.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace engine::bullet {

namespace {

using D3 = std::array<double, 3>;

D3 d3(Vec3 v) { return {v.x, v.y, v.z}; }
double dot3(const D3& a, const D3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Rotation matrix of a unit quaternion, in doubles; columns are the rotated axes.
struct Frame {
  double m[3][3];
  explicit Frame(Quat q) {
    const double x = q.x, y = q.y, z = q.z, w = q.w;
    m[0][0] = 1 - 2 * (y * y + z * z), m[0][1] = 2 * (x * y - z * w), m[0][2] = 2 * (x * z + y * w);
    m[1][0] = 2 * (x * y + z * w), m[1][1] = 1 - 2 * (x * x + z * z), m[1][2] = 2 * (y * z - x * w);
    m[2][0] = 2 * (x * z - y * w), m[2][1] = 2 * (y * z + x * w), m[2][2] = 1 - 2 * (x * x + y * y);
  }
  D3 to_local(const D3& v) const {
    return {m[0][0] * v[0] + m[1][0] * v[1] + m[2][0] * v[2], m[0][1] * v[0] + m[1][1] * v[1] + m[2][1] * v[2],
            m[0][2] * v[0] + m[1][2] * v[1] + m[2][2] * v[2]};
  }
  D3 to_world(const D3& v) const {
    return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2], m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
            m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
  }
};

// A hit in the primitive's frame: distance along the ray, point and outward normal.
struct LocalHit {
  double t;
  D3 point, normal;
};

std::optional<LocalHit> box(const D3& o, const D3& d, Vec3 half_extents) {
  const D3 h = d3(half_extents);
  double t_near = -INFINITY, t_far = INFINITY;
  int entry_axis = -1;
  for (int i = 0; i < 3; ++i) {
    if (d[i] == 0) {
      if (std::fabs(o[i]) > h[i]) return std::nullopt;
      continue;
    }
    double t1 = (-h[i] - o[i]) / d[i], t2 = (h[i] - o[i]) / d[i];
    if (t1 > t2) std::swap(t1, t2);
    if (t1 > t_near) {
      t_near = t1;
      entry_axis = i;
    }
    t_far = std::min(t_far, t2);
  }
  if (entry_axis < 0 || t_near < 0 || t_near > t_far) return std::nullopt;
  LocalHit hit{t_near, {o[0] + d[0] * t_near, o[1] + d[1] * t_near, o[2] + d[2] * t_near}, {0, 0, 0}};
  // The entry face's coordinate is the face's own, not a sum that rounds.
  const double side = d[entry_axis] > 0 ? -1 : 1;
  hit.point[entry_axis] = side * h[entry_axis];
  hit.normal[entry_axis] = side;
  return hit;
}

// Ray against the sphere of radius r around `c`; a ray from inside finds nothing.
std::optional<LocalHit> sphere(const D3& o, const D3& d, const D3& c, double r) {
  const D3 oc{o[0] - c[0], o[1] - c[1], o[2] - c[2]};
  const double b = dot3(oc, d), cc = dot3(oc, oc) - r * r;
  if (cc < 0) return std::nullopt;
  const double disc = b * b - cc;
  if (disc < 0 || b > 0) return std::nullopt;
  const double t = -b - std::sqrt(disc);
  if (t < 0) return std::nullopt;
  LocalHit hit{t, {o[0] + d[0] * t, o[1] + d[1] * t, o[2] + d[2] * t}, {}};
  for (int i = 0; i < 3; ++i) hit.normal[i] = (hit.point[i] - c[i]) / r;
  return hit;
}

// Capsule along axis k: a cylinder of radius r over |x_k| <= hl, capped by half spheres.
std::optional<LocalHit> capsule(const D3& o, const D3& d, int k, double r, double hl) {
  const int u = (k + 1) % 3, v = (k + 2) % 3;
  // Inside when the nearest point of the core segment is closer than the radius.
  const double along = std::clamp(o[k], -hl, hl);
  const D3 to_core{o[0] - (k == 0 ? along : 0), o[1] - (k == 1 ? along : 0), o[2] - (k == 2 ? along : 0)};
  if (dot3(to_core, to_core) < r * r) return std::nullopt;

  std::optional<LocalHit> best;
  const double a = d[u] * d[u] + d[v] * d[v];
  if (a > 0) {
    const double b = o[u] * d[u] + o[v] * d[v], cc = o[u] * o[u] + o[v] * o[v] - r * r;
    const double disc = b * b - a * cc;
    if (disc >= 0) {
      const double t = (-b - std::sqrt(disc)) / a;
      const double x = o[k] + d[k] * t;
      if (t >= 0 && std::fabs(x) <= hl) {
        LocalHit hit{t, {o[0] + d[0] * t, o[1] + d[1] * t, o[2] + d[2] * t}, {0, 0, 0}};
        hit.normal[u] = hit.point[u] / r;
        hit.normal[v] = hit.point[v] / r;
        best = hit;
      }
    }
  }
  for (double end : {-hl, hl}) {
    D3 c{0, 0, 0};
    c[k] = end;
    auto cap = sphere(o, d, c, r);
    // Only the outer half of each end sphere is the capsule's surface.
    if (cap && (end < 0 ? cap->point[k] <= end : cap->point[k] >= end) && (!best || cap->t < best->t)) best = cap;
  }
  return best;
}

}  // namespace

std::optional<PrimitiveHit> ray_primitive(const Primitive& p, Vec3 centre, Quat rotation, Vec3 origin, Vec3 direction,
                                          float max_distance) {
  const Frame frame(rotation);
  const D3 c = d3(centre);
  const D3 rel{static_cast<double>(origin.x) - c[0], static_cast<double>(origin.y) - c[1], static_cast<double>(origin.z) - c[2]};
  const D3 o = frame.to_local(rel), d = frame.to_local(d3(direction));
  std::optional<LocalHit> hit;
  switch (p.kind) {
    case Primitive::Kind::Box: hit = box(o, d, p.half); break;
    case Primitive::Kind::Sphere: hit = sphere(o, d, {0, 0, 0}, p.radius); break;
    case Primitive::Kind::Capsule: hit = capsule(o, d, p.axis, p.radius, p.half_length); break;
    case Primitive::Kind::None: break;
  }
  if (!hit || hit->t > max_distance) return std::nullopt;
  const D3 point = frame.to_world(hit->point), normal = frame.to_world(hit->normal);
  PrimitiveHit out;
  out.distance = static_cast<float>(hit->t);
  out.point = Vec3{static_cast<float>(c[0] + point[0]), static_cast<float>(c[1] + point[1]), static_cast<float>(c[2] + point[2])};
  out.normal = normalize(Vec3{static_cast<float>(normal[0]), static_cast<float>(normal[1]), static_cast<float>(normal[2])});
  return out;
}

}  // namespace engine::bullet
