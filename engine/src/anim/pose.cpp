/*
 * Binds clips to the nodes and component fields of one object tree, samples them into flat poses,
 * blends poses and writes them back. bind() has to come first: it turns curve paths into numbered
 * slots, rotations in front, and maps each clip's curves to them. After that sample() fills a
 * Pose, blend() mixes two poses slot by slot, and write() stores the result; write_clip() does
 * without a pose. Sampling reads bone keys from a ClipLayout, a regrouped copy that stays with the
 * clip and is shared by its bindings.
 */
#include "pose.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "engine/component.h"
#include "engine/reflect.h"

namespace engine {

// A clip's bone curves laid out for sampling. Curves with the same key times (and kind and
// interpolation) form a group: one key search serves the whole group, and its values are stored
// key by key, component by component, curve by curve, so one interpolation loop runs over all
// curves of the group with contiguous loads the compiler vectorises.
struct ClipLayout {
  struct Group {
    bool rotation = false;
    bool step = false;
    bool sorted = true;        // key times ascending: a cursor may walk forward
    std::vector<float> times;  // empty: one constant key
    uint32_t first = 0, count = 0;  // curves [first, first + count) in layout order
    std::vector<float> values;      // [key][component][curve]; 4 components for rotations, else 3
    int components() const { return rotation ? 4 : 3; }
  };
  std::vector<Group> groups;
  std::vector<uint32_t> curve_of;  // layout position -> index of the clip's bone curve
  // What it was built from: a clip whose curves were replaced gets a new layout.
  std::vector<const void*> source;

  // A fingerprint of the clip's bone curves: buffer addresses, a number mixed from the key counts,
  // and one for property and interpolation. The last two are cast to pointers only to fit in one
  // vector and are not dereferenced. Key values are not compared, just where they are stored.
  static std::vector<const void*> source_of(const AnimationClip& clip) {
    std::vector<const void*> s;
    for (const BoneCurve& c : clip.bones) {
      s.push_back(c.times.data());
      s.push_back(c.values.data());
      s.push_back(reinterpret_cast<const void*>(c.times.size() * 31 + c.values.size()));
      s.push_back(reinterpret_cast<const void*>(static_cast<uintptr_t>(c.property) * 2 + static_cast<uintptr_t>(c.interpolation)));
    }
    return s;
  }

