// The skinned mesh of a species, built around its skeleton: smooth tapered tubes for body,
// neck, tail and limbs, head and jaw, eyes, wing membranes and the species' features.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/math.h"
#include "rig.h"

namespace assetgen {

using engine::Vec2;
using engine::Vec4;

// What a surface is, for the inner contours of the coloring page and the demo colors.
enum class PartKind : uint8_t {
  Background, Body, Head, Jaw, Eye, HindLeg, FrontLeg, Arm, Membrane, Sail, Plate, Spike, Horn, Frill, Crest, Club,
  Dome, Count
};
constexpr uint16_t part_id(PartKind k, int instance = 0) {
  return static_cast<uint16_t>(static_cast<int>(k) * 64 + (instance & 63));
}
constexpr PartKind part_kind(uint16_t id) { return static_cast<PartKind>(id / 64); }

struct Weights {
  std::array<uint16_t, 4> joints{};
  std::array<float, 4> w{};
  void add(int joint, float weight);  // merges, keeps the four strongest
  void normalize();
  Weights blended(const Weights& o, float t) const;  // (1 - t) * this + t * o
};

struct Vertex {
  Vec3 pos;
  Vec3 normal;
  Vec2 uv;
  Weights skin;
  uint16_t part = 0;
};

// One level of detail: body triangles (material 0) and eye triangles (material 1).
struct MeshLevel {
  std::vector<Vertex> vertices;
  std::vector<uint32_t> body;
  std::vector<uint32_t> eyes;
  size_t triangle_count() const { return (body.size() + eyes.size()) / 3; }
};

struct Detail {
  int sides;    // vertices around a tube
  int samples;  // rings per bone segment
};
constexpr std::array<Detail, 3> kLodDetail = {Detail{18, 4}, Detail{10, 2}, Detail{6, 1}};

// Radius of the eye spheres.
float eye_radius(const BodyPlan& p);

// Builds one level in the bind pose; UVs are left for the projection to fill in.
MeshLevel build_mesh(const Skeleton& s, Detail d);

}  // namespace assetgen
