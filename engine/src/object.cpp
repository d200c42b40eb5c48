#include "engine/object.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "engine/component.h"
#include "engine/engine.h"
#include "engine/reflect.h"
#include "engine/scene.h"

namespace engine {

GameObject::GameObject(std::string n) : name(std::move(n)) {}

GameObject::~GameObject() = default;

Engine* GameObject::engine() const { return scene_ ? scene_->engine() : nullptr; }

bool GameObject::active_in_hierarchy() const {
  for (const GameObject* o = this; o; o = o->parent_)
    if (!o->active_) return false;
  return true;
}

void GameObject::set_active(bool active) {
  if (active_ == active) return;
  bool was = active_in_hierarchy();
  active_ = active;
  propagate_active_change(was);
}

void GameObject::propagate_active_change(bool was_active) {
  bool now = active_in_hierarchy();
  if (was_active == now) return;
  if (Engine* e = engine()) e->object_activation_changed(*this, now);
}

void GameObject::set_parent(GameObject* p, bool keep_world) {
  if (p == parent_ || p == this || (p && p->is_descendant_of(this))) return;
  Vec3 wp = position();
  Quat wr = rotation();
  Vec3 ws = lossy_scale();
  bool was_active = active_in_hierarchy();
  if (parent_) {
    auto& sib = parent_->children_;
    sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
  } else if (scene_) {
    scene_->detach_root(this);
  }
  parent_ = p;
  world_.valid = false;
  world_.pass = 0;
  if (scene_) scene_->structure_changed();
  if (p) {
    p->children_.push_back(this);
  } else if (scene_) {
    scene_->attach_root(this);
  }
  if (keep_world) {
    set_position(wp);
    set_rotation(wr);
    Vec3 ps = p ? p->lossy_scale() : Vec3::one();
    local_scale = {ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y, ps.z != 0 ? ws.z / ps.z : ws.z};
  }
  propagate_active_change(was_active);
}

GameObject* GameObject::find_child(std::string_view n) const {
  for (auto* c : children_)
    if (c->name == n) return c;
  return nullptr;
}

GameObject* GameObject::find(std::string_view path) const {
  const GameObject* cur = this;
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    if (!part.empty()) {
      cur = cur->find_child(part);
      if (!cur) return nullptr;
    }
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return const_cast<GameObject*>(cur);
}

GameObject* GameObject::root() {
  GameObject* o = this;
  while (o->parent_) o = o->parent_;
  return o;
}

bool GameObject::is_descendant_of(const GameObject* other) const {
  for (const GameObject* o = parent_; o; o = o->parent_)
    if (o == other) return true;
  return false;
}

std::string GameObject::path() const {
  if (!parent_) return name;
  return parent_->path() + "/" + name;
}

// ---- transform ----

namespace {

// The world matrix code below computes what Mat4::trs and Mat4::operator* compute, bit for bit,
// for finite transforms: the same operations in the same order, leaving out terms that are zero
// by construction. Leaving out a zero term can change only the sign of a zero result, and every
// entry ends as 0 + x, which turns -0 into +0 as the full products do. Written out, the compiler
// inlines it and keeps it in registers.

Quat normalized_quat(Quat q) {
  const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  if (n < 1e-20f) return Quat::identity();
  return {q.x / n, q.y / n, q.z / n, q.w / n};
}

// Mat4::trs(t, r, s) = translation(t) * rotation(r) * scaling(s), where rotation(r) holds the
// images of the three axes under Quat::operator*(Vec3).
void compose_trs(Vec3 t, Quat r, Vec3 s, float* m) {
  const Quat q = normalized_quat(r);
  // x axis: t = cross(q, (1, 0, 0)) * 2 = (0, 2 z, -2 y)
  float ty = q.z * 2.0f, tz = -q.y * 2.0f;
  m[0] = 0.0f + (1.0f + (q.y * tz - q.z * ty)) * s.x;
  m[1] = 0.0f + (ty * q.w - q.x * tz) * s.x;
  m[2] = 0.0f + (tz * q.w + q.x * ty) * s.x;
  // y axis: t = (-2 z, 0, 2 x)
  float tx = -q.z * 2.0f;
  tz = q.x * 2.0f;
  m[4] = 0.0f + (tx * q.w + q.y * tz) * s.y;
  m[5] = 0.0f + (1.0f + (q.z * tx - q.x * tz)) * s.y;
  m[6] = 0.0f + (tz * q.w - q.y * tx) * s.y;
  // z axis: t = (2 y, -2 x, 0)
  tx = q.y * 2.0f;
  ty = -q.x * 2.0f;
  m[8] = 0.0f + (tx * q.w - q.z * ty) * s.z;
  m[9] = 0.0f + (ty * q.w + q.z * tx) * s.z;
  m[10] = 0.0f + (1.0f + (q.x * ty - q.y * tx)) * s.z;
  m[3] = m[7] = m[11] = 0.0f;
  m[12] = 0.0f + t.x;
  m[13] = 0.0f + t.y;
  m[14] = 0.0f + t.z;
  m[15] = 1.0f;
}

// a * b for matrices whose last row is (0, 0, 0, 1).
void affine_product(const float* a, const float* b, float* out) {
  for (int c = 0; c < 4; ++c) {
    const float b0 = b[c * 4 + 0], b1 = b[c * 4 + 1], b2 = b[c * 4 + 2];
    for (int r = 0; r < 4; ++r) out[c * 4 + r] = ((0.0f + a[r] * b0) + a[4 + r] * b1) + a[8 + r] * b2;
  }
  for (int r = 0; r < 4; ++r) out[12 + r] += a[12 + r];
}

}  // namespace

bool GameObject::local_unchanged() const {
  // Bit patterns, not float equality: a NaN stays unchanged, and -0 differs from +0.
  uint32_t now[10], then[10];
  std::memcpy(now, &local_position, sizeof(Vec3));
  std::memcpy(now + 3, &local_rotation, sizeof(Quat));
  std::memcpy(now + 7, &local_scale, sizeof(Vec3));
  std::memcpy(then, &world_.position, sizeof(Vec3));
  std::memcpy(then + 3, &world_.rotation, sizeof(Quat));
  std::memcpy(then + 7, &world_.scale, sizeof(Vec3));
  uint32_t diff = 0;
  for (int i = 0; i < 10; ++i) diff |= now[i] ^ then[i];
  return diff == 0;
}

const Mat4& GameObject::refresh_world(const GameObject* parent) const {
  const uint64_t parent_version = parent ? parent->world_.version : 0;
  if (world_.valid && world_.parent_version == parent_version && local_unchanged()) return world_.matrix;
  world_.position = local_position;
  world_.rotation = local_rotation;
  world_.scale = local_scale;
  if (parent) {
    float local[16];
    compose_trs(local_position, local_rotation, local_scale, local);
    affine_product(parent->world_.matrix.m, local, world_.matrix.m);
  } else {
    compose_trs(local_position, local_rotation, local_scale, world_.matrix.m);
  }
  world_.parent_version = parent_version;
  world_.valid = true;
  ++world_.version;
  return world_.matrix;
}

const Mat4& GameObject::world_matrix() const {
  if (scene_ && scene_->pass_open_ && world_.pass == scene_->pass_) {
    assert(local_unchanged() && "a transform changed inside a transform pass");
    return world_.matrix;
  }
  if (parent_) parent_->world_matrix();
  return refresh_world(parent_);
}

Vec3 GameObject::position() const {
  if (!parent_) return local_position;
  return parent_->world_matrix().transform_point(local_position);
}

void GameObject::set_position(Vec3 world) {
  local_position = parent_ ? parent_->world_to_local().transform_point(world) : world;
}

Quat GameObject::rotation() const {
  Quat q = local_rotation;
  for (const GameObject* p = parent_; p; p = p->parent_) q = p->local_rotation * q;
  return q;
}

void GameObject::set_rotation(Quat world) {
  local_rotation = parent_ ? (parent_->rotation().inverse() * world).normalized() : world.normalized();
}

Vec3 GameObject::lossy_scale() const {
  Vec3 s = local_scale;
  for (const GameObject* p = parent_; p; p = p->parent_) s = {s.x * p->local_scale.x, s.y * p->local_scale.y, s.z * p->local_scale.z};
  return s;
}

void GameObject::translate(Vec3 delta, Space space) {
  Vec3 world_delta = space == Space::Self ? rotation() * delta : delta;
  set_position(position() + world_delta);
}

void GameObject::rotate(Vec3 euler, Space space) {
  Quat r = Quat::euler(euler);
  if (space == Space::Self)
    local_rotation = (local_rotation * r).normalized();
  else
    set_rotation(r * rotation());
}

void GameObject::look_at(Vec3 target, Vec3 up) {
  Vec3 dir = target - position();
  if (length(dir) < 1e-9f) return;
  set_rotation(Quat::look_rotation(dir, up));
}

// ---- components ----

Component* GameObject::add_component(std::unique_ptr<Component> c) {
  Component* raw = c.get();
  raw->object_ = this;
  components_.push_back(std::move(c));
  if (scene_) scene_->structure_changed();
  if (Engine* e = engine(); e && scene_->running()) e->component_added(*raw);
  return raw;
}

Component* GameObject::get_component(std::string_view type_name) const {
  for (auto& c : components_)
    if (c->type_info() && c->type_info()->name == type_name) return c.get();
  return nullptr;
}

}  // namespace engine
