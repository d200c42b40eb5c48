/*
 * Ties collider components to the engine's PhysicsWorld and describes the physics components to a
 * TypeRegistry. Colliders announce being enabled and disabled to the world found through
 * physics_of, and raycast asks the same system; without a world these do nothing or report no hit.
 * Registration names each component's fields and the ranges they accept.
 */
#include "engine/physics/physics.h"

#include "engine/reflect.h"
#include "engine/render/render.h"

namespace engine {

// A disabled body does not end the walk: a collider whose own body is off gets an enabled one from
// its parent. Among several on one object, the first in component order wins.
Rigidbody* Collider::attached_rigidbody() const {
  // The nearest enabled one, on the object or an ancestor; no temporary lists.
  for (const GameObject* o = object(); o; o = o->parent())
    for (const auto& c : o->components())
      if (auto* rb = dynamic_cast<Rigidbody*>(c.get()); rb && rb->enabled()) return rb;
  return nullptr;
}

// Null when the component has no engine or the engine has no PhysicsWorld, so callers test the
// result.
static PhysicsWorld* physics_of(const Component& c) {
  return c.has_engine() ? c.engine().system<PhysicsWorld>() : nullptr;
}

void Collider::on_enable() {
  if (auto* w = physics_of(*this)) w->collider_enabled(*this);
}

void Collider::on_disable() {
  if (auto* w = physics_of(*this)) w->collider_disabled(*this);
}

// With no world this returns false and leaves hit untouched.
bool raycast(Engine& e, Vec3 origin, Vec3 direction, RaycastHit& hit, float max_distance, uint32_t layer_mask) {
  auto* w = e.system<PhysicsWorld>();
  return w && w->raycast(origin, direction, hit, max_distance, layer_mask);
}

namespace {

// Starts a builder with the fields the collider types share; the caller chains its own fields and
// ends with add.
template <class T>
TypeBuilder<T> collider_type(const char* name) {
  TypeBuilder<T> b(name);
  b.field("is_trigger", &Collider::is_trigger).field("center", &Collider::center);
  return b;
}

// An empty string means success. For 3 it returns the message and direction keeps its value.
std::string direction_from_json(CapsuleCollider& c, const Json& j, const LoadContext&) {
  long long axis = 0;
  if (!integer_from_json(axis, j, 0, 2).empty()) return "expected 0 (X), 1 (Y) or 2 (Z)";
  c.direction = static_cast<int>(axis);
  return {};
}

}  // namespace

void register_physics_types(TypeRegistry& reg) {
  // Sizes may be zero, while the mass below must be above zero.
  const auto size = ValueRange::at_least(0);
  collider_type<BoxCollider>("BoxCollider").field("size", &BoxCollider::size, size).add(reg);
  collider_type<SphereCollider>("SphereCollider").field("radius", &SphereCollider::radius, size).add(reg);
  collider_type<CapsuleCollider>("CapsuleCollider")
      .field("radius", &CapsuleCollider::radius, size)
      .field("height", &CapsuleCollider::height, size)
      .property("direction", [](const CapsuleCollider& c) { return Json(c.direction); }, direction_from_json)
      .add(reg);
  collider_type<PlaneCollider>("PlaneCollider").add(reg);
  collider_type<MeshCollider>("MeshCollider").field("mesh", &MeshCollider::mesh).add(reg);
  TypeBuilder<Rigidbody>("Rigidbody")
      .field("is_kinematic", &Rigidbody::is_kinematic)
      .field("use_gravity", &Rigidbody::use_gravity)
      .field("freeze_rotation", &Rigidbody::freeze_rotation)
      .field("mass", &Rigidbody::mass, ValueRange::above(0))
      .field("velocity", &Rigidbody::velocity)
      .field("angular_velocity", &Rigidbody::angular_velocity)
      .add(reg);
}

void register_physics_types() { register_physics_types(TypeRegistry::global()); }

}  // namespace engine
