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
  if (parent_ && parent_->scene_ && parent_->scene_ != scene_) parent_->scene_->structure_changed();
  parent_ = p;
  world_.valid = false;
  world_.pass = 0;
  if (scene_) scene_->structure_changed();
  if (p && p->scene_ && p->scene_ != scene_) p->scene_->structure_changed();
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

// World matrices of roots and of their children are what Mat4::trs and Mat4::operator* give, bit
// for bit, for finite transforms (what behaviour reads about shallow objects stays as it was):
// the same operations in the same order, leaving out terms that are zero by construction.
// Leaving out a zero term can change only the sign of a zero result, and every entry ends as
// 0 + x, which turns -0 into +0 as the full products do. Deeper objects multiply parent first,
// which rounds differently from multiplying up the chain, and use a cheaper rotation formula.

Quat normalized_quat(Quat q) {
  const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  if (n < 1e-20f) return Quat::identity();
  return {q.x / n, q.y / n, q.z / n, q.w / n};
}

// The upper three rows of Mat4::trs(t, r, s) = translation(t) * rotation(r) * scaling(s), by
// columns; rotation(r) holds the images of the three axes under Quat::operator*(Vec3).
struct Affine {
  float c[4][3];
};

[[gnu::always_inline]] inline Affine compose_trs(Vec3 t, Quat r, Vec3 s) {
  const Quat q = normalized_quat(r);
  Affine m;
  // x axis: t = cross(q, (1, 0, 0)) * 2 = (0, 2 z, -2 y)
  float ty = q.z * 2.0f, tz = -q.y * 2.0f;
  m.c[0][0] = 0.0f + (1.0f + (q.y * tz - q.z * ty)) * s.x;
  m.c[0][1] = 0.0f + (ty * q.w - q.x * tz) * s.x;
  m.c[0][2] = 0.0f + (tz * q.w + q.x * ty) * s.x;
  // y axis: t = (-2 z, 0, 2 x)
  float tx = -q.z * 2.0f;
  tz = q.x * 2.0f;
  m.c[1][0] = 0.0f + (tx * q.w + q.y * tz) * s.y;
  m.c[1][1] = 0.0f + (1.0f + (q.z * tx - q.x * tz)) * s.y;
  m.c[1][2] = 0.0f + (tz * q.w - q.y * tx) * s.y;
  // z axis: t = (2 y, -2 x, 0)
  tx = q.y * 2.0f;
  ty = -q.x * 2.0f;
  m.c[2][0] = 0.0f + (tx * q.w - q.z * ty) * s.z;
  m.c[2][1] = 0.0f + (ty * q.w + q.z * tx) * s.z;
  m.c[2][2] = 0.0f + (1.0f + (q.x * ty - q.y * tx)) * s.z;
  m.c[3][0] = 0.0f + t.x;
  m.c[3][1] = 0.0f + t.y;
  m.c[3][2] = 0.0f + t.z;
  return m;
}

// The same matrix from the usual quaternion formula: one division instead of a square root and
// four, to within float rounding of compose_trs.
[[gnu::always_inline]] inline Affine compose_trs_rounded(Vec3 t, Quat q, Vec3 s) {
  const float n2 = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
  const float k = n2 < 1e-40f ? 0.0f : 2.0f / n2;  // a zero quaternion turns nothing, as normalising does
  const float xx = q.x * q.x * k, yy = q.y * q.y * k, zz = q.z * q.z * k;
  const float xy = q.x * q.y * k, xz = q.x * q.z * k, yz = q.y * q.z * k;
  const float wx = q.w * q.x * k, wy = q.w * q.y * k, wz = q.w * q.z * k;
  Affine m;
  m.c[0][0] = (1 - yy - zz) * s.x;
  m.c[0][1] = (xy + wz) * s.x;
  m.c[0][2] = (xz - wy) * s.x;
  m.c[1][0] = (xy - wz) * s.y;
  m.c[1][1] = (1 - xx - zz) * s.y;
  m.c[1][2] = (yz + wx) * s.y;
  m.c[2][0] = (xz + wy) * s.z;
  m.c[2][1] = (yz - wx) * s.z;
  m.c[2][2] = (1 - xx - yy) * s.z;
  m.c[3][0] = t.x;
  m.c[3][1] = t.y;
  m.c[3][2] = t.z;
  return m;
}

void store(const Affine& a, float* out) {
  for (int c = 0; c < 4; ++c) {
    out[c * 4 + 0] = a.c[c][0];
    out[c * 4 + 1] = a.c[c][1];
    out[c * 4 + 2] = a.c[c][2];
    out[c * 4 + 3] = c == 3 ? 1.0f : 0.0f;
  }
}

// parent * local for matrices whose last row is (0, 0, 0, 1), a column of four rows at a time:
// each row sums its terms in the order Mat4::operator* does.
typedef float Lanes __attribute__((vector_size(16)));

