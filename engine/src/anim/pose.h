// Binding of clip curves to the nodes and component fields they animate, and the pose
// buffers an animator samples into and blends.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/anim/animation.h"
#include "engine/object.h"

namespace engine {

struct FieldInfo;
class Component;
struct ClipLayout;

// A pose: one value per slot of a binding, the bone slots as structure of arrays (rotations
// use all four, translations and scales x, y and z), the float slots in `fields`.
struct Pose {
  std::vector<float> x, y, z, w;
  std::vector<float> fields;
};

// Where each curve of a clip stands in its time group, and the key each group was last
// sampled at: an animator keeps one per state it plays, so sampling usually finds its keys
// without a search.
struct SampleCursor {
  const void* layout = nullptr;  // what the keys below belong to
  std::vector<uint32_t> keys;    // per time group
};

// Where a clip's curves land: one slot per animated (node, property) or (component, field).
class PoseBinding {
 public:
  // Finds the targets of every clip below `root`, once. Missing targets are left out.
  void bind(GameObject& root, const std::vector<const AnimationClip*>& clips);
  void clear();
  bool bound() const { return bound_; }
  // Drops the binding when it points at `obj` or one of its components; rebind later.
  bool refers_to(const GameObject& obj) const;
  bool refers_to(const Component& c) const;

  // Rest values of every slot, then the clip sampled at `t` over them. Exactly what sampling
  // each curve with BoneCurve::sample gives.
  void sample(size_t clip_index, float t, SampleCursor& cursor, Pose& pose) const;
  void rest(Pose& pose) const;
  // a <- blend(a, b, w): translations and scales linearly, rotations the shorter way (nlerp).
  void blend(Pose& a, const Pose& b, float w) const;
  void write(const Pose& pose) const;
  // Samples one clip at `t` and writes only what that clip animates.
  void write_clip(size_t clip_index, float t) const;

  // Starts loading what sampling `clip_index` and writing the pose read first.
  void prefetch(size_t clip_index) const;

  size_t bone_slots() const { return bone_slots_.size(); }
  size_t float_slots() const { return float_slots_.size(); }
  // The sampling layout a clip keeps for its animators.
  static std::shared_ptr<const ClipLayout>& layout_kept_by(const AnimationClip& clip);

 private:
  struct BoneSlot {
    GameObject* node;
    CurveProperty property;
    Vec4 rest;
  };
  struct FloatSlot {
    Component* component;
    const FieldInfo* field;
    int element;  // -1: the field is a number; else an entry of a list-valued field
    float rest;
    void write(float v) const;
  };
  struct ClipMap {
    const AnimationClip* clip = nullptr;
    std::shared_ptr<const ClipLayout> layout;
    std::vector<int> bones;        // slot per bone curve, -1 when unbound
    std::vector<uint32_t> slots;   // slot per curve in layout order (unbound curves go to a spare slot)
    std::vector<int> floats;       // slot per float curve, -1 when unbound
    bool covers_all = false;       // writes every slot: no rest values needed under it
  };
  int bone_slot(GameObject* node, CurveProperty p);
  int float_slot(GameObject& root, const FloatCurve& c);
  bool covers_every_slot(const ClipMap& map) const;
  void order_slots_by_property();
  size_t pose_size() const { return bone_slots_.size() + 1; }  // and the spare slot

  bool bound_ = false;
  std::vector<BoneSlot> bone_slots_;  // rotations first, then translations and scales
  size_t rotation_slots_ = 0;
  std::vector<FloatSlot> float_slots_;
  std::vector<ClipMap> clips_;
};

}  // namespace engine
