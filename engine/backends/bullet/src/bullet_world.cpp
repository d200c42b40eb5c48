#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <unordered_map>

#include <btBulletDynamicsCommon.h>

#include "engine_bullet/bullet.h"
#include "bullet_shapes.h"
#include "capsule_mesh_collision.h"
#include "engine/gui/ui.h"
#include "engine/render/render.h"
#include "engine/scene.h"

namespace engine::bullet {

namespace {

// A collider as the Bullet world holds it.
struct Record {
  Collider* collider = nullptr;
  uint64_t key = 0;  // registration order: makes pair reports repeatable
  ShapeKind kind = ShapeKind::None;
  ShapeKey shape_key;
  BuiltShape shape;
  std::unique_ptr<btCollisionObject> object;  // a btRigidBody when `built_body`
  bool built_body = false;  // `body` when the object was built (resolving may change `body` first)
  bool trigger = false;
  Rigidbody* rigidbody = nullptr;  // attached rigid body, compared only
  bool body = false;               // this collider is its rigid body's shape
  bool dynamic = false;            // moved by the simulation
  bool stale = false;              // rigid body gone: resolve again before the next step
  // What resolving the body reads, gathered again only when the scene's structure changed: the
  // rigid bodies on the collider's object and its ancestors (nearest first, in component order)
  // and the colliders on its object. Their flags (enabled, active, trigger) are read each time.
  std::vector<Rigidbody*> bodies;
  std::vector<const Collider*> siblings;
  uint64_t gathered_at = 0;  // the scene's structure version then; 0: never
  // World pose the collision object was last given (collider origin, object rotation, scale).
  Vec3 origin;
  Quat rotation;
  Vec3 scale;
  bool posed = false;
  int layer = -1;  // the layer list this record is filed in; -1: none (outside 0..31)

  bool plane() const { return shape.shape && shape.shape->getShapeType() == STATIC_PLANE_PROXYTYPE; }
  bool primitive() const { return shape.shape && shape.primitive.kind != Primitive::Kind::None; }
  btRigidBody* rigid() const { return built_body ? static_cast<btRigidBody*>(object.get()) : nullptr; }
};

Record* record_of(const btCollisionObject* o) { return o ? static_cast<Record*>(o->getUserPointer()) : nullptr; }
Record* record_of(const btBroadphaseProxy* p) {
  return p ? record_of(static_cast<const btCollisionObject*>(p->m_clientObject)) : nullptr;
}

constexpr int kLayers = 32;
// Up to this many colliders on a ray's layers are tested one by one rather than found through
// the broadphase, which also walks past the colliders of other layers.
constexpr size_t kDirectRayColliders = 16;

bool valid_layer(int layer) { return layer >= 0 && layer < kLayers; }
bool layer_in_mask(int layer, uint32_t mask) { return valid_layer(layer) && (mask & (1u << layer)) != 0; }
bool in_mask(const GameObject& o, uint32_t mask) { return layer_in_mask(o.layer, mask); }

// The collider that shapes a rigid body: the object's first non-trigger collider, else its first
// (of those active and enabled). `colliders` are the object's, in component order.
const Collider* primary_collider(const std::vector<const Collider*>& colliders) {
  const Collider* first = nullptr;
  for (const Collider* c : colliders) {
    if (!c->is_active_and_enabled()) continue;
    if (!c->is_trigger) return c;
    if (!first) first = c;
  }
  return first;
}

// As Collider::attached_rigidbody: the first enabled one.
Rigidbody* first_enabled(const std::vector<Rigidbody*>& bodies) {
  for (Rigidbody* rb : bodies)
    if (rb->enabled()) return rb;
  return nullptr;
}

uint64_t structure_version(const GameObject& o) { return o.scene() ? o.scene()->structure_version() : 0; }

// Broadphase pairs worth a narrow-phase test: a simulated body against anything, or a trigger
// against a collider with a rigid body (kinematic or not); never two colliders of one object or
// one rigid body. Triggers between colliders without rigid bodies are not looked for: a water
// trigger lying in a large terrain would otherwise cost a box-triangle test per step for every
// terrain triangle it covers.
struct PairFilter : btOverlapFilterCallback {
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
    const Record* a = record_of(p0);
    const Record* b = record_of(p1);
    if (!a || !b) return true;
    if (a->collider->object() == b->collider->object()) return false;
    if (a->rigidbody && a->rigidbody == b->rigidbody) return false;
    if (a->dynamic || b->dynamic) return true;
    return (a->trigger || b->trigger) && (a->rigidbody || b->rigidbody);
  }
};

// Bullet casts the ray against meshes; the primitives along it are only collected, to be
// intersected exactly afterwards (Bullet's convex cast misses by up to a few thousandths of the
// ray's length, and rays reach across the whole layer).
struct LayerRayCallback : btCollisionWorld::ClosestRayResultCallback {
  LayerRayCallback(const btVector3& from, const btVector3& to, uint32_t mask)
      : ClosestRayResultCallback(from, to), mask(mask) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    const Record* r = record_of(proxy);
    if (!r || r->plane() || !in_mask(*r->collider->object(), mask)) return false;
    if (!r->primitive()) return true;
    primitives.push_back(r);
    return false;
  }
  uint32_t mask;
  mutable std::vector<const Record*> primitives;
};

