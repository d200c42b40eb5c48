// The animation service: every frame, after the updates, each running animator and clip
// player advances, writes its pose and fires its events.
#pragma once

#include <vector>

#include "engine/engine.h"

namespace engine {

class Animator;

class AnimationSystem : public System {
 public:
  void animate(float dt) override;
  void on_object_destroyed(GameObject& obj) override;
  void on_component_destroyed(Component& c) override;
  void on_scene_unloading(Scene&) override;
  void on_scene_loaded(Scene&) override;

 private:
  // The animators and clip players among the scene's components, in frame order.
  void refresh_list();
  uint64_t listed_version_ = 0;
  const Engine* listed_for_ = nullptr;
  std::vector<Component*> animated_;
  std::vector<Animator*> animated_animators_;  // beside animated_: the animator, or nullptr for a clip player
  std::vector<Animator*> animators_;
  std::vector<Component*> snapshot_;            // scratch of animate()
  std::vector<Animator*> snapshot_animators_;   // beside snapshot_
  bool unloading_ = false;
};

}  // namespace engine
