#include "pose.h"

#include <algorithm>

#include "engine/component.h"
#include "engine/reflect.h"

namespace engine {

namespace {

Vec4 read_property(const GameObject& o, CurveProperty p) {
  switch (p) {
    case CurveProperty::Translation: return {o.local_position, 0};
    case CurveProperty::Rotation: return {o.local_rotation.x, o.local_rotation.y, o.local_rotation.z, o.local_rotation.w};
    case CurveProperty::Scale: return {o.local_scale, 0};
  }
  return {};
}

void write_property(GameObject& o, CurveProperty p, Vec4 v) {
  switch (p) {
    case CurveProperty::Translation: o.local_position = v.xyz(); break;
    case CurveProperty::Rotation: o.local_rotation = Quat{v.x, v.y, v.z, v.w}; break;
    case CurveProperty::Scale: o.local_scale = v.xyz(); break;
  }
}

Vec4 nlerp4(Vec4 a, Vec4 b, float w) {
  const Quat q = nlerp(Quat{a.x, a.y, a.z, a.w}, Quat{b.x, b.y, b.z, b.w}, w);
  return {q.x, q.y, q.z, q.w};
}

}  // namespace

void PoseBinding::clear() {
  bound_ = false;
  bone_slots_.clear();
  float_slots_.clear();
  clips_.clear();
}

int PoseBinding::bone_slot(GameObject* node, CurveProperty p) {
  for (size_t i = 0; i < bone_slots_.size(); ++i)
    if (bone_slots_[i].node == node && bone_slots_[i].property == p) return static_cast<int>(i);
  bone_slots_.push_back({node, p, read_property(*node, p)});
  return static_cast<int>(bone_slots_.size() - 1);
}

int PoseBinding::float_slot(GameObject& root, const FloatCurve& c) {
  GameObject* obj = c.path.empty() ? &root : root.find(c.path);
  Component* comp = obj ? obj->get_component(c.component) : nullptr;
  const TypeInfo* type = comp ? comp->type_info() : nullptr;
  const FieldInfo* field = type ? type->field(c.field) : nullptr;
  if (!field || !field->set || !field->get) return -1;
  for (size_t i = 0; i < float_slots_.size(); ++i)
    if (float_slots_[i].component == comp && float_slots_[i].field == field && float_slots_[i].element == c.element)
      return static_cast<int>(i);
  Json rest = field->get(*comp);
  if (c.element >= 0) {
    if (!rest.is_array() || rest.size() <= static_cast<size_t>(c.element)) return -1;
    rest = rest[static_cast<size_t>(c.element)];
  }
  if (!rest.is_number()) return -1;
  float_slots_.push_back({comp, field, c.element, rest.get<float>()});
  return static_cast<int>(float_slots_.size() - 1);
}

bool PoseBinding::covers_every_slot(const ClipMap& map) const {
  std::vector<bool> bones(bone_slots_.size()), floats(float_slots_.size());
  for (int s : map.bones)
    if (s >= 0) bones[static_cast<size_t>(s)] = true;
  for (int s : map.floats)
    if (s >= 0) floats[static_cast<size_t>(s)] = true;
  return std::all_of(bones.begin(), bones.end(), [](bool b) { return b; }) &&
         std::all_of(floats.begin(), floats.end(), [](bool b) { return b; });
}

void PoseBinding::bind(GameObject& root, const std::vector<const AnimationClip*>& clips) {
  clear();
  for (const AnimationClip* clip : clips) {
    ClipMap map;
    map.clip = clip;
    if (clip) {
      for (const BoneCurve& c : clip->bones) {
        GameObject* node = c.path.empty() ? &root : root.find(c.path);
        map.bones.push_back(node ? bone_slot(node, c.property) : -1);
      }
      for (const FloatCurve& c : clip->floats) map.floats.push_back(float_slot(root, c));
    }
    clips_.push_back(std::move(map));
  }
  for (ClipMap& map : clips_) map.covers_all = covers_every_slot(map);
  bound_ = true;
}

bool PoseBinding::refers_to(const GameObject& obj) const {
  for (const BoneSlot& s : bone_slots_)
    if (s.node == &obj) return true;
  for (const FloatSlot& s : float_slots_)
    if (&s.component->game_object() == &obj) return true;
  return false;
}

bool PoseBinding::refers_to(const Component& c) const {
  for (const FloatSlot& s : float_slots_)
    if (s.component == &c) return true;
  return false;
}

void PoseBinding::rest(std::vector<Vec4>& bones, std::vector<float>& floats) const {
  bones.resize(bone_slots_.size());
  for (size_t i = 0; i < bone_slots_.size(); ++i) bones[i] = bone_slots_[i].rest;
  floats.resize(float_slots_.size());
  for (size_t i = 0; i < float_slots_.size(); ++i) floats[i] = float_slots_[i].rest;
}

void PoseBinding::sample(size_t clip_index, float t, std::vector<Vec4>& bones, std::vector<float>& floats) const {
  const bool whole = clip_index < clips_.size() && clips_[clip_index].clip && clips_[clip_index].covers_all;
  if (whole) {
    bones.resize(bone_slots_.size());
    floats.resize(float_slots_.size());
  } else {
    rest(bones, floats);
  }
  if (clip_index >= clips_.size() || !clips_[clip_index].clip) return;
  const ClipMap& map = clips_[clip_index];
  for (size_t i = 0; i < map.bones.size(); ++i)
    if (map.bones[i] >= 0) bones[static_cast<size_t>(map.bones[i])] = map.clip->bones[i].sample(t);
  for (size_t i = 0; i < map.floats.size(); ++i)
    if (map.floats[i] >= 0) floats[static_cast<size_t>(map.floats[i])] = map.clip->floats[i].sample(t);
}

void PoseBinding::blend(std::vector<Vec4>& a, const std::vector<Vec4>& b, std::vector<float>& fa,
                        const std::vector<float>& fb, float w) const {
  for (size_t i = 0; i < bone_slots_.size(); ++i)
    a[i] = bone_slots_[i].property == CurveProperty::Rotation ? nlerp4(a[i], b[i], w) : a[i] + (b[i] - a[i]) * w;
  for (size_t i = 0; i < float_slots_.size(); ++i) fa[i] += (fb[i] - fa[i]) * w;
}

void PoseBinding::write(const std::vector<Vec4>& bones, const std::vector<float>& floats) const {
  for (size_t i = 0; i < bone_slots_.size(); ++i) write_property(*bone_slots_[i].node, bone_slots_[i].property, bones[i]);
  for (size_t i = 0; i < float_slots_.size(); ++i) float_slots_[i].write(floats[i]);
}

void PoseBinding::FloatSlot::write(float v) const {
  const LoadContext none;
  if (element < 0) {
    field->set(*component, Json(v), none);
    return;
  }
  Json list = field->get(*component);
  if (!list.is_array() || list.size() <= static_cast<size_t>(element)) return;
  list[static_cast<size_t>(element)] = v;
  field->set(*component, list, none);
}

void PoseBinding::write_clip(size_t clip_index, float t) const {
  if (clip_index >= clips_.size() || !clips_[clip_index].clip) return;
  const ClipMap& map = clips_[clip_index];
  for (size_t i = 0; i < map.bones.size(); ++i) {
    if (map.bones[i] < 0) continue;
    const BoneSlot& s = bone_slots_[static_cast<size_t>(map.bones[i])];
    write_property(*s.node, s.property, map.clip->bones[i].sample(t));
  }
  for (size_t i = 0; i < map.floats.size(); ++i)
    if (map.floats[i] >= 0) float_slots_[static_cast<size_t>(map.floats[i])].write(map.clip->floats[i].sample(t));
}

}  // namespace engine