// Bullet reports a scaled mesh's normal from the unscaled triangle; scaling a normal takes the
// inverse scale. The normal faces the ray.
Vec3 surface_normal(const Record& r, Vec3 reported, Vec3 ray_dir) {
  Vec3 n = reported;
  if (r.shape.mesh && !(r.scale == Vec3::one())) {
    Vec3 local = r.rotation.inverse() * n;
    Vec3 s = r.scale;
    local = {s.x != 0 ? local.x / s.x : 0, s.y != 0 ? local.y / s.y : 0, s.z != 0 ? local.z / s.z : 0};
    n = r.rotation * local;
  }
  n = normalize(n);
  return dot(n, ray_dir) > 0 ? -n : n;
}

bool manifold_touches(const btPersistentManifold& m) {
  for (int i = 0; i < m.getNumContacts(); ++i)
    if (m.getContactPoint(i).getDistance() <= 0) return true;
  return false;
}

}  // namespace

class BulletWorld : public PhysicsWorld {
 public:
  BulletWorld()
      : dispatcher_(&config_), world_(&dispatcher_, &broadphase_, &solver_, &config_) {
    world_.getPairCache()->setOverlapFilterCallback(&filter_);
    use_capsule_mesh_collision(dispatcher_);
    world_.setGravity(to_bt(gravity));
  }
  ~BulletWorld() override { remove_all(); }

  bool raycast(Vec3 origin, Vec3 direction, RaycastHit& hit, float max_distance, uint32_t layer_mask) override;

  void collider_enabled(Collider& c) override;
  void collider_disabled(Collider& c) override;
  void on_scene_loaded(Scene& s) override;
  void on_scene_unloading(Scene&) override;
  void on_component_destroyed(Component& c) override;
  void fixed_step(float dt) override;
  void after_input() override;

 private:
  void sync_all();
  // Before a step every record resolves its body again and leaves the broadphase bounds to the
  // step, which recomputes them for every object; a query needs the bounds now.
  enum class SyncFor { Step, Query };
  bool sync_record(Record& r, SyncFor purpose);
  void resolve_body(Record& r);
  void gather_body_candidates(Record& r);
  void rebuild(Record& r);
  void take_out(Record& r);
  void put_in(Record& r);
  void pose(Record& r, bool force, bool update_bounds = true);
  void push_body_state(Record& r);
  void pull_body_state(Record& r);
  void report_trigger_pairs();
  void remove_all();
  void sync_layers(uint32_t layers);
  void file(Record& r);
  void unfile(Record& r);
  void bounds_changed(const Record& r);
  float reach_from(Vec3 origin, uint32_t mask);
  void ray_test(const btVector3& from, const btVector3& to, uint32_t mask, LayerRayCallback& cb);
  bool raycast_planes(Vec3 origin, Vec3 dir, float max_distance, uint32_t mask, RaycastHit& hit);

