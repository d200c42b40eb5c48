/*
 * Turns engine colliders into Bullet collision shapes and computes the keys that tell when a shape
 * is out of date. The world keeps the key of the last build, compares it with a fresh one, and
 * calls build_shape again when they differ. Boxes, spheres and capsules also yield a Primitive
 * with the same dimensions for exact ray tests. Triangle meshes go through MeshShapeCache, which
 * holds only weak references, so the BuiltShape of a collider is what keeps the shared BVH alive.
 */
#include "bullet_shapes.h"

#include <algorithm>
#include <cmath>

#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>

#include "engine/render/render.h"

namespace engine::bullet {

namespace {

Vec3 abs3(Vec3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }
float max3(Vec3 v) { return std::max({v.x, v.y, v.z}); }

std::unique_ptr<btCollisionShape> capsule(float radius, float height, int direction) {
  float cylinder = std::max(0.0f, height - 2 * radius);
  if (direction == 0) return std::make_unique<btCapsuleShapeX>(radius, cylinder);
  if (direction == 2) return std::make_unique<btCapsuleShapeZ>(radius, cylinder);
  return std::make_unique<btCapsuleShape>(radius, cylinder);
}

}  // namespace

std::shared_ptr<Mesh> collider_mesh(const MeshCollider& c) {
  if (c.mesh) return c.mesh;
  if (auto* r = c.game_object().get_component<MeshRenderer>()) return r->mesh;
  return nullptr;
}

ShapeKind shape_kind(const Collider& c) {
  if (dynamic_cast<const BoxCollider*>(&c)) return ShapeKind::Box;
  if (dynamic_cast<const SphereCollider*>(&c)) return ShapeKind::Sphere;
  if (dynamic_cast<const CapsuleCollider*>(&c)) return ShapeKind::Capsule;
  if (dynamic_cast<const PlaneCollider*>(&c)) return ShapeKind::Plane;
  if (dynamic_cast<const MeshCollider*>(&c)) return ShapeKind::Mesh;
  return ShapeKind::None;
}

// The casts below are unchecked, so kind must match the collider's real class.
ShapeKey shape_key(const Collider& c, ShapeKind kind, Vec3 scale) {
  ShapeKey k;
  k.kind = kind;
  k.scale = scale;
  k.collider_version = c.version;
  switch (kind) {
    case ShapeKind::Box: {
      const Vec3 size = static_cast<const BoxCollider&>(c).size;
      k.a = size.x, k.b = size.y, k.c = size.z;
      break;
    }
    case ShapeKind::Sphere:
      k.a = static_cast<const SphereCollider&>(c).radius;
      break;
    case ShapeKind::Capsule: {
      const auto& cap = static_cast<const CapsuleCollider&>(c);
      k.a = cap.radius, k.b = cap.height, k.direction = cap.direction;
      break;
    }
    case ShapeKind::Plane:
      // A plane is built without its scale, so rescaling one must not cause a rebuild.
      k.scale = {};
      break;
    case ShapeKind::Mesh: {
      auto mesh = collider_mesh(static_cast<const MeshCollider&>(c));
      k.mesh = mesh.get();
      k.mesh_version = mesh ? mesh->version : 0;
      break;
    }
    case ShapeKind::None:
      break;
  }
  return k;
}

std::shared_ptr<MeshShape> MeshShapeCache::get(const std::shared_ptr<Mesh>& mesh) {
  // Drops entries whose mesh or last user is gone, so the map does not grow with dead meshes.
  std::erase_if(entries_, [](const auto& e) { return e.second.mesh.expired() || e.second.shape.expired(); });
  auto it = entries_.find(mesh.get());
  // The map key is a bare address that a new mesh may reuse, hence the comparison with the locked
  // pointer.
  if (it != entries_.end() && it->second.version == mesh->version && it->second.mesh.lock() == mesh)
    if (auto s = it->second.shape.lock()) return s;

  auto s = std::make_shared<MeshShape>();
  const size_t vertex_count = mesh->positions.size();
  for (const Vec3& p : mesh->positions) s->vertices.insert(s->vertices.end(), {p.x, p.y, p.z});
  // Triangles that name a missing vertex are left out rather than read out of bounds.
  for (size_t i = 0; i + 2 < mesh->indices.size(); i += 3) {
    uint32_t a = mesh->indices[i], b = mesh->indices[i + 1], c = mesh->indices[i + 2];
    if (a >= vertex_count || b >= vertex_count || c >= vertex_count) continue;
    s->indices.insert(s->indices.end(), {static_cast<int>(a), static_cast<int>(b), static_cast<int>(c)});
  }
  // Nothing is cached for a mesh without usable triangles; the caller gets a null shape.
  if (s->indices.empty()) return nullptr;

  btIndexedMesh part;
  part.m_numTriangles = static_cast<int>(s->indices.size() / 3);
  // Bullet keeps these pointers instead of copying, so both vectors must stay unchanged while the
  // BVH exists.
  part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(s->indices.data());
  part.m_triangleIndexStride = 3 * sizeof(int);
  part.m_numVertices = static_cast<int>(vertex_count);
  part.m_vertexBase = reinterpret_cast<const unsigned char*>(s->vertices.data());
  part.m_vertexStride = 3 * sizeof(btScalar);
  s->array = std::make_unique<btTriangleIndexVertexArray>();
  s->array->addIndexedMesh(part, PHY_INTEGER);
  s->bvh = std::make_unique<btBvhTriangleMeshShape>(s->array.get(), true, true);
  entries_[mesh.get()] = Entry{mesh, mesh->version, s};
  return s;
}

BuiltShape build_shape(const Collider& c, Vec3 scale, MeshShapeCache& meshes) {
  BuiltShape out;
  const Vec3 s = abs3(scale);
  using Kind = Primitive::Kind;
  if (auto* box = dynamic_cast<const BoxCollider*>(&c)) {
    // Negative sizes or scales are mirrored to positive: size 2, 4, 6 at scale 1, -1, 0.5 gives
    // half extents 1, 2, 1.5.
    Vec3 half = abs3(Vec3{box->size.x * s.x, box->size.y * s.y, box->size.z * s.z}) * 0.5f;
    out.shape = std::make_unique<btBoxShape>(to_bt(half));
    out.primitive = {Kind::Box, half};
  } else if (auto* sphere = dynamic_cast<const SphereCollider*>(&c)) {
    // A sphere stays round under uneven scale by taking the largest axis: radius 0.5 at scale 1,
    // 3, 2 becomes 1.5.
    const float radius = std::fabs(sphere->radius) * max3(s);
    out.shape = std::make_unique<btSphereShape>(radius);
    out.primitive = {Kind::Sphere, {}, radius};
  } else if (auto* cap = dynamic_cast<const CapsuleCollider*>(&c)) {
    int dir = std::clamp(cap->direction, 0, 2);
    // The radius follows the larger scale across the axis and the height the one along it.
    // Direction 1, radius 0.5, height 2 at scale 2, 3, 1 gives radius 1, height 6 and a half
    // segment of 2.
    float across = dir == 0 ? std::max(s.y, s.z) : dir == 1 ? std::max(s.x, s.z) : std::max(s.x, s.y);
    const float radius = std::fabs(cap->radius) * across, height = std::fabs(cap->height) * s[dir];
    out.shape = capsule(radius, height, dir);
    out.primitive = {Kind::Capsule, {}, radius, std::max(0.0f, height - 2 * radius) / 2, dir};
  } else if (dynamic_cast<const PlaneCollider*>(&c)) {
    out.shape = std::make_unique<btStaticPlaneShape>(btVector3(0, 1, 0), 0);
    out.concave = true;
  } else if (auto* mc = dynamic_cast<const MeshCollider*>(&c)) {
    // Set before the early returns, so a collider without a mesh is still never treated as
    // dynamic.
    out.concave = true;
    auto mesh = collider_mesh(*mc);
    if (!mesh) return out;
    out.mesh = meshes.get(mesh);
    if (!out.mesh) return out;
    // The wrapper applies the signed scale over the shared BVH, so differently scaled colliders
    // need no copy of the triangles.
    out.shape = std::make_unique<btScaledBvhTriangleMeshShape>(out.mesh->bvh.get(), to_bt(scale));
  }
  return out;
}

}  // namespace engine::bullet
