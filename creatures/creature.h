// The creature component: one class for all 26 species, bound to a `Species` table.
// The type registry names it 26 times ("anky_cs" ... "troo_cs"), each name creating the
// component bound to that species' table.
//
// Calls per frame: fixed_update (behaviour step: player control, then motion) in every
// physics step, trigger stay/exit (water contact), update (frame tracking), the animator,
// then late_update (the posing pass, creatures/posing.h).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "creatures/species.h"
#include "engine/assets.h"
#include "engine/component.h"
#include "engine/result.h"

namespace engine {
class Animator;
class AudioSource;
class LODGroup;
class Rigidbody;
class SkinnedMeshRenderer;
}  // namespace engine

namespace creatures {

enum class skinselect : int32_t { SkinA = 0, SkinB = 1, SkinC = 2 };
enum class eyesselect : int32_t {
  Type0 = 0, Type1, Type2, Type3, Type4, Type5, Type6, Type7,
  Type8, Type9, Type10, Type11, Type12, Type13, Type14, Type15
};
enum class lodselect : int32_t { Auto = -1, Lod_0 = 0, Lod_1 = 1, Lod_2 = 2 };

// The species' names resolved to hashes and indexes (creatures/compiled_species.h).
struct CompiledSpecies;
struct CompiledRule;
struct StatePair;

class Creature : public engine::Component {
 public:
  explicit Creature(const CompiledSpecies& compiled);
  ~Creature() override;

  const Species* species() const { return species_; }
  const CompiledSpecies& compiled() const { return *compiled_; }

  // ---- 1. bones (empty when the path did not resolve or the species has no such bone) ----
  engine::GameObject* bone(Bone b) const { return bones_[static_cast<size_t>(b)]; }

  // ---- 2. pose and motion state ----
  float spineYaw = 0, spinePitch = 0, spineRoll = 0, balance = 0;
  float flyRoll = 0, flyPitch = 0;
  float ang = 0, velZ = 0, velY = 0;

  // ---- 3. flags ----
  bool onwater = false;
  bool isdead = false;

  // ---- 4. audio clips, in the roster's clip order (scene fields by clip name) ----
  std::vector<std::shared_ptr<engine::AudioClip>> clips;
  std::shared_ptr<engine::AudioClip> clip(std::string_view field_name) const;

  // ---- 5. textures ----
  std::vector<std::shared_ptr<engine::Texture>> skin;
  std::vector<std::shared_ptr<engine::Texture>> eyes;

  // ---- 6. runtime parts (bound with the rig) ----
  engine::Animator* anim = nullptr;
  engine::AudioSource* source = nullptr;
  std::vector<engine::SkinnedMeshRenderer*> rend;
  engine::LODGroup* lods = nullptr;
  engine::Rigidbody* rg = nullptr;

  // ---- 7. public settings ----
  float Health = 100;
  float scale = 0.25f;
  skinselect BodySkin = skinselect::SkinA;
  eyesselect EyesSkin = eyesselect::Type0;
  lodselect LodLevel = lodselect::Auto;
  std::string infos;
  bool AI = false;

  // ---- 8. frame tracking ----
  float currframe = 0;
  float lastframe = 0;

  // ---- routines ----
  bool bound() const { return bound_; }
  // Binds bones, runtime parts, textures and scale. Runs once; later calls do nothing.
  void bind_rig();
  // Frame index of the current state, 0..15; re-arms the indexes on transitions and after 15.
  void track_frame();
  // One physics step: player control (unless AI), then the motion chain.
  void behaviour_step();
  void player_control();
  void run_motion_chain();
  // Plays the sound event `name` if the tracked frame index is `time` and has not sounded yet.
  void PlaySound(std::string_view name, int time);
  void water_stay(const engine::GameObject& other);
  void water_exit(const engine::GameObject& other);

  // ---- engine hooks ----
  void awake() override;
  void start() override;
  void fixed_update() override;
  void update() override;
  void late_update() override;
  void on_trigger_stay(engine::Collider& other) override;
  void on_trigger_exit(engine::Collider& other) override;

 private:
  void play_event(size_t event_index, int time);
  void apply_textures();
  void apply_motion(const Motion& m, const StatePair& states);
  void request_sounds(const CompiledRule& rule, const StatePair& states);
  void turn(float degrees);
  void move(float x, float y, float z);

  const Species* species_;
  const CompiledSpecies* compiled_;
  std::array<engine::GameObject*, kBoneCount> bones_{};
  bool bound_ = false;
};

// Compiles the species tables and registers the 26 creature types with the engine's type
// registry (once; later calls return the first result). A species whose tables name something
// that does not resolve is left out and named in the error.
engine::Status register_creature_types();

}  // namespace creatures