  btDefaultCollisionConfiguration config_;
  btCollisionDispatcher dispatcher_;
  btDbvtBroadphase broadphase_;
  btSequentialImpulseConstraintSolver solver_;
  btDiscreteDynamicsWorld world_;
  PairFilter filter_;
  MeshShapeCache meshes_;

  std::vector<std::unique_ptr<Record>> records_;  // registration order
  std::unordered_map<const Collider*, Record*> by_collider_;
  uint64_t next_key_ = 1;
  TriggerPairs pairs_;

  // Records by the layer of their object, each list in registration order, so that a query
  // touches only the layers its mask names. Kept up to date by every step and every query; an
  // object moved onto another layer is refiled at the next step (or by a query of its old layer).
  struct Layer {
    std::vector<Record*> colliders;
    std::vector<Record*> planes;  // the colliders whose shape is an infinite plane
    bool bounds_dirty = true;
    bool has_bounds = false;
    btVector3 bounds_min, bounds_max;  // of the finite shapes
  };
  std::array<Layer, kLayers> layers_;
};

// ---- registration ----

void BulletWorld::collider_enabled(Collider& c) {
  if (by_collider_.count(&c) || !c.is_active_and_enabled()) return;
  auto r = std::make_unique<Record>();
  r->collider = &c;
  r->key = next_key_++;
  r->kind = shape_kind(c);
  by_collider_[&c] = r.get();
  records_.push_back(std::move(r));
  Record& rec = *records_.back();
  resolve_body(rec);
  rebuild(rec);
  file(rec);
}

void BulletWorld::collider_disabled(Collider& c) {
  auto it = by_collider_.find(&c);
  if (it == by_collider_.end()) return;
  Record* r = it->second;
  take_out(*r);
  unfile(*r);
  by_collider_.erase(it);
  std::erase_if(records_, [r](const auto& p) { return p.get() == r; });
  pairs_.remove(c);
}

void BulletWorld::on_scene_loaded(Scene& s) {
  // Colliders already enabled before this service existed.
  s.for_each_object([&](GameObject& o) {
    for (Collider* c : o.get_components<Collider>()) collider_enabled(*c);
  });
}

void BulletWorld::on_scene_unloading(Scene&) {
  // The whole scene goes: no exit calls into objects that are being torn down.
  pairs_.clear();
  remove_all();
}

void BulletWorld::on_component_destroyed(Component& c) {
  if (auto* col = dynamic_cast<Collider*>(&c)) {
    collider_disabled(*col);
  } else if (auto* rb = dynamic_cast<Rigidbody*>(&c)) {
    for (auto& r : records_)
      if (r->rigidbody == rb) r->stale = true;
  }
}

void BulletWorld::remove_all() {
  for (auto& r : records_) take_out(*r);
  records_.clear();
  by_collider_.clear();
  for (Layer& l : layers_) l = Layer{};
}

// ---- building ----

void BulletWorld::gather_body_candidates(Record& r) {
  r.bodies.clear();
  r.siblings.clear();
  const GameObject& obj = r.collider->game_object();
  for (const GameObject* o = &obj; o; o = o->parent())
    for (const auto& c : o->components())
      if (auto* rb = dynamic_cast<Rigidbody*>(c.get())) r.bodies.push_back(rb);
  for (const auto& c : obj.components())
    if (auto* col = dynamic_cast<const Collider*>(c.get())) r.siblings.push_back(col);
  r.gathered_at = structure_version(obj);
}

