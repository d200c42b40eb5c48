// Scene objects: identity, hierarchy, transform and components.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math.h"

namespace engine {

class Component;
class Scene;
class Engine;
struct TypeInfo;

enum class Space { Self, World };

class GameObject {
 public:
  explicit GameObject(std::string name = "GameObject");
  ~GameObject();
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;

  // ---- identity ----
  std::string name;
  std::string tag = "Untagged";
  int layer = 0;  // 0..31
  Scene* scene() const { return scene_; }
  Engine* engine() const;
  int id() const { return id_; }  // id from the scene file, or a runtime id

  // Active flag. Hiding an object hides its children; enable/disable calls follow.
  bool active_self() const { return active_; }
  bool active_in_hierarchy() const;
  // Destruction requested (Engine::destroy) for this object or an ancestor.
  bool being_destroyed() const {
    for (const GameObject* o = this; o; o = o->parent_)
      if (o->destroyed_) return true;
    return false;
  }
  void set_active(bool active);

  // ---- hierarchy ----
  GameObject* parent() const { return parent_; }
  // Re-parents; with keep_world the world pose stays, else the local pose stays.
  void set_parent(GameObject* parent, bool keep_world = false);
  const std::vector<GameObject*>& children() const { return children_; }
  GameObject* child(size_t index) const { return index < children_.size() ? children_[index] : nullptr; }
  GameObject* first_child() const { return child(0); }
  GameObject* find_child(std::string_view name) const;
  // Descendant by a "/"-separated path of names ("Rap/root/spine0"); nullptr when absent.
  GameObject* find(std::string_view path) const;
  GameObject* root();
  bool is_descendant_of(const GameObject* other) const;
  // Path from the scene root ("Dino/Rap/root").
  std::string path() const;

  // ---- transform ----
  Vec3 local_position;
  Quat local_rotation;
  Vec3 local_scale = Vec3::one();

 private:
  // The world matrix and what it was built from. Public transform fields may be written at any
  // time, so a read compares them with the copies here; `version` tells children that it changed.
  // Declared next to the local transform: a transform pass reads the two together, and the
  // fields it checks come before the matrix it may not need to rebuild.
  struct WorldCache {
    Vec3 position;
    Quat rotation;
    Vec3 scale;
    bool valid = false;
    uint64_t version = 0;         // bumped on every rebuild
    uint64_t parent_version = 0;  // the parent's version it was built on
    uint64_t pass = 0;            // the scene's transform pass that last brought it up to date
    Mat4 matrix;
  };
  mutable WorldCache world_;
  Scene* scene_ = nullptr;  // read with the matrix: whether a pass brought it up to date
  GameObject* parent_ = nullptr;
  bool active_ = true;
  bool destroyed_ = false;

 public:

  Vec3 position() const;
  void set_position(Vec3 world);
  Quat rotation() const;
  void set_rotation(Quat world);
  Vec3 lossy_scale() const;
  Vec3 euler_angles() const { return rotation().euler_angles(); }
  void set_euler_angles(Vec3 e) { set_rotation(Quat::euler(e)); }
  Vec3 local_euler_angles() const { return local_rotation.euler_angles(); }
  void set_local_euler_angles(Vec3 e) { local_rotation = Quat::euler(e); }

  Vec3 right() const { return rotation() * Vec3::right(); }
  Vec3 up() const { return rotation() * Vec3::up(); }
  Vec3 forward() const { return rotation() * Vec3::forward(); }

  // Moves by `delta` along the object's own axes (Self) or the world axes (World).
  void translate(Vec3 delta, Space space = Space::Self);
  // Rotates by Euler angles about the object's own axes (Self) or the world axes (World).
  void rotate(Vec3 euler, Space space = Space::Self);
  void look_at(Vec3 world_target, Vec3 world_up = Vec3::up());

