// Colliders, rigid bodies, ray casts and trigger reports.
// Components move objects through their transforms; the world follows them before each step.
// After every step, for each overlapping pair where one collider is a trigger and one side has
// a rigid body (kinematic or not), on_trigger_stay is called on the components of both objects
// with the other collider; on_trigger_exit once when the overlap ends (also when either side is
// destroyed, disabled or moved away). Overlap means the shapes touch, not just their bounds.
// Ray casts hit triggers too; a ray that starts inside a collider does not hit that collider.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "engine/component.h"
#include "engine/engine.h"

namespace engine {

struct Mesh;
class Rigidbody;
class TypeRegistry;

class Collider : public Component {
 public:
  bool is_trigger = false;
  Vec3 center;  // local offset
  Rigidbody* attached_rigidbody() const;
  uintptr_t backend_handle = 0;  // owned by the physics backend
  uint32_t version = 0;          // bump after changing the shape

  // Enabling and disabling report the collider to the engine's physics service.
  void on_enable() override;
  void on_disable() override;
};

class BoxCollider : public Collider {
 public:
  Vec3 size = Vec3::one();
};
class SphereCollider : public Collider {
 public:
  float radius = 0.5f;
};
class CapsuleCollider : public Collider {
 public:
  float radius = 0.5f;
  float height = 2.0f;
  int direction = 1;  // 0 = X, 1 = Y, 2 = Z
};
// Infinite plane through `center` whose normal is the object's up axis.
class PlaneCollider : public Collider {};
// Triangle mesh (terrain, model). Without `mesh` it takes the mesh of a MeshRenderer on the object.
class MeshCollider : public Collider {
 public:
  std::shared_ptr<Mesh> mesh;
};

class Rigidbody : public Component {
 public:
  bool is_kinematic = false;
  bool use_gravity = true;
  bool freeze_rotation = false;
  float mass = 1;
  Vec3 velocity;
  Vec3 angular_velocity;
};

struct RaycastHit {
  Vec3 point;
  Vec3 normal;
  float distance = 0;
  Collider* collider = nullptr;
  GameObject* object() const { return collider ? collider->object() : nullptr; }
};

constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr uint32_t kAllLayers = 0xffffffffu;

// The physics service (Bullet backend in engine/backends/bullet).
class PhysicsWorld : public System {
 public:
  // Closest hit along the ray within max_distance (infinity allowed) on layers in mask.
  virtual bool raycast(Vec3 origin, Vec3 direction, RaycastHit& hit, float max_distance = kInfinity,
                       uint32_t layer_mask = kAllLayers) = 0;
  Vec3 gravity{0, -9.81f, 0};

  // Called by Collider when it becomes active and enabled, and when it stops being so.
  virtual void collider_enabled(Collider&) {}
  virtual void collider_disabled(Collider&) {}
};

// Overlapping pairs with at least one trigger, kept from one physics step to the next.
// A backend reports the pairs of a step, then dispatch() calls on_trigger_stay on both sides of
// every reported pair and on_trigger_exit on both sides of every pair that was not reported again.
// `key`s order the calls (a backend passes a registration counter, so runs repeat exactly).
class TriggerPairs {
 public:
  void report(Collider& a, uint64_t key_a, Collider& b, uint64_t key_b);
  void dispatch();
  // Ends every pair with `c` now (collider disabled or destroyed): on_trigger_exit on both sides.
  void remove(Collider& c);
  // Forgets everything without calls (the scene is going away).
  void clear();
  bool overlapping(const Collider& a, const Collider& b) const;
  size_t size() const { return current_.size(); }

 private:
  struct Pair {
    Collider* a;
    Collider* b;
    uint64_t key_a, key_b;  // key_a < key_b
    bool operator<(const Pair& o) const { return key_a != o.key_a ? key_a < o.key_a : key_b < o.key_b; }
    bool operator==(const Pair& o) const { return a == o.a && b == o.b; }
  };
  bool is_current(const Pair& p) const;
  std::vector<Pair> current_, reported_;
};

// Calls on_trigger_stay / on_trigger_exit (with `other`) on the running components of the
// collider's object and, when it differs, of its attached rigid body's object.
void send_trigger_stay(Collider& self, Collider& other);
void send_trigger_exit(Collider& self, Collider& other);
// Calls on_mouse_down on the running components of the object.
void send_mouse_down(GameObject& object);

// Scene types: BoxCollider, SphereCollider, CapsuleCollider, PlaneCollider, MeshCollider, Rigidbody.
void register_physics_types(TypeRegistry& registry);
void register_physics_types();  // into the global registry

// Convenience: the engine's physics service, false when there is none.
bool raycast(Engine& e, Vec3 origin, Vec3 direction, RaycastHit& hit, float max_distance = kInfinity,
             uint32_t layer_mask = kAllLayers);

}  // namespace engine
