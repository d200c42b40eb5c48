// A creature on a small rig built in code: the species' bone hierarchy, two skinned
// renderers with two materials each, an animator whose controller holds every state the
// species' tables name, a capturing audio service and clips named after their fields.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "creatures/creature.h"
#include "engine/anim/animator.h"
#include "engine/audio/audio.h"
#include "engine/engine.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine_headless/headless.h"

namespace creatures::testing {

struct RigOptions {
  std::optional<Bone> missing_bone;  // leave this bone's node out of the model
  int renderers = 2;
  skinselect body_skin = skinselect::SkinA;
  eyesselect eyes_skin = eyesselect::Type0;
  // Completes rig binding at once (arge_cs otherwise waits for its first frame).
  bool bind_now = true;
  // Extra transitions for the controller (JSON objects of the animator's controller format).
  std::vector<nlohmann::json> transitions;
};

class Rig {
 public:
  explicit Rig(const std::string& class_name, RigOptions options = {});
  ~Rig();

  engine::Engine engine;
  engine::headless::CapturingAudioSystem* audio = nullptr;
  engine::GameObject* body = nullptr;
  Creature* creature = nullptr;
  engine::Animator* anim = nullptr;
  engine::AudioSource* source = nullptr;
  std::vector<engine::SkinnedMeshRenderer*> renderers;
  std::vector<std::shared_ptr<engine::Texture>> authored_eyes;  // material 1 of each renderer before binding
  const Species& species;

  // Full state name of a suffix ("Walk" -> "Rap|Walk").
  std::string state(const std::string& suffix) const { return species.state(suffix); }
  // Puts layer 0 into a state at normalized time t; fails the test when the state is missing.
  void play(const std::string& suffix, float t = 0);
  void hold(std::initializer_list<engine::Key> keys);
  void release_all();
  // Arms frame tracking at `frame` as if nothing had sounded since the last reset.
  void arm(int frame);
  // One behaviour step with the frame index set to `frame`; returns the clip names played.
  std::vector<std::string> step_at(int frame);
  // Names of the events of this species that could have played `clip`.
  std::set<std::string> events_for_clip(const std::string& clip) const;
};

std::shared_ptr<engine::Texture> texture(const std::string& name);

}  // namespace creatures::testing
