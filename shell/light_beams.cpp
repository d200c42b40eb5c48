/*
 * Creates rays one by one from a template, lays each out as a line between two objects, and turns
 * objects to face a target or camera or to spin. The spawner copies its settings into each new ray
 * and marks it changed; the ray's own update then computes the line's points and widths once, and
 * rewrites its colors every frame so that the fade shows. Spawned counts the rays made and is also
 * the index of the next free slot in rays.
 */
#include "shell/light_beams.h"

#include "engine/engine.h"
#include "engine/reflect.h"
#include "shell/report.h"

namespace shell {

using engine::Vec3;

// Separate statements fix the order of the draws, so the same generator state gives the same
// offset. As arguments of one function call, the draws would have no fixed order.
Vec3 random_offset(engine::Random& random, Vec3 r) {
  const float x = random.range(-r.x, r.x);
  const float y = random.range(-r.y, r.y);
  const float z = random.range(-r.z, r.z);
  return {x, y, z};
}

// ---- one ray ----

void RayBehavior::start() {
  Line = game_object().get_component<engine::LineRenderer>();
  Anim = game_object().get_component<engine::ClipPlayer>();
  // The speed is handed to the clip only here; changing FadeSpeed after start does not alter a
  // running fade.
  if (Anim) Anim->set_speed(kRayAlphaClip, FadeSpeed);
  if (!Line) report(*this, "Line", "no LineRenderer on the ray; nothing is drawn");
  // A speed that still reads 0 after a non-zero one was set is taken as a missing clip. With
  // FadeSpeed 0 the two cases look the same, so nothing is reported.
  if (!Anim || (Anim->speed(kRayAlphaClip) == 0 && FadeSpeed != 0))
    report(*this, "Anim", std::string("no clip \"") + kRayAlphaClip + "\" to play; the ray does not fade");
}

void RayBehavior::ResetRay() {
  Offset = random_offset(engine().random(), PositionRange);
  changed = true;
}

void RayBehavior::update() {
  if (!Line) return;
  // The flag stays set until both ends exist, so a ray whose ends are assigned late is still laid
  // out. Once it is cleared, the line does not follow ends that move until something sets it
  // again.
  if (changed && BeginLocation && EndLocation) {
    changed = false;
    // Both ends share one offset, scaled by their own radius: an offset of (1, 0, 0) with radii
    // 0.5 and 4 shifts the start by 0.5 and the end by 4 along x, so rays can fan out from a
    // narrow source.
    Line->points = {BeginLocation->position() + Offset * RadiusA, EndLocation->position() + Offset * RadiusB};
    Line->start_width = WidthA;
    Line->end_width = WidthB;
  }
  // Written every frame because AlphaCurve changes during the fade. It replaces the alpha of
  // BeginColor and EndColor, which therefore has no effect.
  Line->start_color = {BeginColor.r, BeginColor.g, BeginColor.b, AlphaCurve};
  Line->end_color = {EndColor.r, EndColor.g, EndColor.b, AlphaCurve};
}

// ---- the spawner ----

void LightBeamsControlScript::start() {
  // With the defaults, 3 seconds for 10 rays gives 0.3 seconds between rays.
  spawnInterval = TimeToSpawnAll / static_cast<float>(NumRays);
  // All slots are made up front because SpawnRay writes by index; a slot stays null until its ray
  // exists. The test keeps a negative count from turning into a huge size.
  rays.assign(NumRays > 0 ? static_cast<size_t>(NumRays) : 0, nullptr);
  SpawnRay();
}

void LightBeamsControlScript::update() {
  if (Spawned >= NumRays) return;
  // At most one ray is made per update, and SpawnRay sets the countdown afresh, so time overshot
  // below zero is not carried over. With an interval of 0.3 and frames of 0.25 s, the countdown
  // goes 0.3, 0.05, -0.2, and the next update spawns.
  if (currentCountdown <= 0) SpawnRay();
  currentCountdown -= engine().time().delta_time;
}

void LightBeamsControlScript::SpawnRay() {
  if (Spawned < NumRays) {
    // Without a usable template the step fails for this frame and is tried again next frame.
    RayBehavior* templ = RayPrefab ? RayPrefab->get_component<RayBehavior>() : nullptr;
    if (!templ) {
      if (RayPrefab && !reported_template_) {
        report(*this, "RayPrefab", "the ray template has no RayBehavior; no ray is made");
        reported_template_ = true;
      }
      return;
    }
    engine::GameObject* copy = engine().instantiate(*RayPrefab);
    RayBehavior* ray = copy ? copy->get_component<RayBehavior>() : nullptr;
    if (!ray) return;
    rays[static_cast<size_t>(Spawned)] = ray;
    setRayValues(*ray);
  }
  // The early returns above skip both lines, so a failed attempt leaves the count and the
  // countdown as they were, and that is what brings the retry.
  ++Spawned;
  currentCountdown = spawnInterval;
}

// Settings are copied, so later changes on the spawner do not reach rays already made.
// PositionRange must be set before the offset is drawn from it, and the changed flag makes the ray
// lay itself out with these values.
void LightBeamsControlScript::setRayValues(RayBehavior& ray) {
  ray.PositionRange = PositionRange;
  ray.BeginLocation = SourceObject;
  ray.EndLocation = TargetObject;
  ray.BeginColor = RayColor;
  ray.EndColor = RayColor;
  ray.WidthA = WidthA;
  ray.WidthB = WidthB;
  ray.RadiusA = RadiusA;
  ray.RadiusB = RadiusB;
  ray.FadeSpeed = FadeSpeed;
  ray.Offset = random_offset(engine().random(), ray.PositionRange);
  ray.changed = true;
}

// ---- small behaviours ----

void LookAtBehaviour::update() {
  if (Target && !Target->being_destroyed()) game_object().look_at(Target->position(), Vec3::up());
}

void LookAtCameraBehaviour::update() {
  // Outside rendering no camera is current: the main camera is the one that draws the frame.
  engine::Camera* cam = engine::Camera::current();
  if (!cam) cam = engine::Camera::main(engine());
  if (!cam) return;
  const Vec3 c = cam->game_object().position();
  // Aiming at the object's own height keeps the object from tilting: at height 1, with the camera
  // at (0, 5, 3), it looks at (0, 1, 3).
  game_object().look_at({c.x, game_object().position().y, c.z}, Vec3::up());
}

// Scaling by the frame time makes the speed independent of the frame rate: 90 degrees per second
// over a 0.02 s frame turns 1.8 degrees.
void RotateBehaviour::update() { game_object().rotate(RotationAmount * engine().time().delta_time, engine::Space::Self); }

void register_light_beam_types(engine::TypeRegistry& reg) {
  using engine::TypeBuilder;
  TypeBuilder<RayBehavior>("RayBehavior")
      .lenient_field("BeginLocation", &RayBehavior::BeginLocation)
      .lenient_field("EndLocation", &RayBehavior::EndLocation)
      .field("BeginColor", &RayBehavior::BeginColor)
      .field("EndColor", &RayBehavior::EndColor)
      .field("PositionRange", &RayBehavior::PositionRange)
      .field("WidthA", &RayBehavior::WidthA)
      .field("WidthB", &RayBehavior::WidthB)
      .field("RadiusA", &RayBehavior::RadiusA)
      .field("RadiusB", &RayBehavior::RadiusB)
      .read_only("Line", &RayBehavior::Line)
      .read_only("Anim", &RayBehavior::Anim)
      .field("changed", &RayBehavior::changed)
      .field("Offset", &RayBehavior::Offset)
      .field("AlphaCurve", &RayBehavior::AlphaCurve)
      .field("FadeSpeed", &RayBehavior::FadeSpeed)
      .method("ResetRay", &RayBehavior::ResetRay)
      .add(reg);
  TypeBuilder<LightBeamsControlScript>("LightBeamsControlScript")
      .lenient_field("SourceObject", &LightBeamsControlScript::SourceObject)
      .lenient_field("TargetObject", &LightBeamsControlScript::TargetObject)
      .lenient_field("RayPrefab", &LightBeamsControlScript::RayPrefab)
      .field("RayColor", &LightBeamsControlScript::RayColor)
      .field("PositionRange", &LightBeamsControlScript::PositionRange)
      .field("RadiusA", &LightBeamsControlScript::RadiusA)
      .field("RadiusB", &LightBeamsControlScript::RadiusB)
      .field("WidthA", &LightBeamsControlScript::WidthA)
      .field("WidthB", &LightBeamsControlScript::WidthB)
      .field("FadeSpeed", &LightBeamsControlScript::FadeSpeed)
      .field("NumRays", &LightBeamsControlScript::NumRays)
      .field("Spawned", &LightBeamsControlScript::Spawned)
      .field("TimeToSpawnAll", &LightBeamsControlScript::TimeToSpawnAll)
      .field("spawnInterval", &LightBeamsControlScript::spawnInterval)
      .field("currentCountdown", &LightBeamsControlScript::currentCountdown)
      .read_only("rays", &LightBeamsControlScript::rays)
      .add(reg);
  TypeBuilder<LookAtBehaviour>("LookAtBehaviour").lenient_field("Target", &LookAtBehaviour::Target).add(reg);
  TypeBuilder<LookAtCameraBehaviour>("LookAtCameraBehaviour").add(reg);
  TypeBuilder<RotateBehaviour>("RotateBehaviour").field("RotationAmount", &RotateBehaviour::RotationAmount).add(reg);
}

}  // namespace shell
