// The legacy clip player: plays clips by name, one at a time, each with its own speed.
// Its clips animate named float fields of components (and node transforms) and fire
// animation events on the components of the player's object.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/animation.h"
#include "engine/component.h"

namespace engine {

class ClipPlayer : public Component {
 public:
  ClipPlayer();
  ~ClipPlayer() override;

  std::vector<std::shared_ptr<AnimationClip>> clips;  // scene field "clips"
  std::string clip;                                   // scene field "clip": played at start
  bool play_automatically = true;                     // scene field "play_automatically"

  // Starts a clip from its beginning (stopping the one playing). False when there is no such clip.
  bool play(std::string_view name);
  void stop();
  bool is_playing() const;
  bool is_playing(std::string_view name) const;
  // Per-clip playback speed (1 by default); unknown names are ignored / read as 0.
  void set_speed(std::string_view name, float speed);
  float speed(std::string_view name) const;
  // Seconds into the playing clip.
  float time() const;

  // Advances the playing clip, writes what it animates and fires its events.
  void advance(float dt);

  void start() override;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
