#include "creatures/posing.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "creatures/compiled_species.h"
#include "creatures/creature.h"
#include "engine/anim/animator.h"
#include "engine/math.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"

namespace creatures {

using engine::mathf::clamp;
using engine::mathf::lerp;
using engine::Quat;
using engine::Vec3;

namespace {

// Whether the animator's state is one of the set.
bool in(const StateSet& set, const engine::AnimatorStateInfo& s) { return s.valid && set.contains(s.name); }

constexpr uint32_t kIdle = engine::name_hash("Idle");
constexpr uint32_t kOnground = engine::name_hash("Onground");
constexpr float kSlopeLimit = 25;

}  // namespace

// ---------------------------------------------------------------------------------------
// Bend shaping
// ---------------------------------------------------------------------------------------

BendValues shape_bends(const BendShaping& s, float& spine_yaw, float& spine_pitch, float* spine_roll,
                       float& balance, float ang) {
  float roll = 0;
  if (s.roll == RollRule::FromUnclamped) roll = spine_yaw * spine_pitch * s.roll_factor;
  spine_yaw = clamp(spine_yaw, s.yaw_min, s.yaw_max);
  spine_pitch = clamp(spine_pitch, s.pitch_min, s.pitch_max);
  if (s.roll == RollRule::FromClamped) roll = spine_yaw * spine_pitch * s.roll_factor;
  if (spine_roll && s.roll != RollRule::None) *spine_roll = roll;
  balance = clamp(lerp(balance, s.lean_factor * ang, s.lean_rate), -s.lean_limit, s.lean_limit);

  BendValues v;
  v.yaw = spine_yaw;
  v.pitch = spine_pitch;
  v.roll = roll;
  v.balance = balance;
  return v;
}

// ---------------------------------------------------------------------------------------
// The pass
// ---------------------------------------------------------------------------------------

namespace {

void bend_bones(Creature& c, const std::vector<BoneBend>& bends, const BendValues& v) {
  for (const BoneBend& b : bends) {
    Quat q = Quat::euler(b.x.of(v), b.y.of(v), b.z.of(v));
    for (Bone bone : b.bones)
      if (engine::GameObject* o = c.bone(bone)) o->local_rotation = o->local_rotation * q;
  }
}

void set_up_body(engine::Rigidbody* rg, bool resting) {
  if (!rg) return;
  rg->is_kinematic = resting;
  rg->velocity = Vec3::zero();
  rg->freeze_rotation = true;
}

// Up axis along the ground normal, heading kept: forward = right x normal.
Quat surface_rotation(const engine::GameObject& o, Vec3 normal) {
  return Quat::look_rotation(engine::cross(o.right(), normal), normal);
}

// The frame the creature stands in: its parent's rotation (none at the scene root). Level,
// height and tilt are measured in it, so a creature standing on a tilted object, such as a
// tracked page below a moving camera, treats that object's XZ plane as level ground.
Quat ground_frame(const engine::GameObject& o) { return o.parent() ? o.parent()->rotation() : Quat::identity(); }

Quat level_rotation(const engine::GameObject& o) {
  const Quat frame = ground_frame(o);
  return frame * Quat::euler(0, (frame.inverse() * o.rotation()).euler_angles().y, 0);
}

// Nudges a creature tipped more than the slope limit downhill and turns it a little.
void correct_slope(Creature& c) {
  engine::GameObject& o = c.game_object();
  Vec3 e = (ground_frame(o).inverse() * o.rotation()).euler_angles();
  float dx = engine::mathf::delta_angle(e.x, 0);
  float dz = engine::mathf::delta_angle(e.z, 0);
  if (std::fabs(dx) <= kSlopeLimit && std::fabs(dz) <= kSlopeLimit) return;
  float forward = lerp(0, dx / -10, 0.01f);
  float side = lerp(0, dz / 10, 0.01f);
  c.ang = lerp(c.ang, side > 0 ? 2.0f : -2.0f, 0.05f);
  o.translate({side, 0, forward}, engine::Space::Self);
}

void follow_ground(Creature& c, const GroundFollowing& g, const CompiledPosing& names,
                   const engine::AnimatorStateInfo& current) {
  engine::GameObject& o = c.game_object();
  if (g.variant == GroundVariant::Jumper && c.anim && c.anim->get_int(kIdle) == 100) return;
  if (!c.has_engine()) return;

  Vec3 up = o.up();
  engine::RaycastHit hit;
  if (!engine::raycast(c.engine(), o.position() + up, -up, hit, engine::kInfinity, kGroundLayerMask)) return;

  // Heights along the frame's up axis.
  const Quat frame = ground_frame(o), to_frame = frame.inverse();
  const Vec3 ground = to_frame * hit.point;
  if (!in(names.holding, current)) {
    Vec3 p = to_frame * o.position();
    p.y = lerp(p.y, ground.y, g.height_rate);
    o.set_position(frame * p);
  }

  Quat target;
  if (g.variant == GroundVariant::Planted) {
    target = surface_rotation(o, hit.normal);
  } else {
    float h = engine::mathf::round_half_even((to_frame * o.position()).y * 10 - ground.y * 10);
    bool grounded = h <= 0;
    if (c.anim) c.anim->set_bool(kOnground, grounded);
    target = grounded ? surface_rotation(o, hit.normal) : level_rotation(o);
  }
  o.set_rotation(engine::nlerp(o.rotation(), target, g.turn_rate));
  correct_slope(c);
}

void set_main_texture(engine::Material* m, const std::vector<std::shared_ptr<engine::Texture>>& textures, int index) {
  if (!m || index < 0 || static_cast<size_t>(index) >= textures.size()) return;
  // Nearly every frame the texture is in place already: looking is cheaper than copying the
  // shared pointer over it (two atomic operations and a write to the material).
  static const std::string kMainTex = "_MainTex";
  const auto in_place = m->textures.find(kMainTex);
  if (in_place != m->textures.end() && in_place->second == textures[static_cast<size_t>(index)]) return;
  m->set_main_texture(textures[static_cast<size_t>(index)]);
}

// "<n> triangles", written only when it changes (the text outgrows the string's own buffer, so
// forming it anew each frame would allocate).
void set_triangle_info(std::string& infos, size_t triangles) {
  char text[48];
  std::snprintf(text, sizeof text, "%zu triangles", triangles);
  if (infos != text) infos = text;
}

void apply_appearance(Creature& c) {
  const bool first_apart = c.species()->variants.first_renderer_without_eyes;
  const size_t first_triangles = !c.rend.empty() && c.rend[0] ? c.rend[0]->triangle_count() : 0;
  for (size_t i = 0; i < c.rend.size(); ++i) {
    engine::SkinnedMeshRenderer* r = c.rend[i];
    if (!r) continue;
    if (r->is_visible()) {
      set_triangle_info(c.infos, r->triangle_count() + (first_apart ? first_triangles : 0));
    }
    set_main_texture(r->material(0), c.skin, static_cast<int>(c.BodySkin));
    if (!(first_apart && i == 0)) set_main_texture(r->material(1), c.eyes, static_cast<int>(c.EyesSkin));
    if (c.lods) c.lods->force_lod(static_cast<int>(c.LodLevel));
  }
}

// The appearance step at the end of the pass reads a chain of cold pointers for each level of
// detail: the renderer, its material list, each material, its texture table. Each step of the
// pass before it starts loading one more link, so the chain is in when it is read.
class AppearanceLoad {
 public:
  explicit AppearanceLoad(const Creature& c) : c_(c) { __builtin_prefetch(c.rend.data()); }
  void next() {
    ++link_;
    for (const engine::SkinnedMeshRenderer* r : c_.rend) {
      if (!r) continue;
      if (link_ == 1) {
        __builtin_prefetch(r);
        __builtin_prefetch(reinterpret_cast<const char*>(r) + 64);
        continue;
      }
      if (link_ == 2) {
        __builtin_prefetch(r->materials.data());
        continue;
      }
      for (const auto& m : r->materials) {
        if (!m) continue;
        if (link_ == 3) __builtin_prefetch(&m->textures);
        else if (link_ == 4 && !m->textures.empty()) __builtin_prefetch(&*m->textures.begin());
      }
    }
  }