void BulletWorld::resolve_body(Record& r) {
  Rigidbody* rb = nullptr;
  if (!r.stale) {
    const uint64_t now = structure_version(r.collider->game_object());
    if (now == 0 || r.gathered_at != now) gather_body_candidates(r);
    rb = first_enabled(r.bodies);
  }
  r.stale = false;
  r.rigidbody = rb;
  r.body = rb && rb->object() == r.collider->object() && primary_collider(r.siblings) == r.collider;
}

void BulletWorld::take_out(Record& r) {
  if (!r.object) return;
  if (auto* body = r.rigid())
    world_.removeRigidBody(body);
  else
    world_.removeCollisionObject(r.object.get());
  r.object.reset();
  r.built_body = false;
}

void BulletWorld::put_in(Record& r) {
  const short group = btBroadphaseProxy::DefaultFilter, mask = btBroadphaseProxy::AllFilter;
  if (auto* body = r.rigid())
    world_.addRigidBody(body, group, mask);
  else
    world_.addCollisionObject(r.object.get(), group, mask);
}

void BulletWorld::rebuild(Record& r) {
  take_out(r);
  GameObject& obj = r.collider->game_object();
  r.scale = obj.lossy_scale();
  r.shape_key = shape_key(*r.collider, r.kind, r.scale);
  r.shape = build_shape(*r.collider, r.scale, meshes_);
  r.trigger = r.collider->is_trigger;
  r.dynamic = r.body && !r.rigidbody->is_kinematic && !r.shape.concave;
  r.posed = false;
  bounds_changed(r);
  if (!r.shape.shape) return;

  int flags = r.trigger ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0;
  if (r.body) {
    float mass = r.dynamic ? std::max(r.rigidbody->mass, 1e-4f) : 0.0f;
    btVector3 inertia(0, 0, 0);
    if (r.dynamic) r.shape.shape->calculateLocalInertia(mass, inertia);
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, r.shape.shape.get(), inertia);
    auto body = std::make_unique<btRigidBody>(info);
    body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    if (!r.dynamic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    r.object = std::move(body);
    r.built_body = true;
  } else {
    r.object = std::make_unique<btCollisionObject>();
    r.object->setCollisionShape(r.shape.shape.get());
    flags |= btCollisionObject::CF_STATIC_OBJECT;
  }
  r.object->setCollisionFlags(r.object->getCollisionFlags() | flags);
  r.object->setActivationState(DISABLE_DEACTIVATION);
  r.object->setUserPointer(&r);
  pose(r, true);
  put_in(r);
}

// Gives the collision object the collider's current world pose when it changed.
void BulletWorld::pose(Record& r, bool force, bool update_bounds) {
  GameObject& obj = r.collider->game_object();
  Vec3 origin = obj.transform_point(r.collider->center);
  Quat rotation = obj.rotation();
  if (!force && r.posed && origin == r.origin && rotation == r.rotation) return;
  r.origin = origin;
  r.rotation = rotation;
  r.posed = true;
  bounds_changed(r);
  if (!r.object) return;
  btTransform t(to_bt(rotation).normalized(), to_bt(origin));
  r.object->setWorldTransform(t);
  r.object->setInterpolationWorldTransform(t);
  if (auto* body = r.rigid(); body && r.dynamic) {
    body->setInterpolationLinearVelocity(btVector3(0, 0, 0));
    body->setInterpolationAngularVelocity(btVector3(0, 0, 0));
  }
  if (update_bounds && r.object->getBroadphaseHandle()) world_.updateSingleAabb(r.object.get());
}

// Brings one record up to date: rebuilt when its shape, trigger flag or body changed, else posed
// when it moved. True when it became or stopped being a plane: it needs filing again.
bool BulletWorld::sync_record(Record& r, SyncFor purpose) {
  bool was_body = r.body, was_dynamic = r.dynamic;
  Rigidbody* was_rb = r.rigidbody;
  if (purpose == SyncFor::Step || r.stale) resolve_body(r);
  bool body_changed = r.body != was_body || r.rigidbody != was_rb ||
                      (r.body && (!r.rigidbody->is_kinematic && !r.shape.concave) != was_dynamic);
  Vec3 scale = r.collider->game_object().lossy_scale();
  bool was_plane = r.plane();
  if (body_changed || r.trigger != r.collider->is_trigger || !(shape_key(*r.collider, r.kind, scale) == r.shape_key)) {
    rebuild(r);
    return r.plane() != was_plane;
  }
  pose(r, false, purpose == SyncFor::Query);
  return false;
}