void affine_product(const float* parent, const Affine& b, float* out) {
  Lanes col[4];
  std::memcpy(col, parent, sizeof col);
  const Lanes zero = {0, 0, 0, 0};
  for (int c = 0; c < 4; ++c) {
    Lanes r = ((zero + col[0] * b.c[c][0]) + col[1] * b.c[c][1]) + col[2] * b.c[c][2];
    if (c == 3) r += col[3];
    std::memcpy(out + c * 4, &r, sizeof r);
  }
}

}  // namespace

bool GameObject::local_unchanged() const {
  // Bit patterns, not float equality: a NaN stays unchanged, and -0 differs from +0.
  return std::memcmp(&local_position, &world_.position, sizeof(Vec3)) == 0 &&
         std::memcmp(&local_rotation, &world_.rotation, sizeof(Quat)) == 0 &&
         std::memcmp(&local_scale, &world_.scale, sizeof(Vec3)) == 0;
}

const Mat4& GameObject::refresh_world(const GameObject* parent) const {
  const uint64_t parent_version = parent ? parent->world_.version : 0;
  if (world_.valid && world_.parent_version == parent_version && local_unchanged()) return world_.matrix;
  world_.position = local_position;
  world_.rotation = local_rotation;
  world_.scale = local_scale;
  if (!parent) {
    store(compose_trs(local_position, local_rotation, local_scale), world_.matrix.m);
  } else if (!parent->parent_) {
    affine_product(parent->world_.matrix.m, compose_trs(local_position, local_rotation, local_scale), world_.matrix.m);
  } else {
    // Two or more ancestors: the product runs parent first, which rounds differently from
    // multiplying up the chain anyway, so the cheaper rotation formula costs nothing in kind.
    affine_product(parent->world_.matrix.m, compose_trs_rounded(local_position, local_rotation, local_scale),
                   world_.matrix.m);
  }
  world_.parent_version = parent_version;
  world_.valid = true;
  ++world_.version;
  return world_.matrix;
}

bool GameObject::fresh_in_pass() const {
  if (!scene_ || !scene_->pass_open_ || world_.pass != scene_->pass_) return false;
  assert(local_unchanged() && "a transform changed inside a transform pass");
  return true;
}

const Mat4& GameObject::world_matrix() const {
  if (fresh_in_pass()) return world_.matrix;
  if (!parent_) return refresh_world(nullptr);
  // Up to the root (or an ancestor the open pass brought up to date), then down, parents first.
  // A loop, not recursion: hierarchies from files may be deep.
  thread_local std::vector<const GameObject*> chain;
  const size_t base = chain.size();
  for (const GameObject* o = this; o; o = o->parent_) {
    chain.push_back(o);
    if (o->fresh_in_pass()) break;
  }
  for (size_t i = chain.size(); i-- > base;) {
    const GameObject* o = chain[i];
    if (!o->fresh_in_pass()) o->refresh_world(o->parent_);
  }
  chain.resize(base);
  return world_.matrix;
}

void GameObject::update_world_matrices() const {
  world_matrix();
  refresh_descendants(scene_ ? scene_->pass_ : 0);
}

// Parents first. Recursion for the usual few levels; below that an explicit stack, so a deep
// hierarchy from a file cannot exhaust the call stack.
void GameObject::refresh_descendants(uint64_t pass, int depth) const {
  constexpr int kRecursionLimit = 64;
  for (const GameObject* c : children_) {
    c->refresh_world(this);
    c->world_.pass = pass;
    if (c->children_.empty()) continue;
    if (depth < kRecursionLimit) {
      c->refresh_descendants(pass, depth + 1);
      continue;
    }
    std::vector<const GameObject*> walk(c->children_.rbegin(), c->children_.rend());
    while (!walk.empty()) {
      const GameObject* o = walk.back();
      walk.pop_back();
      o->refresh_world(o->parent_);
      o->world_.pass = pass;
      walk.insert(walk.end(), o->children_.rbegin(), o->children_.rend());
    }
  }
}

void GameObject::refresh_in_order(const std::vector<InOrder>& order, uint64_t pass) {
  // Far enough ahead to hide a miss to memory behind the work on the objects in between.
  constexpr size_t kAhead = 8;
  const size_t n = order.size();
  for (size_t i = 0; i < n; ++i) {
    if (i + kAhead < n) {
      const char* hot = reinterpret_cast<const char*>(&order[i + kAhead].object->local_position);
      const char* end = reinterpret_cast<const char*>(&order[i + kAhead].object->world_ + 1) - 1;
      for (const char* line = hot; line < end; line += 64) __builtin_prefetch(line, 1);
      __builtin_prefetch(end, 1);
    }
    const GameObject* o = order[i].object;
    o->refresh_world(order[i].parent);
    o->world_.pass = pass;
  }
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
