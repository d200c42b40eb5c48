#include "engine/object.h"

#include <algorithm>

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

Mat4 GameObject::local_to_world() const {
  Mat4 m = local_matrix();
  for (const GameObject* p = parent_; p; p = p->parent_) m = p->local_matrix() * m;
  return m;
}

Vec3 GameObject::position() const {
  if (!parent_) return local_position;
  return parent_->local_to_world().transform_point(local_position);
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
  if (Engine* e = engine(); e && scene_->running()) e->component_added(*raw);
  return raw;
}

Component* GameObject::get_component(std::string_view type_name) const {
  for (auto& c : components_)
    if (c->type_info() && c->type_info()->name == type_name) return c.get();
  return nullptr;
}

}  // namespace engine
