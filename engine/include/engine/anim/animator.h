// Key-framed animator: a controller asset (state machine) per object, evaluated every frame
// after the updates; writes the bones' local transforms. Components query layer 0.
//
// Controller asset (JSON):
// {
//   "model": "models/rap.glb",                 // optional: where clips are looked up by name
//   "parameters": [{"name": "State", "type": "int", "default": 0},
//                  {"name": "Onground", "type": "bool", "default": true},
//                  {"name": "Blend", "type": "float", "default": 0.5},
//                  {"name": "FadeOut", "type": "trigger"}],
//   "entry": "Rap|Idle",                         // optional: the first state by default
//   "states": [{"name": "Rap|Walk", "clip": "Walk", "speed": 1.0, "loop": true,
//               "length": 1.0,                   // seconds, for a state without a clip (default 1)
//               "events": [{"time": 0.5, "function": "OnFadeComplete", "arg": ""}]}],
//   "transitions": [{"from": "Rap|Idle",            // or "*" for any state
//                    "to": "Rap|Walk",
//                    "conditions": [{"param": "State", "op": "equals", "value": 1}],
//                    // op: equals | not_equals | greater | less (int/float), true | false (bool), trigger
//                    "exit_time": 0.9,               // optional, normalized time of the source state
//                    "duration": 0.25, "fixed_duration": true,   // seconds, or normalized when false
//                    "offset": 0,                    // optional, normalized start of the destination
//                    "can_transition_to_self": false}]           // any-state transitions only
// }
// "clip" names an animation of the model ("Walk"), "file.glb#Walk", or a clip file "clips/x.json".
// A transition needs conditions, an exit time or both; triggers are consumed when it is taken.
// An exit time below 1 on a looping state is met each time that point of a pass is crossed;
// otherwise once the normalized time has reached it. A running cross-fade is not interrupted.
// Events fire once each time their clip time is crossed (also when a frame skips past it,
// and on every loop), for the current state and, during a cross-fade, the next one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/assets.h"
#include "engine/component.h"

namespace engine {

// FNV-1a, the one name hash of the animator: state and parameter names are hashed once.
constexpr uint32_t name_hash(std::string_view s) {
  uint32_t h = 2166136261u;
  for (char c : s) {
    h ^= static_cast<uint8_t>(c);
    h *= 16777619u;
  }
  return h;
}

class AnimatorController;  // asset; defined by the animation module
class AnimationClip;       // asset; defined by the animation module

struct AnimatorStateInfo {
  bool valid = false;
  uint32_t name = 0;            // name_hash of the full name ("Rap|Walk")
  float normalized_time = 0;    // 0 at start, 1 at the end of the first pass, grows while looping
  float length = 0;             // seconds of one pass at speed 1
  bool loop = false;
  bool is_name(uint32_t hash) const { return valid && name == hash; }
  bool is_name(std::string_view full_name) const { return is_name(name_hash(full_name)); }
};

class Animator : public Component {
 public:
  Animator();
  ~Animator() override;

  std::shared_ptr<AnimatorController> controller;  // scene field "controller"
  float speed = 1;                                 // playback speed; scales time and transitions

  // ---- layer 0 queries ----
  AnimatorStateInfo current_state() const;
  AnimatorStateInfo next_state() const;  // valid only while a transition runs
  bool in_transition() const;
  float transition_progress() const;     // 0 when none

  // ---- parameters (by hash or by name); unknown ids are ignored / read as 0/false ----
  bool has_parameter(uint32_t id) const;
  int get_int(uint32_t id) const;
  void set_int(uint32_t id, int v);
  bool get_bool(uint32_t id) const;
  void set_bool(uint32_t id, bool v);
  float get_float(uint32_t id) const;
  void set_float(uint32_t id, float v);
  void set_trigger(uint32_t id);
  void reset_trigger(uint32_t id);
  int get_int(std::string_view n) const { return get_int(name_hash(n)); }
  void set_int(std::string_view n, int v) { set_int(name_hash(n), v); }
  bool get_bool(std::string_view n) const { return get_bool(name_hash(n)); }
  void set_bool(std::string_view n, bool v) { set_bool(name_hash(n), v); }
  float get_float(std::string_view n) const { return get_float(name_hash(n)); }
  void set_float(std::string_view n, float v) { set_float(name_hash(n), v); }
  void set_trigger(std::string_view n) { set_trigger(name_hash(n)); }

  // Puts layer 0 into a state at once (no transition). False when the state does not exist.
  bool play(std::string_view full_state_name, float normalized_time = 0);
  bool has_state(uint32_t id) const;
  // Full name of the current state for traces ("Rap|Walk"), empty when none.
  std::string current_state_name() const;
  std::string next_state_name() const;

  // Advances by dt * speed, takes transitions, samples and blends, writes bone transforms,
  // fires events. Called by the animation system every frame.
  void evaluate(float dt);

  void awake() override;

  // Hints for a pass over many animators, whose state lies cold in allocations of its own:
  // prefetch_state() starts loading the animator's state, prefetch_pose_data() (once that
  // state is in) what it points to: parameters, key cursors, pose buffers and bone targets.
  void prefetch_state() const;
  void prefetch_pose_data() const;

  // Bones and fields are found by path once; these let the runtime drop targets that go away.
  void forget_targets();
  bool animates(const GameObject& obj) const;
  bool animates(const Component& c) const;

  struct Impl;
  Impl* impl() const { return impl_.get(); }

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