  static std::shared_ptr<const ClipLayout> build(const AnimationClip& clip);
};

namespace {

constexpr size_t kChunk = 64;  // curves of a group interpolated per pass of the inner loops
// Keys at most 20 degrees apart: normalized lerp strays from slerp by under 0.01 degrees and
// costs no trigonometry (the rule BoneCurve::sample follows).
constexpr float kCosHalf20Degrees = 0.98480775f;

// Compares bits, not numbers, so 0 and -0 count as different; that merely costs an extra group.
// The test for empty keeps memcmp away from null pointers.
bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

// The value BoneCurve::sample returns outside the key range of an odd curve (no keys, or
// times and values that do not match): its first value, or the rest of nothing.
Vec4 constant_value(const BoneCurve& c) {
  if (c.values.empty()) return c.property == CurveProperty::Rotation ? Vec4{0, 0, 0, 1} : Vec4{};
  return c.values.front();
}

float clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

}  // namespace

// Works in three passes: give each curve a group, give each group its range of layout positions
// and its storage, then copy the keys into the interleaved order.
std::shared_ptr<const ClipLayout> ClipLayout::build(const AnimationClip& clip) {
  auto layout = std::make_shared<ClipLayout>();
  layout->source = source_of(clip);
  struct Member {
    size_t group;
    uint32_t curve;
  };
  std::vector<Member> members;
  std::vector<Group> groups;
  for (uint32_t i = 0; i < clip.bones.size(); ++i) {
    const BoneCurve& c = clip.bones[i];
    // Curves without usable keys get no times and are not marked as step, so they gather in one
    // constant group for rotations and one for the rest.
    const bool odd = c.values.empty() || c.times.size() != c.values.size();
    Group key;
    key.rotation = c.property == CurveProperty::Rotation;
    key.step = !odd && c.interpolation == Interpolation::Step;
    if (!odd) key.times = c.times;
    size_t g = 0;
    while (g < groups.size() && !(groups[g].rotation == key.rotation && groups[g].step == key.step &&
                                  same_bits(groups[g].times, key.times)))
      ++g;
    // No group matched, so g is now the index of the one added here. Whether the times ascend is
    // worked out once per group.
    if (g == groups.size()) {
      key.sorted = std::is_sorted(key.times.begin(), key.times.end());
      groups.push_back(std::move(key));
    }
    ++groups[g].count;
    members.push_back({g, i});
  }
  // Brings the members of a group together and keeps clip order within it, so a curve's layout
  // position is its group's `first` plus its lane.
  std::stable_sort(members.begin(), members.end(), [](const Member& a, const Member& b) { return a.group < b.group; });
  uint32_t first = 0;
  for (Group& g : groups) {
    // Running sum of the counts: groups of 3, 2 and 4 curves start at 0, 3 and 5.
    g.first = first;
    first += g.count;
    // A constant group has no times but still needs one row of values, hence the minimum of 1 here
    // and in the copy loop below.
    g.values.assign(std::max<size_t>(g.times.size(), 1) * g.components() * g.count, 0.0f);
  }
  std::vector<uint32_t> filled(groups.size(), 0);
  for (const Member& m : members) {
    Group& g = groups[m.group];
    const BoneCurve& c = clip.bones[m.curve];
    // The curve's column within its group. In a translation group of 5 curves, the y of key 2 for
    // lane 3 lands at (2 * 3 + 1) * 5 + 3 = 38.
    const uint32_t lane = filled[m.group]++;
    const size_t keys = std::max<size_t>(g.times.size(), 1);
    for (size_t k = 0; k < keys; ++k) {
      const Vec4 v = g.times.empty() ? constant_value(c) : c.values[k];
      for (int comp = 0; comp < g.components(); ++comp)
        g.values[(k * static_cast<size_t>(g.components()) + static_cast<size_t>(comp)) * g.count + lane] = v[comp];
    }
    layout->curve_of.push_back(m.curve);
  }
  layout->groups = std::move(groups);
  return layout;
}

namespace {

// The layout of a clip, built once and kept with the clip for every animator that plays it.
std::shared_ptr<const ClipLayout> layout_of(const AnimationClip& clip) {
  // A reference into the clip, so the assignment below stores the new layout there. The caller
  // gets its own shared pointer, which keeps a replaced layout alive for bindings that still use
  // it.
  std::shared_ptr<const ClipLayout>& kept = PoseBinding::layout_kept_by(clip);
  if (!kept || kept->source != ClipLayout::source_of(clip)) kept = ClipLayout::build(clip);
  return kept;
}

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

// The key at or before t for t strictly inside the key range, starting from the last one.
uint32_t find_key(const ClipLayout::Group& g, float t, uint32_t last) {
  const float* times = g.times.data();
  const size_t n = g.times.size();
  // Falls back to a binary search when the cursor cannot walk: unsorted times, a cursor on the
  // last key, or a clock that moved back, as on a loop. Otherwise it steps forward, and needs no
  // bounds test because t lies before the last key. With times {0, 1, 2, 3}, last = 1 and t = 2.5
  // it stops at 2.
  if (!g.sorted || last + 1 >= n || times[last] > t)
    return static_cast<uint32_t>(std::upper_bound(times, times + n, t) - times) - 1;
  while (times[last + 1] <= t) ++last;
  return last;
}

// Interpolated values of `count` curves from keys a and b (their rows of the group's values).
// The arithmetic is nlerp and slerp of math.cpp, lane by lane.
void interpolate_rotations(const float* a, const float* b, size_t stride, size_t count, float u, float* out) {
  const float t = clamp01(u);
  // Only the first `count` entries are filled, and `count` must not exceed kChunk.
  bool slow[kChunk];
  bool any_slow = false;
  for (size_t j = 0; j < count; ++j) {
    const float ax = a[j], ay = a[stride + j], az = a[2 * stride + j], aw = a[3 * stride + j];
    float bx = b[j], by = b[stride + j], bz = b[2 * stride + j], bw = b[3 * stride + j];
    const float d = ax * bx + ay * by + az * bz + aw * bw;
    // Written as a negated >= so that a NaN dot product also takes the slerp path.
    slow[j] = !(std::fabs(d) >= kCosHalf20Degrees);
    any_slow |= slow[j];
    // A negative dot means b lies on the far side; -b is the same rotation, and blending toward it
    // takes the shorter way.
    if (d < 0) {
      bx = -bx;
      by = -by;
      bz = -bz;
      bw = -bw;
    }
    const float rx = ax + (bx - ax) * t, ry = ay + (by - ay) * t, rz = az + (bz - az) * t, rw = aw + (bw - aw) * t;
    const float n = std::sqrt(rx * rx + ry * ry + rz * rz + rw * rw);
    // A length near zero cannot be normalized; the identity rotation is used in its place.
    const bool tiny = n < 1e-20f;
    // The output rows are kChunk apart whatever the stride of the input: x from 0, y from 64, z
    // from 128 and w from 192.
    out[j] = tiny ? 0.0f : rx / n;
    out[kChunk + j] = tiny ? 0.0f : ry / n;
    out[2 * kChunk + j] = tiny ? 0.0f : rz / n;
    out[3 * kChunk + j] = tiny ? 1.0f : rw / n;
  }
  // The loop above computed the wide pairs too, to keep its body uniform. Only those lanes are now
  // overwritten with slerp, which gets the original b with its sign unchanged.
  if (!any_slow) return;
  for (size_t j = 0; j < count; ++j) {
    if (!slow[j]) continue;
    const Quat q = slerp({a[j], a[stride + j], a[2 * stride + j], a[3 * stride + j]},
                         {b[j], b[stride + j], b[2 * stride + j], b[3 * stride + j]}, u);
    out[j] = q.x;
    out[kChunk + j] = q.y;
    out[2 * kChunk + j] = q.z;
    out[3 * kChunk + j] = q.w;
  }
}

// Handles the three components of translations and scales. u is not clamped here; sample() passes
// a fraction between two neighbouring keys.
void interpolate_linear(const float* a, const float* b, size_t stride, size_t count, float u, float* out) {
  for (int c = 0; c < 3; ++c)
    for (size_t j = 0; j < count; ++j) {
      const float va = a[static_cast<size_t>(c) * stride + j], vb = b[static_cast<size_t>(c) * stride + j];
      out[static_cast<size_t>(c) * kChunk + j] = va + (vb - va) * u;
    }
}

// Moves one key from rows `stride` apart to rows kChunk apart, the same form the interpolators
// write. It serves step curves, constant groups and times outside the key range.
void copy_key(const float* k, size_t stride, size_t count, int components, float* out) {
  for (int c = 0; c < components; ++c)
    std::memcpy(out + static_cast<size_t>(c) * kChunk, k + static_cast<size_t>(c) * stride, count * sizeof(float));
}

// Blends rotations in place, with the result in `a`. It uses the sign flip and the identity
// fallback of interpolate_rotations, but has no slerp path for wide angles.
void nlerp_slots(Pose& a, const Pose& b, size_t first, size_t end, float w) {
  const float t = clamp01(w);
  for (size_t i = first; i < end; ++i) {
    const float ax = a.x[i], ay = a.y[i], az = a.z[i], aw = a.w[i];
    float bx = b.x[i], by = b.y[i], bz = b.z[i], bw = b.w[i];
    if (ax * bx + ay * by + az * bz + aw * bw < 0) {
      bx = -bx;
      by = -by;
      bz = -bz;
      bw = -bw;
    }
    const float rx = ax + (bx - ax) * t, ry = ay + (by - ay) * t, rz = az + (bz - az) * t, rw = aw + (bw - aw) * t;
    const float n = std::sqrt(rx * rx + ry * ry + rz * rz + rw * rw);
    const bool tiny = n < 1e-20f;
    a.x[i] = tiny ? 0.0f : rx / n;
    a.y[i] = tiny ? 0.0f : ry / n;
    a.z[i] = tiny ? 0.0f : rz / n;
    a.w[i] = tiny ? 1.0f : rw / n;
  }
}

// Writes into `a` and does not clamp w, unlike nlerp_slots: a weight above 1 would overshoot here.
void lerp_slots(std::vector<float>& a, const std::vector<float>& b, size_t first, size_t end, float w) {
  for (size_t i = first; i < end; ++i) a[i] += (b[i] - a[i]) * w;
}

}  // namespace

// Hands out a reference to the clip's own pointer so that layout_of can read it and also replace
// it.
std::shared_ptr<const ClipLayout>& PoseBinding::layout_kept_by(const AnimationClip& clip) { return clip.layout_; }

void PoseBinding::clear() {
  bound_ = false;
  bone_slots_.clear();
  rotation_slots_ = 0;
  float_slots_.clear();
  clips_.clear();
}

// Finds or adds the slot for one property of one node, so clips that move the same property share
// it. The rest value is what the node holds at that moment, which makes the pose at bind time the
// rest pose.
int PoseBinding::bone_slot(GameObject* node, CurveProperty p) {
  for (size_t i = 0; i < bone_slots_.size(); ++i)
    if (bone_slots_[i].node == node && bone_slots_[i].property == p) return static_cast<int>(i);
  bone_slots_.push_back({node, p, read_property(*node, p)});
  return static_cast<int>(bone_slots_.size() - 1);
}

// Follows path, component and field, and gives -1 if one of them is missing, the field cannot be
// both read and set, or the value is not a number. Sampling and writing skip curves marked -1.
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
  // A non-negative element picks one entry of a list field, which must already be that long when
  // binding.
  if (c.element >= 0) {
    if (!rest.is_array() || rest.size() <= static_cast<size_t>(c.element)) return -1;
    rest = rest[static_cast<size_t>(c.element)];
  }
  if (!rest.is_number()) return -1;
  float_slots_.push_back({comp, field, c.element, rest.get<float>()});
  return static_cast<int>(float_slots_.size() - 1);
}

