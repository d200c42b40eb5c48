// The light-beam effect (thin rays between two objects, each fading with its own clip, made one
// after another) and three small behaviours: face a target, face the camera, spin.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/anim/clip_player.h"
#include "engine/component.h"
#include "engine/math.h"
#include "engine/render/render.h"

namespace engine {
class TypeRegistry;
}

namespace shell {

// The clip of a ray's template that animates its opacity.
inline constexpr const char* kRayAlphaClip = "RayAlphaCurve";

class RayBehavior : public engine::Component {
 public:
  engine::GameObject* BeginLocation = nullptr;
  engine::GameObject* EndLocation = nullptr;
  engine::Color BeginColor = engine::Color::white();
  engine::Color EndColor = engine::Color::white();
  engine::Vec3 PositionRange{0, 0, 0};
  float WidthA = 1.0f;
  float WidthB = 1.0f;
  float RadiusA = 1.0f;
  float RadiusB = 1.0f;
  engine::LineRenderer* Line = nullptr;
  engine::ClipPlayer* Anim = nullptr;
  bool changed = true;
  engine::Vec3 Offset{0, 0, 0};
  float AlphaCurve = 0;
  float FadeSpeed = 1.0f;

  void start() override;
  void update() override;
  // Draws a new random offset; the line is laid out again on the next frame.
  void ResetRay();
};

class LightBeamsControlScript : public engine::Component {
 public:
  engine::GameObject* SourceObject = nullptr;
  engine::GameObject* TargetObject = nullptr;
  engine::GameObject* RayPrefab = nullptr;
  engine::Color RayColor{0, 0, 0, 0};
  engine::Vec3 PositionRange{0, 0, 0};
  float RadiusA = 0;
  float RadiusB = 0;
  float WidthA = 0;
  float WidthB = 0;
  float FadeSpeed = 1.0f;
  int32_t NumRays = 10;
  int32_t Spawned = 0;
  float TimeToSpawnAll = 3.0f;
  float spawnInterval = 1.0f;
  float currentCountdown = 0;
  std::vector<RayBehavior*> rays;

  void start() override;
  void update() override;
  void SpawnRay();
  void setRayValues(RayBehavior& ray);

 private:
  bool reported_template_ = false;
};

// Turns the object's forward axis towards `Target`, world up as up.
class LookAtBehaviour : public engine::Component {
 public:
  engine::GameObject* Target = nullptr;
  void update() override;
};

// Turns the object towards the camera about the vertical axis only.
class LookAtCameraBehaviour : public engine::Component {
 public:
  void update() override;
};

// Spins the object by `RotationAmount` degrees per second about its own axes.
class RotateBehaviour : public engine::Component {
 public:
  engine::Vec3 RotationAmount{0, 0, 0};
  void update() override;
};

// A random offset inside the box of half-extents `range`, drawn in the order x, y, z.
engine::Vec3 random_offset(engine::Random& random, engine::Vec3 range);

void register_light_beam_types(engine::TypeRegistry& registry);

}  // namespace shell