// A step brings everything up to date and refiles objects that changed layer.
void BulletWorld::sync_all() {
  for (auto& r : records_) {
    bool refile = r->layer != r->collider->object()->layer;
    if (sync_record(*r, SyncFor::Step) || refile) file(*r);
  }
}

// A query only needs the layers it looks at.
void BulletWorld::sync_layers(uint32_t layers) {
  std::vector<Record*> moved;
  for (uint32_t bits = layers; bits; bits &= bits - 1) {
    const int l = std::countr_zero(bits);
    for (Record* r : layers_[l].colliders) {
      int now = r->collider->object()->layer;
      bool refile = now != l;
      if (layer_in_mask(now, layers) && sync_record(*r, SyncFor::Query)) refile = true;
      if (refile) moved.push_back(r);
    }
  }
  for (Record* r : moved) file(*r);
}

// ---- layer lists ----

void BulletWorld::unfile(Record& r) {
  if (!valid_layer(r.layer)) return;
  Layer& l = layers_[r.layer];
  std::erase(l.colliders, &r);
  std::erase(l.planes, &r);
  l.bounds_dirty = true;
  r.layer = -1;
}

// Files the record under its object's current layer, keeping registration order.
void BulletWorld::file(Record& r) {
  unfile(r);
  int layer = r.collider->object()->layer;
  if (!valid_layer(layer)) return;
  r.layer = layer;
  Layer& l = layers_[layer];
  auto by_key = [](const Record* a, const Record* b) { return a->key < b->key; };
  l.colliders.insert(std::upper_bound(l.colliders.begin(), l.colliders.end(), &r, by_key), &r);
  if (r.plane()) l.planes.insert(std::upper_bound(l.planes.begin(), l.planes.end(), &r, by_key), &r);
  l.bounds_dirty = true;
}

void BulletWorld::bounds_changed(const Record& r) {
  if (valid_layer(r.layer)) layers_[r.layer].bounds_dirty = true;
}

// ---- simulation ----

void BulletWorld::push_body_state(Record& r) {
  btRigidBody* body = r.rigid();
  if (!body || !r.dynamic) return;
  const Rigidbody& rb = *r.rigidbody;
  float mass = std::max(rb.mass, 1e-4f);
  if (body->getInvMass() != 1.0f / mass) {
    btVector3 inertia;
    r.shape.shape->calculateLocalInertia(mass, inertia);
    body->setMassProps(mass, inertia);
    body->updateInertiaTensor();
  }
  body->setAngularFactor(rb.freeze_rotation ? 0.0f : 1.0f);
  body->setGravity(rb.use_gravity ? to_bt(gravity) : btVector3(0, 0, 0));
  body->setLinearVelocity(to_bt(rb.velocity));
  body->setAngularVelocity(rb.freeze_rotation ? btVector3(0, 0, 0) : to_bt(rb.angular_velocity));
}

// Moves the object to where the simulation took its body.
void BulletWorld::pull_body_state(Record& r) {
  btRigidBody* body = r.rigid();
  if (!body || !r.dynamic) return;
  Rigidbody& rb = *r.rigidbody;
  GameObject& obj = r.collider->game_object();
  const btTransform& t = body->getWorldTransform();
  if (!rb.freeze_rotation) obj.set_rotation(from_bt(t.getRotation()));
  Vec3 s = obj.lossy_scale(), c = r.collider->center;
  obj.set_position(from_bt(t.getOrigin()) - obj.rotation() * Vec3{c.x * s.x, c.y * s.y, c.z * s.z});
  rb.velocity = from_bt(body->getLinearVelocity());
  rb.angular_velocity = from_bt(body->getAngularVelocity());
  // What the object reads back now is the body's pose: no teleport before the next step.
  r.origin = obj.transform_point(c);
  r.rotation = obj.rotation();
  bounds_changed(r);
}