// Tells whether a clip sets each bone and float slot of the binding. If so, sample() can skip
// filling in the rest pose, since the values would all be overwritten.
bool PoseBinding::covers_every_slot(const ClipMap& map) const {
  std::vector<bool> bones(bone_slots_.size()), floats(float_slots_.size());
  for (int s : map.bones)
    if (s >= 0) bones[static_cast<size_t>(s)] = true;
  for (int s : map.floats)
    if (s >= 0) floats[static_cast<size_t>(s)] = true;
  return std::all_of(bones.begin(), bones.end(), [](bool b) { return b; }) &&
         std::all_of(floats.begin(), floats.end(), [](bool b) { return b; });
}

// Rotation slots first, so blending runs one loop over rotations and one over the rest.
void PoseBinding::order_slots_by_property() {
  // order[new] = old, and new_index below is its inverse. Properties translation, rotation, scale,
  // rotation give order {1, 3, 0, 2} and new_index {2, 0, 3, 1}.
  std::vector<int> order(bone_slots_.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  std::stable_partition(order.begin(), order.end(),
                        [&](int s) { return bone_slots_[static_cast<size_t>(s)].property == CurveProperty::Rotation; });
  std::vector<int> new_index(order.size());
  std::vector<BoneSlot> slots;
  for (size_t i = 0; i < order.size(); ++i) {
    new_index[static_cast<size_t>(order[i])] = static_cast<int>(i);
    slots.push_back(bone_slots_[static_cast<size_t>(order[i])]);
  }
  bone_slots_ = std::move(slots);
  rotation_slots_ = static_cast<size_t>(std::count_if(bone_slots_.begin(), bone_slots_.end(), [](const BoneSlot& s) {
    return s.property == CurveProperty::Rotation;
  }));
  // The maps were filled with the old slot numbers, so they must be renumbered along with the
  // slots; -1 stays as it is.
  for (ClipMap& map : clips_)
    for (int& s : map.bones)
      if (s >= 0) s = new_index[static_cast<size_t>(s)];
}

// Collects the slots of all clips first, then sorts them, and only then derives coverage and write
// targets, which depend on the final numbering. A null clip keeps an empty entry, so clip indexes
// match the caller's list. Clips and nodes are held as raw pointers and must outlive the binding's
// use.
void PoseBinding::bind(GameObject& root, const std::vector<const AnimationClip*>& clips) {
  clear();
  std::unordered_map<std::string_view, GameObject*> nodes;  // paths resolve once for all clips
  auto node_at = [&](const std::string& path) {
    // A path that leads nowhere is remembered as null and not searched again. The map's keys are
    // views of the path strings in the clips, which stay put during bind().
    auto [it, fresh] = nodes.try_emplace(path, nullptr);
    if (fresh) it->second = path.empty() ? &root : root.find(path);
    return it->second;
  };
  for (const AnimationClip* clip : clips) {
    ClipMap map;
    map.clip = clip;
    if (clip) {
      for (const BoneCurve& c : clip->bones) {
        GameObject* node = node_at(c.path);
        map.bones.push_back(node ? bone_slot(node, c.property) : -1);
      }
      for (const FloatCurve& c : clip->floats) map.floats.push_back(float_slot(root, c));
    }
    clips_.push_back(std::move(map));
  }
  order_slots_by_property();
  // One past the last real slot. Lanes without a target are written there, which spares the copy
  // loop in sample() a branch; pose_size() must leave room for it.
  const uint32_t spare = static_cast<uint32_t>(bone_slots_.size());
  for (ClipMap& map : clips_) {
    map.covers_all = covers_every_slot(map);
    if (!map.clip) continue;
    map.layout = layout_of(*map.clip);
    // A slot named by several curves of a clip takes the last, as sampling curve by curve did.
    std::vector<int> last_curve(bone_slots_.size(), -1);
    for (size_t i = 0; i < map.bones.size(); ++i)
      if (map.bones[i] >= 0) last_curve[static_cast<size_t>(map.bones[i])] = static_cast<int>(i);
    for (uint32_t curve : map.layout->curve_of) {
      const int s = map.bones[curve];
      // Grouping changes the order of the curves, so write order cannot decide who wins. If curves
      // 2 and 5 both name slot 1, last_curve[1] is 5 and curve 2 is sent to the spare slot.
      const bool owns = s >= 0 && last_curve[static_cast<size_t>(s)] == static_cast<int>(curve);
      map.slots.push_back(owns ? static_cast<uint32_t>(s) : spare);
    }
  }
  bound_ = true;
}

// Compares identity: true if the object is an animated node or owns a component with an animated
// field. The slots keep raw pointers, so such a binding must not be used once the object is gone.
bool PoseBinding::refers_to(const GameObject& obj) const {
  for (const BoneSlot& s : bone_slots_)
    if (s.node == &obj) return true;
  for (const FloatSlot& s : float_slots_)
    if (&s.component->game_object() == &obj) return true;
  return false;
}

// Bone slots point to objects and not to components, so the float slots are enough.
bool PoseBinding::refers_to(const Component& c) const {
  for (const FloatSlot& s : float_slots_)
    if (s.component == &c) return true;
  return false;
}

// Sizes the pose for this binding and fills in the values noted at bind time. The spare entry is
// sized but gets no particular value.
void PoseBinding::rest(Pose& pose) const {
  const size_t n = pose_size();
  pose.x.resize(n);
  pose.y.resize(n);
  pose.z.resize(n);
  pose.w.resize(n);
  for (size_t i = 0; i < bone_slots_.size(); ++i) {
    const Vec4 r = bone_slots_[i].rest;
    pose.x[i] = r.x;
    pose.y[i] = r.y;
    pose.z[i] = r.z;
    pose.w[i] = r.w;
  }
  pose.fields.resize(float_slots_.size());
  for (size_t i = 0; i < float_slots_.size(); ++i) pose.fields[i] = float_slots_[i].rest;
}

// Fills the pose from one clip at time t. Slots the clip does not set get their rest value, and an
// unknown index or null clip gives the plain rest pose. The cursor remembers the last key of each
// group, so steady playback seldom needs a binary search.
void PoseBinding::sample(size_t clip_index, float t, SampleCursor& cursor, Pose& pose) const {
  const bool known = clip_index < clips_.size() && clips_[clip_index].clip;
  if (known && clips_[clip_index].covers_all) {
    const size_t n = pose_size();
    pose.x.resize(n);
    pose.y.resize(n);
    pose.z.resize(n);
    pose.w.resize(n);
    pose.fields.resize(float_slots_.size());
  } else {
    rest(pose);
  }
  if (!known) return;
  const ClipMap& map = clips_[clip_index];
  const ClipLayout& layout = *map.layout;
  // Remembered keys belong to one layout. After a change of clip they could lie outside the new
  // groups' key ranges, so they restart at 0.
  if (cursor.layout != &layout || cursor.keys.size() != layout.groups.size()) {
    cursor.layout = &layout;
    cursor.keys.assign(layout.groups.size(), 0);
  }
  float out[4 * kChunk];
  for (size_t gi = 0; gi < layout.groups.size(); ++gi) {
    const ClipLayout::Group& g = layout.groups[gi];
    const size_t stride = g.count, comps = static_cast<size_t>(g.components());
    const size_t n = g.times.size();
    size_t key = 0;
    bool between = false;
    float u = 0;
    // Key 0 without blending covers constant groups and times up to the first key; from the last
    // key on, the last one is copied. Only strictly between them is the cursor used, and step
    // groups copy the key it finds.
    if (n > 0 && t > g.times.front()) {
      if (t >= g.times.back()) {
        key = n - 1;
      } else {
        key = cursor.keys[gi] = find_key(g, t, cursor.keys[gi]);
        if (!g.step) {
          const float span = g.times[key + 1] - g.times[key];
          u = span > 0 ? (t - g.times[key]) / span : 0.0f;
          between = true;
        }
      }
    }
    // Works through the group in pieces that fit `out`: 150 curves take passes of 64, 64 and 22.
    for (size_t first = 0; first < g.count; first += kChunk) {
      const size_t count = std::min(kChunk, g.count - first);
      // One key takes comps * stride floats, so the row of the next key starts that much further
      // on. It exists whenever `between` is set, as t is then before the last key.
      const float* a = g.values.data() + key * comps * stride + first;
      if (!between) copy_key(a, stride, count, g.components(), out);
      else if (g.rotation) interpolate_rotations(a, a + comps * stride, stride, count, u, out);
      else interpolate_linear(a, a + comps * stride, stride, count, u, out);
      const uint32_t* slots = map.slots.data() + g.first + first;
      for (size_t j = 0; j < count; ++j) {
        pose.x[slots[j]] = out[j];
        pose.y[slots[j]] = out[kChunk + j];
        pose.z[slots[j]] = out[2 * kChunk + j];
        // Other slots have no fourth component. Their w may hold old data, which does no harm
        // because blend() and write() read w for rotation slots only.
        if (g.rotation) pose.w[slots[j]] = out[3 * kChunk + j];
      }
    }
  }
  // map.floats runs parallel to the clip's float curves. These are sampled one at a time, so with
  // two curves on one slot the later one wins.
  for (size_t i = 0; i < map.floats.size(); ++i)
    if (map.floats[i] >= 0) pose.fields[static_cast<size_t>(map.floats[i])] = map.clip->floats[i].sample(t);
}

// Moves `a` toward `b` by the weight w. Both poses must come from this binding, because values are
// matched by slot number alone. Rotations are normalized again, the rest is mixed component by
// component.
void PoseBinding::blend(Pose& a, const Pose& b, float w) const {
  nlerp_slots(a, b, 0, rotation_slots_, w);
  for (std::vector<float> Pose::*c : {&Pose::x, &Pose::y, &Pose::z})
    lerp_slots(a.*c, b.*c, rotation_slots_, bone_slots_.size(), w);
  lerp_slots(a.fields, b.fields, 0, float_slots_.size(), w);
}

// Only a hint to the processor cache, without effect on results. It asks for the first 512 bytes
// of the slots at most, in steps of 64, and for the clip's map.
void PoseBinding::prefetch(size_t clip_index) const {
  const char* slots = reinterpret_cast<const char*>(bone_slots_.data());
  for (size_t line = 0; line < std::min<size_t>(bone_slots_.size() * sizeof(BoneSlot), 512); line += 64)
    __builtin_prefetch(slots + line);
  if (clip_index >= clips_.size()) return;
  __builtin_prefetch(&clips_[clip_index]);
}

void PoseBinding::write(const Pose& pose) const {
  // The nodes lie scattered over the heap: ask for the ones ahead while writing this one.
  constexpr size_t kAhead = 8;
  const size_t bones = bone_slots_.size();
  // Asks for the first eight nodes up front; from then on, step i of the loops asks for node i +
  // 8. The argument 1 announces a write.
  for (size_t i = 0; i < std::min(kAhead, bones); ++i) __builtin_prefetch(&bone_slots_[i].node->local_position, 1);
  // Relies on order_slots_by_property(): the first rotation_slots_ entries are rotations, so the
  // property needs no test here.
  for (size_t i = 0; i < rotation_slots_; ++i) {
    if (i + kAhead < bones) __builtin_prefetch(&bone_slots_[i + kAhead].node->local_position, 1);
    bone_slots_[i].node->local_rotation = Quat{pose.x[i], pose.y[i], pose.z[i], pose.w[i]};
  }
  for (size_t i = rotation_slots_; i < bones; ++i) {
    if (i + kAhead < bones) __builtin_prefetch(&bone_slots_[i + kAhead].node->local_position, 1);
    const Vec3 v{pose.x[i], pose.y[i], pose.z[i]};
    // Rotations are behind us, so a slot that is not a translation must be a scale.
    if (bone_slots_[i].property == CurveProperty::Translation) bone_slots_[i].node->local_position = v;
    else bone_slots_[i].node->local_scale = v;
  }
  for (size_t i = 0; i < float_slots_.size(); ++i) float_slots_[i].write(pose.fields[i]);
}

void PoseBinding::FloatSlot::write(float v) const {
  const LoadContext none;
  if (element < 0) {
    field->set(*component, Json(v), none);
    return;
  }
  // A field is set as a whole, so the list is read, one entry is changed and the list is set
  // again. A list that has become too short since binding is left alone.
  Json list = field->get(*component);
  if (!list.is_array() || list.size() <= static_cast<size_t>(element)) return;
  list[static_cast<size_t>(element)] = v;
  field->set(*component, list, none);
}

// Samples curve by curve straight into the nodes and fields. Unlike sample() followed by write(),
// it leaves slots the clip does not name at their current value and not at rest. When several
// curves share a slot, the last one written stays.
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