 private:
  const Creature& c_;
  int link_ = 0;
};

}  // namespace

void pose(Creature& c) {
  const Species* sp = c.species();
  if (!sp || !sp->posing || !c.bound()) return;
  // The animator wrote these bones a whole herd ago: start loading them before bending.
  for (int b = 0; b < kBoneCount; ++b)
    if (const engine::GameObject* o = c.bone(static_cast<Bone>(b))) __builtin_prefetch(&o->local_rotation, 1);
  AppearanceLoad appearance(c);
  const PosingTable& t = *sp->posing;
  const CompiledPosing& names = c.compiled().posing;

  BendValues v = shape_bends(t.shaping, c.spineYaw, c.spinePitch,
                             sp->roster->has(PoseField::SpineRoll) ? &c.spineRoll : nullptr, c.balance, c.ang);
  v.fly_roll = c.flyRoll;
  v.fly_pitch = c.flyPitch;
  appearance.next();
  bend_bones(c, t.bends, v);
  appearance.next();

  const engine::AnimatorStateInfo current = c.anim ? c.anim->current_state() : engine::AnimatorStateInfo{};
  for (size_t i = 0; i < t.by_state.size(); ++i)
    bend_bones(c, in(names.by_state[i], current) ? t.by_state[i].in_states : t.by_state[i].otherwise, v);
  appearance.next();

  set_up_body(c.rg, in(names.resting, current));
  follow_ground(c, t.ground, names, current);
  appearance.next();
  apply_appearance(c);

  engine::GameObject& o = c.game_object();
  o.local_scale = {c.scale, c.scale, c.scale};
  if (c.rg) c.rg->mass = c.scale * t.mass_factor;
}

}  // namespace creatures