  Mat4 local_matrix() const { return Mat4::trs(local_position, local_rotation, local_scale); }
  // Local to world. Cached: rebuilt only when this object's local transform (compared bit for
  // bit with the values it was built from) or an ancestor's changed, or the parent did. For a
  // root or a root's child it is exactly Mat4::trs and the product with the parent's; deeper
  // objects multiply parent first, within float rounding of multiplying up the chain.
  const Mat4& world_matrix() const;
  // Brings the world matrices of this object and all its descendants up to date in one pass,
  // parents first (a rig's model-space pose after its animator wrote the bones).
  void update_world_matrices() const;
  // A hint for loops over many objects: starts loading what world_matrix() reads in a pass and
  // what the hierarchy checks read (parent, active and destroyed flags).
  void prefetch() const {
    __builtin_prefetch(&world_.pass);
    __builtin_prefetch(&parent_);
  }
  Mat4 local_to_world() const { return world_matrix(); }
  Mat4 world_to_local() const { return world_matrix().inverse(); }
  Vec3 transform_point(Vec3 p) const { return world_matrix().transform_point(p); }
  Vec3 inverse_transform_point(Vec3 p) const { return world_to_local().transform_point(p); }
  Vec3 transform_direction(Vec3 d) const { return rotation() * d; }

  // ---- components ----
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
  // Adds a component; when the object lives in a running scene it is woken at once.
  Component* add_component(std::unique_ptr<Component> c);
  template <class T, class... A>
  T* add_component(A&&... args) {
    return static_cast<T*>(add_component(std::make_unique<T>(std::forward<A>(args)...)));
  }
  template <class T>
  T* get_component() const {
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> get_components() const {
    std::vector<T*> out;
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
  }
  // This object and its descendants, depth first in hierarchy order.
  template <class T>
  std::vector<T*> get_components_in_children(bool include_inactive = true) const {
    std::vector<T*> out;
    collect_in_children<T>(out, include_inactive);
    return out;
  }
  template <class T>
  T* get_component_in_children(bool include_inactive = true) const {
    if (!include_inactive && !active_in_hierarchy()) return nullptr;
    if (auto* t = get_component<T>()) return t;
    for (auto* ch : children_)
      if (auto* t = ch->get_component_in_children<T>(include_inactive)) return t;
    return nullptr;
  }
  // This object and its ancestors, nearest first.
  template <class T>
  T* get_component_in_parent() const {
    for (const GameObject* o = this; o; o = o->parent_)
      if (auto* t = o->get_component<T>()) return t;
    return nullptr;
  }
  // Component registered under a type name ("rap_cs"), or nullptr.
  Component* get_component(std::string_view type_name) const;

  // Scene building only: set before the scene runs, without lifecycle calls.
  void set_id_for_loading(int id) { id_ = id; }
  void set_active_for_loading(bool a) { active_ = a; }

 private:
  friend class Scene;
  friend class Engine;
  template <class T>
  void collect_in_children(std::vector<T*>& out, bool include_inactive) const {
    if (!include_inactive && !active_in_hierarchy()) return;
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    for (auto* ch : children_) ch->collect_in_children<T>(out, include_inactive);
  }
  void propagate_active_change(bool was_active);
  // Rebuilds the cached world matrix when it is stale against the parent's (nullptr for a root).
  const Mat4& refresh_world(const GameObject* parent) const;
  void refresh_descendants(uint64_t pass, int depth = 0) const;
  // Brings objects listed parents first up to date for a pass, each against the parent listed
  // beside it, prefetching the objects ahead (they lie scattered over the heap).
  struct InOrder {
    const GameObject* object;
    const GameObject* parent;
  };
  static void refresh_in_order(const std::vector<InOrder>& order, uint64_t pass);
  bool local_unchanged() const;
  // Brought up to date by the open transform pass of the scene: read without checks.
  bool fresh_in_pass() const;

  int id_ = 0;
  std::vector<GameObject*> children_;
  std::vector<std::unique_ptr<Component>> components_;
};

}  // namespace engine
