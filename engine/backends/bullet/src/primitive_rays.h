// Exact ray intersections with the primitive collider shapes (boxes, spheres, capsules), in
// double precision. Bullet casts rays against convex shapes by an iterative convex cast whose
// error grows with the ray's length and the shape's size; these solve the surface equations.
#pragma once

#include <optional>

#include "engine/math.h"

namespace engine::bullet {

// A primitive in its own frame: centred on the collider's origin, axes along its rotation.
struct Primitive {
  enum class Kind { None, Box, Sphere, Capsule };
  Kind kind = Kind::None;
  Vec3 half;              // box: half extents
  float radius = 0;       // sphere, capsule
  float half_length = 0;  // capsule: half the length of its straight part
  int axis = 1;           // capsule: 0 X, 1 Y, 2 Z
};

struct PrimitiveHit {
  float distance = 0;
  Vec3 point, normal;
};

// The first point where the ray (unit `direction`) enters the primitive posed at `centre` with
// `rotation`, no farther than `max_distance`. A ray that starts inside hits nothing.
std::optional<PrimitiveHit> ray_primitive(const Primitive& p, Vec3 centre, Quat rotation, Vec3 origin, Vec3 direction,
                                          float max_distance);

}  // namespace engine::bullet
