// Binding of clip curves to the nodes and component fields they animate, and the pose
// buffers an animator samples into and blends.
#pragma once

#include <vector>

#include "engine/anim/animation.h"
#include "engine/object.h"

namespace engine {

struct FieldInfo;
class Component;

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

  // Rest values of every slot, then the clip sampled at `t` over them.
  void sample(size_t clip_index, float t, std::vector<Vec4>& bones, std::vector<float>& floats) const;
  void rest(std::vector<Vec4>& bones, std::vector<float>& floats) const;
  // a <- blend(a, b, w): translations and scales linearly, rotations the shorter way.
  void blend(std::vector<Vec4>& a, const std::vector<Vec4>& b, std::vector<float>& fa, const std::vector<float>& fb,
             float w) const;
  void write(const std::vector<Vec4>& bones, const std::vector<float>& floats) const;
  // Samples one clip at `t` and writes only what that clip animates.
  void write_clip(size_t clip_index, float t) const;

  size_t bone_slots() const { return bone_slots_.size(); }
  size_t float_slots() const { return float_slots_.size(); }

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
    std::vector<int> bones;   // slot per bone curve, -1 when unbound
    std::vector<int> floats;  // slot per float curve, -1 when unbound
    bool covers_all = false;  // writes every slot: no rest values needed under it
  };
  int bone_slot(GameObject* node, CurveProperty p);
  int float_slot(GameObject& root, const FloatCurve& c);
  bool covers_every_slot(const ClipMap& map) const;

  bool bound_ = false;
  std::vector<BoneSlot> bone_slots_;
  std::vector<FloatSlot> float_slots_;
  std::vector<ClipMap> clips_;
};

}  // namespace engine
