// Bullet shapes for the engine's colliders, and the shared BVH of each triangle mesh.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include <btBulletCollisionCommon.h>

#include "engine/physics/physics.h"
#include "primitive_rays.h"

namespace engine::bullet {

// The collider classes a shape is built for; a collider's class never changes.
enum class ShapeKind { None, Box, Sphere, Capsule, Plane, Mesh };
ShapeKind shape_kind(const Collider& c);

// What a collider's shape was built from; a change means a rebuild.
struct ShapeKey {
  ShapeKind kind = ShapeKind::None;
  float a = 0, b = 0, c = 0;
  int direction = 0;
  Vec3 scale;
  const Mesh* mesh = nullptr;
  uint32_t mesh_version = 0;
  uint32_t collider_version = 0;
  bool operator==(const ShapeKey&) const = default;
};

// Triangles copied out of a Mesh with their bounding-volume hierarchy.
struct MeshShape {
  std::vector<btScalar> vertices;
  std::vector<int> indices;
  std::unique_ptr<btTriangleIndexVertexArray> array;
  std::unique_ptr<btBvhTriangleMeshShape> bvh;
};

// One BVH per mesh and version, shared by every collider that uses the mesh.
class MeshShapeCache {
 public:
  std::shared_ptr<MeshShape> get(const std::shared_ptr<Mesh>& mesh);

 private:
  struct Entry {
    std::weak_ptr<Mesh> mesh;
    uint32_t version = 0;
    std::weak_ptr<MeshShape> shape;
  };
  std::map<const Mesh*, Entry> entries_;
};

struct BuiltShape {
  std::unique_ptr<btCollisionShape> shape;  // null: nothing to collide with (no mesh, no triangles)
  std::shared_ptr<MeshShape> mesh;          // keeps the BVH alive for a scaled mesh shape
  bool concave = false;                     // planes and meshes cannot be dynamic bodies
  Primitive primitive;                      // boxes, spheres, capsules: what rays are cast against
};

// The mesh a MeshCollider uses: its own, else the MeshRenderer's on the same object.
std::shared_ptr<Mesh> collider_mesh(const MeshCollider& c);
// `kind` is shape_kind(c): the key is read before every step, without a look at the class.
ShapeKey shape_key(const Collider& c, ShapeKind kind, Vec3 scale);
BuiltShape build_shape(const Collider& c, Vec3 scale, MeshShapeCache& meshes);

inline btVector3 to_bt(Vec3 v) { return {v.x, v.y, v.z}; }
inline Vec3 from_bt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion to_bt(Quat q) { return {q.x, q.y, q.z, q.w}; }
inline Quat from_bt(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }

}  // namespace engine::bullet
