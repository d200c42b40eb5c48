// The animation service: every frame, after the updates, each running animator and clip
// player advances, writes its pose and fires its events.
#pragma once

#include "engine/engine.h"

namespace engine {

class AnimationSystem : public System {
 public:
  void animate(float dt) override;
  void on_object_destroyed(GameObject& obj) override;
  void on_component_destroyed(Component& c) override;
};

}  // namespace engine
