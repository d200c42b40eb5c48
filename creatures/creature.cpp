/*
 * Drives a creature from its compiled tables. In a fixed step, player input (skipped when AI is
 * set) writes animator parameters and steering, then the motion chain picks rules by the current
 * and next animator states; a matching rule moves the body and requests sounds. The frame update
 * turns animation time into currframe, and a requested sound plays when its frame equals that
 * number. Velocities, angles, currframe and isdead carry over between calls. Registration compiles
 * the species once and makes a component type for each that compiles.
 */
#include "creatures/creature.h"

#include <algorithm>
#include <cmath>

#include "creatures/compiled_species.h"
#include "creatures/posing.h"
#include "engine/anim/animator.h"
#include "engine/audio/audio.h"
#include "engine/engine.h"
#include "engine/input.h"
#include "engine/math.h"
#include "engine/physics/physics.h"
#include "engine/reflect.h"
#include "engine/render/render.h"

namespace creatures {

using engine::mathf::lerp;

// Both states of layer 0 for one step.
struct StatePair {
  engine::AnimatorStateInfo current, next;
};

namespace {

constexpr uint32_t kState = engine::name_hash("State");
constexpr uint32_t kIdle = engine::name_hash("Idle");
constexpr uint32_t kAttack = engine::name_hash("Attack");
constexpr uint32_t kRise = engine::name_hash("Rise");

// The animator's speed while in water. Movement that is multiplied by the animator's speed slows
// with it.
constexpr float kWaterSpeed = 0.75f;
constexpr float kFramesPerCycle = 15;

bool in_window(const std::vector<Window>& windows, float t) {
  if (windows.empty()) return true;
  for (const Window& w : windows)
    if (w.lo < t && t < w.hi) return true;
  return false;
}

// A state that is not valid fails before the empty-list shortcut, so a clause for any state still
// needs a valid state in its slot.
bool state_matches(const CompiledClause& c, const engine::AnimatorStateInfo& s) {
  if (!s.valid) return false;
  if (!c.states.empty() && !c.states.contains(s.name)) return false;
  return in_window(c.windows, s.normalized_time);
}

bool clause_matches(const CompiledClause& c, const StatePair& p) {
  switch (c.slot) {
    case Slot::Current: return state_matches(c, p.current);
    case Slot::Next: return state_matches(c, p.next);
    case Slot::Either: return state_matches(c, p.next) || state_matches(c, p.current);
  }
  return false;
}

// The clauses are alternatives: one match is enough. A rule without clauses matches even when
// neither state is valid.
bool rule_matches(const CompiledRule& r, const StatePair& p) {
  if (r.test.empty()) return true;
  for (const CompiledClause& c : r.test)
    if (clause_matches(c, p)) return true;
  return false;
}

bool any_match(const CompiledClause& c, const StatePair& p) {
  // A branch without states takes every match of its rule, whatever the states are.
  return c.states.empty() || clause_matches(c, p);
}

// Held keys of the "State" rules.
KeyBits held_keys(const engine::Input& in) {
  using engine::Key;
  constexpr std::pair<Key, KeyBits> kKeys[] = {{Key::Space, KeyBits::Space}, {Key::LeftShift, KeyBits::Shift},
                                               {Key::LeftControl, KeyBits::Ctrl}, {Key::W, KeyBits::W},
                                               {Key::A, KeyBits::A}, {Key::S, KeyBits::S}, {Key::D, KeyBits::D}};
  KeyBits held = KeyBits::None;
  for (const auto& [key, bit] : kKeys)
    if (in.key(key)) held |= bit;
  return held;
}

bool number_key_held(const engine::Input& in, const Control& c, int number) {
  if (in.key(static_cast<engine::Key>(static_cast<int>(engine::Key::Alpha0) + number))) return true;
  for (const IdleAlias& a : c.idle_aliases)
    if (a.number_key == number && in.key(a.key == AliasKey::E ? engine::Key::E : engine::Key::Space)) return true;
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Construction and rig binding
// ---------------------------------------------------------------------------------------

Creature::Creature(const CompiledSpecies& compiled)
    : clips(compiled.species->roster->clips.size()), species_(compiled.species), compiled_(&compiled) {}

Creature::~Creature() = default;

std::shared_ptr<engine::AudioClip> Creature::clip(std::string_view field_name) const {
  const auto& names = species_->roster->clips;
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == field_name) return clips[i];
  return nullptr;
}

// Variants with bind_before_first_frame put the binding off to start. For the others start calls
// bind_rig again, and its guard makes that a no-op.
void Creature::awake() {
  if (!species_->variants.bind_before_first_frame) bind_rig();
}

void Creature::start() { bind_rig(); }

void Creature::bind_rig() {
  if (bound_) return;
  bound_ = true;
  engine::GameObject& self = game_object();
  for (Bone b : species_->roster->bones) {
    const std::string& path = compiled_->bone_paths[static_cast<size_t>(b)];
    bones_[static_cast<size_t>(b)] = path.empty() ? nullptr : self.find(path);
  }
  source = self.get_component<engine::AudioSource>();
  anim = self.get_component<engine::Animator>();
  lods = self.get_component<engine::LODGroup>();
  rend = self.get_components_in_children<engine::SkinnedMeshRenderer>();
  rg = self.get_component<engine::Rigidbody>();
  // Walks rend, so it has to come after the renderers have been collected.
  apply_textures();
  // The scale field sizes the body here, once; apply_motion reads it again on each call for the
  // length of the step.
  self.local_scale = {scale, scale, scale};
}

// An index beyond the texture list leaves the material as it is.
void Creature::apply_textures() {
  auto entry = [](const std::vector<std::shared_ptr<engine::Texture>>& list, int i) {
    return i >= 0 && static_cast<size_t>(i) < list.size() ? list[i] : nullptr;
  };
  const auto body = entry(skin, static_cast<int>(BodySkin));
  const auto eye = entry(eyes, static_cast<int>(EyesSkin));
  for (size_t i = 0; i < rend.size(); ++i) {
    if (!rend[i]) continue;
    if (engine::Material* m = rend[i]->material(0); m && body) m->set_main_texture(body);
    // Slot 0 takes the body texture and slot 1 the eye texture, except that this variant leaves
    // slot 1 of the first renderer alone.
    const bool eyes_apart = species_->variants.first_renderer_without_eyes && i == 0;
    if (engine::Material* m = rend[i]->material(1); m && eye && !eyes_apart) m->set_main_texture(eye);
  }
}

// ---------------------------------------------------------------------------------------
// Frame tracking and sound events
// ---------------------------------------------------------------------------------------

void Creature::track_frame() {
  if (!anim) return;
  const bool rearm_at_15 = species_->variants.reset_after_frame_15 && currframe == kFramesPerCycle;
  if (anim->transition_progress() != 0 || rearm_at_15) {
    currframe = 0;
    // Rearms the sounds: -1 differs from the frame 0 just set, so a request for frame 0 can play.
    lastframe = -1;
    return;
  }
  const float t = anim->current_state().normalized_time;
  // Whole cycles are cut off and the rest is scaled to 15 frames. A time of 2.5 gives 7.5 and
  // rounds to 8; 0.98 gives 14.7 and rounds to 15, so the end of a cycle is frame 15 and not 0.
  currframe = engine::mathf::round_half_even(std::fmod(t, 1.0f) * kFramesPerCycle);
}

void Creature::PlaySound(std::string_view name, int time) {
  const auto& sounds = compiled_->sounds;
  for (size_t i = 0; i < sounds.size(); ++i)
    if (sounds[i].event->name == name) return play_event(i, time);
}

void Creature::play_event(size_t event_index, int time) {
  // Several fixed steps can fall on the same frame number, so lastframe blocks a repeat. The
  // creature's events share it: once one has played on frame 7, another asked for on frame 7 is
  // dropped too.
  if (currframe != static_cast<float>(time) || currframe == lastframe) return;
  const CompiledSound& s = compiled_->sounds[event_index];
  const SoundEvent& e = *s.event;
  engine::Random* rng = has_engine() ? &engine().random() : nullptr;
  auto draw = [rng](Range r) { return rng ? rng->range(r.lo, r.hi) : r.lo; };

  if (e.sets_pitch && source) source->pitch = draw(e.pitch);
  size_t clip_index = 0;
  // Fixed needs at least one clip in the table; LandWater needs two, land first and water second.
  switch (e.clip.choice) {
    case ClipChoice::Fixed: clip_index = s.clips.front(); break;
    case ClipChoice::LandWater: clip_index = s.clips[onwater ? 1 : 0]; break;
    case ClipChoice::Random:
      clip_index = s.clips[static_cast<size_t>(rng ? rng->range(0, static_cast<int>(s.clips.size())) : 0)];
      break;
  }
  const float volume = draw(e.volume);
  if (source && clips[clip_index]) source->play_one_shot(clips[clip_index], volume);
  // This and lastframe are set even when there was no source or clip to sound, so a silent death
  // event still counts as dying.
  if (e.sets_dead) isdead = true;
  lastframe = currframe;
}

// ---------------------------------------------------------------------------------------
// Water contact
// ---------------------------------------------------------------------------------------

void Creature::water_stay(const engine::GameObject& other) {
  if (other.name != "Water") return;
  if (anim) anim->speed = kWaterSpeed;
  onwater = true;
}

void Creature::water_exit(const engine::GameObject& other) {
  if (other.name != "Water") return;
  if (anim) anim->speed = 1;
  onwater = false;
}

void Creature::on_trigger_stay(engine::Collider& other) { water_stay(other.game_object()); }
void Creature::on_trigger_exit(engine::Collider& other) { water_exit(other.game_object()); }

// ---------------------------------------------------------------------------------------
// Behaviour step
// ---------------------------------------------------------------------------------------

void Creature::fixed_update() { behaviour_step(); }
void Creature::update() { track_frame(); }
void Creature::late_update() { pose(*this); }

// Input comes first because the chain reads the State parameter and ang that it writes. With AI
// set, input is skipped but the chain still runs.
void Creature::behaviour_step() {
  if (!anim) return;
  if (!AI) player_control();
  run_motion_chain();
}

void Creature::player_control() {
  if (!has_engine()) return;
  const engine::Input& in = engine().input();
  const Control& c = *species_->control;

  const KeyBits keys = held_keys(in);
  int state = 0;
  // The first rule that fits wins, so the table's order counts: a rule for W placed before one for
  // Shift and W would hide it. With no fit the state is 0.
  for (const KeyRule& r : c.state_rules)
    if (all_held(keys, r.keys)) {
      state = r.state;
      break;
    }
  anim->set_int(kState, state);

  float target = 0;
  // Turning needs a velZ other than 0, and A wins when both keys are down.
  if (in.key(engine::Key::A) && velZ != 0) target = -c.turn;
  else if (in.key(engine::Key::D) && velZ != 0) target = c.turn;
  ang = lerp(ang, target, target != 0 ? c.turn_rate : c.settle_rate);

  const bool left = in.mouse_button(0);
  switch (c.left_button) {
    case LeftButton::None: break;
    case LeftButton::AttackBool: anim->set_bool(kAttack, left); break;
    case LeftButton::AttackInt: anim->set_int(kAttack, left ? 1 : 0); break;
    case LeftButton::RiseBool: anim->set_bool(kRise, left); break;
  }

  bool idle_written = false;
  // The lowest held number wins: with 2 and 3 down, idle_keys[1] is written and the loop ends.
  for (size_t k = 1; k <= c.idle_keys.size() && !idle_written; ++k)
    if (number_key_held(in, c, static_cast<int>(k))) {
      anim->set_int(kIdle, c.idle_keys[k - 1]);
      idle_written = true;
    }
  // With no number key down Idle falls back to 0, except that species with keeps_idle_100 hold a
  // value of 100 until a number key replaces it.
  if (!idle_written && !(c.keeps_idle_100 && anim->get_int(kIdle) == 100)) anim->set_int(kIdle, 0);

  const bool excluded = compiled_->steering_excluded.contains(anim->current_state().name);
  if (in.mouse_button(1) && !excluded) {
    spineYaw += c.yaw_factor * in.axis("Mouse X");
    spinePitch += c.pitch_factor * in.axis("Mouse Y");
  } else {
    spineYaw = lerp(spineYaw, 0, 0.05f);
    spinePitch = lerp(spinePitch, 0, 0.05f);
  }
}

void Creature::run_motion_chain() {
  // Taken once, so that the rules of this step are tested against the same states.
  StatePair states{anim->current_state(), anim->in_transition() ? anim->next_state() : engine::AnimatorStateInfo{}};
  for (const CompiledRule& rule : compiled_->chain) {
    if (!rule_matches(rule, states)) continue;
    apply_motion(rule.motion, states);
    request_sounds(rule, states);
    // A rule that continues lets later rules act in the same step too; they start from the
    // velocities it has left.
    if (!rule.continues) return;
  }
}

void Creature::request_sounds(const CompiledRule& rule, const StatePair& states) {
  for (const CompiledBranch& b : rule.sounds) {
    if (!any_match(b.when, states)) continue;
    // A dead creature passes over this branch and may still take a later one.
    if (b.only_alive && isdead) continue;
    for (const CompiledRequest& r : b.events) play_event(r.event, r.frame);
    // Comes after the events, so it also undoes a death that one of them has just set.
    if (b.revives) isdead = false;
    return;
  }
}

// Self space turns the creature about its own y axis, which keeps it upright on a tilted parent.
void Creature::turn(float degrees) {
  if (degrees != 0) game_object().rotate({0, degrees, 0}, engine::Space::Self);
}

void Creature::move(float x, float y, float z) {
  if (x != 0 || y != 0 || z != 0) game_object().translate({x, y, z}, engine::Space::Self);
}

// Velocities are distances per step at scale 1. They persist between steps, so most changes of
// motion blend from the last one. With velZ 0.2, scale 0.5 and animator speed 0.75, forward moves
// 0.075. Where a kind both turns and moves, the turn comes first, so the step already follows the
// new heading.
void Creature::apply_motion(const Motion& m, const StatePair& states) {
  const float speed = anim->speed;
  const float s = scale;
  const int fly_state = anim->get_int(kState);
  auto forward = [&] { move(0, 0, velZ * s * speed); };
  auto airborne = [&] { move(0, velY * s * speed, velZ * s * speed); };
  switch (m.kind) {
    case MotionKind::Advance:
      velZ = lerp(velZ, m.v, m.rate);
      turn(m.turn_k * ang);
      forward();
      break;
    case MotionKind::Reverse:
      velZ = lerp(velZ, m.v, m.rate);
      turn(-ang);
      move(0, 0, -velZ * s * speed);
      break;
    case MotionKind::Sidestep:
      velZ = lerp(velZ, m.v, m.rate);
      turn(m.turn_k * ang);
      move(m.side * velZ * s * speed, 0, 0);
      break;
    case MotionKind::Rest:
      velZ = lerp(velZ, 0, m.rate);
      if (compiled_->has_vel_y) velY = 0;
      // The vertical part leaves out the animator's speed here and in Lift and Drop, so water does
      // not slow it.
      move(0, velY * s, velZ * s * speed);
      break;
    case MotionKind::Lift:
      velY = m.v;
      velZ = lerp(velZ, 0, m.rate);
      turn(ang);
      move(0, velY * s, velZ * s * speed);
      break;
    case MotionKind::Drop:
      velY = lerp(velY, m.v, m.rate);
      velZ = lerp(velZ, 0, 0.001f);
      turn(ang);
      move(0, velY * s, velZ * s * speed);
      break;
    case MotionKind::Swing:
      velZ = lerp(velZ, 0, 0.1f);
      // Turns by a fixed 2.75 degrees per step, whatever ang is, until nine tenths of the current
      // state have played.
      if (states.current.normalized_time < 0.9f) turn(-2.75f);
      forward();
      break;
    case MotionKind::GroundStop:
      flyRoll = lerp(flyRoll, 0, 0.1f);
      flyPitch = lerp(flyPitch, 0, 0.1f);
      velZ = velY = 0;
      break;
    case MotionKind::GroundSidestep:
      velZ = m.v;
      turn(ang);
      move(m.side * velZ * s * speed, 0, 0);
      break;
    case MotionKind::GroundShuffle:
      if (fly_state == -1) velZ = lerp(velZ, -0.2f, 0.05f);
      else if (fly_state == 1) velZ = lerp(velZ, 0.2f, 0.1f);
      else velZ = lerp(velZ, -0.001f, 0.01f);
      turn(ang);
      forward();
      break;
    case MotionKind::Launch:
      velZ = lerp(velZ, m.v, 0.05f);
      velY = lerp(velY, 0.1f, 0.05f);
      airborne();
      break;
    case MotionKind::TouchDown:
      flyRoll = lerp(flyRoll, 0, 0.1f);
      flyPitch = lerp(flyPitch, 0, 0.1f);
      velZ = lerp(velZ, m.v, 0.05f);
      velY = 0;
      airborne();
      break;
    case MotionKind::TakeOff:
      velZ = -0.001f;
      velY = lerp(velY, 0.1f, 0.05f);
      airborne();
      break;
    case MotionKind::Hover:
      flyRoll = lerp(flyRoll, 16 * ang, 0.1f);
      flyPitch = lerp(flyPitch, 0, 0.1f);
      if (fly_state == 2) velY = lerp(velY, 0.3f, 0.05f);
      else if (fly_state == -3) velY = lerp(velY, -0.4f, 0.05f);
      else if (fly_state == -1) velZ = lerp(velZ, -0.2f, 0.05f);
      else if (fly_state == 1) velZ = lerp(velZ, 0.2f, 0.1f);
      else velY = lerp(velY, 0, 0.05f);
      // Runs after the branch above, so forward flight falls short of its target: with State held
      // at 1, velZ settles near 0.18 instead of 0.2.
      velZ = lerp(velZ, 0, 0.01f);
      turn(m.turn_k * ang);
      airborne();
      break;
    case MotionKind::Fly:
      if (fly_state == 2) flyPitch = lerp(flyPitch, -50, 0.025f);
      else if (fly_state == -3) flyPitch = lerp(flyPitch, 90, 0.025f);
      else flyPitch = lerp(flyPitch, 0, 0.015f);
      flyRoll = lerp(flyRoll, m.fly_bank * ang, m.fly_bank_rate);
      // Vertical speed follows pitch and is updated before velZ, whose target shrinks by its size:
      // with fly_vmax 1 and velY -0.4 the target is 0.6.
      velY = lerp(velY, flyPitch / m.fly_d, 0.1f);
      velZ = lerp(velZ, m.fly_vmax - std::fabs(velY), 0.05f);
      turn(m.turn_k * ang);
      airborne();
      break;
    case MotionKind::Fall:
      flyRoll = lerp(flyRoll, 0, 0.01f);
      flyPitch = lerp(flyPitch, 0, 0.01f);
      velY = lerp(velY, -1, 0.1f);
      velZ = lerp(velZ, 0, 0.01f);
      airborne();
      break;
  }
}

// ---------------------------------------------------------------------------------------
// Type registration
// ---------------------------------------------------------------------------------------

namespace {

void add_pose_field(engine::TypeBuilder<Creature>& t, PoseField f) {
  switch (f) {
    case PoseField::SpineYaw: t.read_only("spineYaw", &Creature::spineYaw); break;
    case PoseField::SpinePitch: t.read_only("spinePitch", &Creature::spinePitch); break;
    case PoseField::SpineRoll: t.read_only("spineRoll", &Creature::spineRoll); break;
    case PoseField::Balance: t.read_only("balance", &Creature::balance); break;
    case PoseField::FlyRoll: t.read_only("flyRoll", &Creature::flyRoll); break;
    case PoseField::FlyPitch: t.read_only("flyPitch", &Creature::flyPitch); break;
    case PoseField::Ang: t.read_only("ang", &Creature::ang); break;
    case PoseField::VelZ: t.read_only("velZ", &Creature::velZ); break;
    case PoseField::VelY: t.read_only("velY", &Creature::velY); break;
  }
}

void add_clip_field(engine::TypeBuilder<Creature>& t, const std::string& name, size_t index) {
  using Codec = engine::Codec<std::shared_ptr<engine::AudioClip>>;
  t.property(
      name, [index](const Creature& c) { return Codec::to_json(c.clips[index]); },
      [index](Creature& c, const engine::Json& j, const engine::LoadContext& ctx) {
        return Codec::from_json(c.clips[index], j, ctx);
      });
}

// Enumerations accept only their defined values from scene data.
template <class E>
void add_enum_field(engine::TypeBuilder<Creature>& t, const std::string& name, E Creature::*member, int lo, int hi) {
  // The setter returns an empty string for success; on an error the member keeps its old value.
  // For LodLevel, 3 gives "value 3 is outside -1..2".
  t.property(
      name, [member](const Creature& c) { return engine::Json(static_cast<int>(c.*member)); },
      [member, lo, hi](Creature& c, const engine::Json& j, const engine::LoadContext&) -> std::string {
        if (!j.is_number_integer()) return "expected an integer enumeration value";
        const int v = j.get<int>();
        if (v < lo || v > hi) return "value " + std::to_string(v) + " is outside " + std::to_string(lo) + ".." + std::to_string(hi);
        c.*member = static_cast<E>(v);
        return {};
      });
}

void register_species(const CompiledSpecies& compiled) {
  const Species& s = *compiled.species;
  engine::TypeBuilder<Creature> t(s.class_name());
  // Captures the address, not a copy: the compiled tables must outlive the type and its creatures.
  t.factory([c = &compiled] { return std::make_unique<Creature>(*c); });
  for (size_t i = 0; i < s.roster->clips.size(); ++i) add_clip_field(t, s.roster->clips[i], i);
  t.field("skin", &Creature::skin).field("eyes", &Creature::eyes);
  t.field("Health", &Creature::Health).field("scale", &Creature::scale);
  add_enum_field(t, "BodySkin", &Creature::BodySkin, 0, 2);
  add_enum_field(t, "EyesSkin", &Creature::EyesSkin, 0, 15);
  add_enum_field(t, "LodLevel", &Creature::LodLevel, -1, 2);
  t.field("infos", &Creature::infos).field("AI", &Creature::AI);
  for (PoseField f : s.roster->pose) add_pose_field(t, f);
  t.read_only("onwater", &Creature::onwater).read_only("isdead", &Creature::isdead);
  t.read_only("currframe", &Creature::currframe).read_only("lastframe", &Creature::lastframe);
  t.add();
}

}  // namespace

// Registering again would replace the type records that live components point to.
engine::Status register_creature_types() {
  // A function-local static is initialised once, so later calls return the first status without
  // registering, even after an error.
  static const engine::Status status = [] {
    // The compiled tables live as long as the types whose factories point to them.
    static std::vector<std::unique_ptr<CompiledSpecies>> compiled;
    std::string errors;
    for (const Species* s : all_species()) {
      auto c = compile_species(*s);
      if (!c) {
        errors += (errors.empty() ? "" : "\n") + c.error();
        // A species that fails to compile does not stop the others from being registered; its
        // message joins the combined error.
        continue;
      }
      // Held by pointer so that the address given to the factories stays put while the vector
      // grows.
      compiled.push_back(std::make_unique<CompiledSpecies>(std::move(*c)));
      register_species(*compiled.back());
    }
    return errors.empty() ? engine::Status{} : engine::Status{engine::Error{"species tables: " + errors}};
  }();
  return status;
}

}  // namespace creatures
