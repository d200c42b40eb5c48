// The states a species' controller holds and what each one shows. Every state name comes
// from the species' own tables (motion chain, sound branches, steering exclusions, posing
// states); the controller adds a few of its own (see controller.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "body_plans.h"
#include "creatures/species.h"
#include "engine/time.h"

namespace assetgen {

// Every state suffix the species' tables name, sorted and unique.
std::vector<std::string> table_states(const creatures::Species& s);

// The two words of an in-between state: "Stand2ToSleep" is {"Stand2", "Sleep"}, split at the
// first "To" before a capital letter.
struct Transit {
  std::string from, to;
};
std::optional<Transit> split_to(const std::string& state);

// Sound events the motion chain requests while in a state, in request order.
std::vector<creatures::SoundRequest> state_events(const creatures::Species& s, const std::string& suffix);

// The body language of a clip.
enum class Base : uint8_t {
  Stand, Walk, Back, Run, Strafe, Eat, Drink, Chew, Sit, Sleep, Dead, Rear, Crouch, Air, AirAttack, Attack, TailSwing,
  Charge, Fly, Glide, Dive, Hover, Fall
};

struct Posture {
  Base base = Base::Stand;
  int stance = 1;  // 2: the alternative stance of "Stand2..." states
  int side = 1;    // strafes and falls: +1 right, -1 left
  bool operator==(const Posture&) const = default;
};

enum class Accent : uint8_t { Snap, Roar, Sniff, Chew };
struct Overlay {
  Accent kind;
  float time;  // normalized time of the accent's peak
};

struct ClipPlan {
  std::string name;  // the state suffix; also the clip's name
  Posture from, to;   // equal for a steady clip; else the clip moves from one pose to the other
  bool loop = true;
  float duration = 1;  // seconds of one pass
  float cycles = 1;    // gait or wing-beat cycles per pass
  std::vector<Overlay> overlays;
};

// The jump as the behaviour flies it: while a jump-up state plays past `lift_from` of its
// pass (and until it hands over to "JumpLoop"), every physics step lifts the body by
// `lift_per_step` model units; "JumpLoop" then eases the vertical speed toward `fall_speed`
// at `fall_rate` per step. The take-off and hand-over cross-fades are part of that timing.
struct JumpTiming {
  static constexpr float kStep = engine::Time{}.fixed_delta_time;  // physics step, seconds
  static constexpr float kTakeOff = 0.05f;  // cross-fade into a jump-up state
  static constexpr float kHandOver = 0.0f;  // jump-up to "JumpLoop", once off the ground
  static constexpr float kLanding = 0.0f;   // "JumpLoop" to the landing state on "Onground"
  float lift_from = 0.4f;
  float lift_per_step = creatures::table::lift().v;
  float fall_speed = -0.8f, fall_rate = 0.05f;
};
// The jump timing the species' motion chain implies (defaults when it has no jump).
JumpTiming jump_timing(const creatures::Species& s);
// Seconds of a jump-up clip so that the jump rises about `rise` model units.
float jump_up_duration(const JumpTiming& j, float rise);

// What the species' body looks like to the classifier.
struct Traits {
  Stance stance = Stance::Biped;
  bool rears = false;        // "Rise..." means rearing up, revival is "Die...-"
  bool tail_weapon = false;  // attacks swing the tail
  bool butts = false;        // attacks lower the head (horns, dome)
  float size = 1;            // sqrt(hip height / 4): slows the clips of big animals
  float jump_up = 0.5f;      // seconds of "StandJumpUp" and "RunJumpUp"
};
Traits traits_of(const creatures::Species& s, const BodyPlan& plan);

// How a state (its suffix) is animated.
ClipPlan clip_plan(const std::string& suffix, const Traits& t, const std::vector<creatures::SoundRequest>& events);

}  // namespace assetgen