void BulletWorld::report_trigger_pairs() {
  for (int i = 0; i < dispatcher_.getNumManifolds(); ++i) {
    const btPersistentManifold* m = dispatcher_.getManifoldByIndexInternal(i);
    Record* a = record_of(m->getBody0());
    Record* b = record_of(m->getBody1());
    if (!a || !b || !(a->trigger || b->trigger)) continue;
    if (manifold_touches(*m)) pairs_.report(*a->collider, a->key, *b->collider, b->key);
  }
}

void BulletWorld::fixed_step(float dt) {
  world_.setGravity(to_bt(gravity));
  sync_all();
  for (auto& r : records_) push_body_state(*r);
  world_.stepSimulation(dt, 0);
  for (auto& r : records_) pull_body_state(*r);
  report_trigger_pairs();
  pairs_.dispatch();
}

// ---- queries ----

float BulletWorld::reach_from(Vec3 origin, uint32_t mask) {
  bool any = false;
  btVector3 lo, hi;
  for (uint32_t bits = mask; bits; bits &= bits - 1) {
    const int i = std::countr_zero(bits);
    Layer& l = layers_[i];
    if (l.bounds_dirty) {
      l.has_bounds = false;
      for (const Record* r : l.colliders) {
        if (!r->object || r->plane()) continue;
        btVector3 mn, mx;
        r->shape.shape->getAabb(r->object->getWorldTransform(), mn, mx);
        if (!l.has_bounds) {
          l.bounds_min = mn, l.bounds_max = mx, l.has_bounds = true;
        } else {
          l.bounds_min.setMin(mn);
          l.bounds_max.setMax(mx);
        }
      }
      l.bounds_dirty = false;
    }
    if (!l.has_bounds) continue;
    if (!any) {
      lo = l.bounds_min, hi = l.bounds_max, any = true;
    } else {
      lo.setMin(l.bounds_min);
      hi.setMax(l.bounds_max);
    }
  }
  if (!any) return 0;
  // The farthest corner of everything finite the mask sees, plus a margin: no hit can lie beyond it.
  float far2 = 0;
  for (int i = 0; i < 8; ++i) {
    btVector3 corner((i & 1) ? hi.x() : lo.x(), (i & 2) ? hi.y() : lo.y(), (i & 4) ? hi.z() : lo.z());
    far2 = std::max(far2, (corner - to_bt(origin)).length2());
  }
  return std::sqrt(far2) + 1.0f;
}

// Planes are infinite: intersected exactly rather than through a finite Bullet ray.
// Planes are infinite: intersected exactly rather than through a finite Bullet ray. Of planes
// at the same distance the first registered wins.
bool BulletWorld::raycast_planes(Vec3 origin, Vec3 dir, float max_distance, uint32_t mask, RaycastHit& hit) {
  const Record* best = nullptr;
  for (uint32_t bits = mask; bits; bits &= bits - 1) {
    const int l = std::countr_zero(bits);
    for (const Record* r : layers_[l].planes) {
      if (!r->object || !r->plane() || !in_mask(*r->collider->object(), mask)) continue;
      Vec3 n = normalize(r->rotation * Vec3::up());
      float along = dot(dir, n);
      if (std::fabs(along) < 1e-12f) continue;
      float t = dot(r->origin - origin, n) / along;
      if (t < 0 || t > max_distance) continue;
      if (best && (t > hit.distance || (t == hit.distance && r->key > best->key))) continue;
      hit.point = origin + dir * t;
      hit.normal = along < 0 ? n : -n;
      hit.distance = t;
      hit.collider = r->collider;
      best = r;
    }
  }
  return best != nullptr;
}

