// Keeps a creature on its page. The creature walks by its own behaviour in its parent's frame,
// a stage whose XZ plane is the page; near an edge this turns it back towards the middle a
// little every physics step (on a circle that fits in the turning zone at the speed it goes),
// and it never lets it stand further than `margin` past the edge or higher than `max_height`
// above the page. Units are the parent's (page widths).
#pragma once

#include "engine/component.h"
#include "engine/math.h"

namespace engine {
class TypeRegistry;
}

namespace coloring {

class StayOnPage : public engine::Component {
 public:
  engine::Vec2 extent{0.35f, 0.5f};  // half the page along the parent's X and Z
  float margin = 0.15f;               // how far past an edge the creature may stand
  float turn_zone = 0.12f;            // inside an edge, where turning back begins
  float turn_rate = 1.5f;             // least turn per physics step, degrees
  float max_height = 0.5f;

  void fixed_update() override;
  static void register_type(engine::TypeRegistry& registry);

 private:
  engine::Vec3 last_;
  bool has_last_ = false;
};

}  // namespace coloring