// Few colliders on the mask's layers (a ground layer): each is tested on its own, so colliders on
// other layers near the ray cost nothing. Many: the broadphase finds the ones along the ray.
void BulletWorld::ray_test(const btVector3& from, const btVector3& to, uint32_t mask, LayerRayCallback& cb) {
  size_t count = 0;
  for (uint32_t bits = mask; bits; bits &= bits - 1) count += layers_[std::countr_zero(bits)].colliders.size();
  if (count > kDirectRayColliders) {
    world_.rayTest(from, to, cb);
    return;
  }
  btTransform from_t(btQuaternion::getIdentity(), from), to_t(btQuaternion::getIdentity(), to);
  for (uint32_t bits = mask; bits; bits &= bits - 1) {
    const int l = std::countr_zero(bits);
    for (const Record* r : layers_[l].colliders) {
      btCollisionObject* o = r->object.get();
      if (!o || !o->getBroadphaseHandle()) continue;
      btVector3 mn, mx, normal;
      o->getCollisionShape()->getAabb(o->getWorldTransform(), mn, mx);
      btScalar along = 1;
      if (!btRayAabb(from, to, mn, mx, along, normal)) continue;  // passes by
      if (!cb.needsCollision(o->getBroadphaseHandle())) continue;
      btCollisionWorld::rayTestSingle(from_t, to_t, o, o->getCollisionShape(), o->getWorldTransform(), cb);
    }
  }
}

bool BulletWorld::raycast(Vec3 origin, Vec3 direction, RaycastHit& hit, float max_distance, uint32_t layer_mask) {
  float len = length(direction);
  if (!(max_distance > 0) || !(len > 0) || !std::isfinite(len)) return false;
  Vec3 dir = direction / len;
  sync_layers(layer_mask);

  RaycastHit best;
  bool found = raycast_planes(origin, dir, max_distance, layer_mask, best);
  float reach = std::min(max_distance, reach_from(origin, layer_mask));
  if (reach > 0) {
    btVector3 from = to_bt(origin), to = to_bt(origin + dir * reach);
    LayerRayCallback cb(from, to, layer_mask);
    ray_test(from, to, layer_mask, cb);
    float distance = cb.m_closestHitFraction * reach;
    if (cb.hasHit() && (!found || distance < best.distance)) {
      best.point = from_bt(cb.m_hitPointWorld);
      best.normal = surface_normal(*record_of(cb.m_collisionObject), from_bt(cb.m_hitNormalWorld), dir);
      best.distance = distance;
      best.collider = record_of(cb.m_collisionObject)->collider;
      found = true;
    }
    // Of primitives at the same distance the first registered wins, whichever path found them.
    std::sort(cb.primitives.begin(), cb.primitives.end(), [](const Record* a, const Record* b) { return a->key < b->key; });
    for (const Record* r : cb.primitives) {
      auto h = ray_primitive(r->shape.primitive, r->origin, r->rotation, origin, dir, found ? best.distance : max_distance);
      if (!h || (found && h->distance >= best.distance)) continue;
      best.point = h->point;
      best.normal = h->normal;
      best.distance = h->distance;
      best.collider = r->collider;
      found = true;
    }
  }
  if (found) hit = best;
  return found;
}

// A press of the primary pointer goes to the nearest collider under it, unless the UI in front
// of the scene takes it.
void BulletWorld::after_input() {
  Input& in = engine().input();
  if (!in.button_down("Fire1") || pointer_over_ui(engine())) return;
  Camera* cam = Camera::main(engine());
  if (!cam) return;
  Ray ray = cam->screen_point_to_ray(engine(), in.mouse_position());
  RaycastHit hit;
  if (raycast(ray.origin, ray.direction, hit, cam->far_clip, kAllLayers)) send_mouse_down(*hit.object());
}

std::unique_ptr<PhysicsWorld> make_bullet_world() { return std::make_unique<BulletWorld>(); }

}  // namespace engine::bullet
