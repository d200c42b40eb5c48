// Small generic components used by the example scene.
#pragma once

#include "engine/component.h"

namespace app {

// Moves its object every physics step by `velocity` (units per second, world axes) and
// turns it by `spin` degrees per second about its own Y axis.
class Mover : public engine::Component {
 public:
  engine::Vec3 velocity;
  float spin = 0;
  void fixed_update() override;
};

void register_example_types();

}  // namespace app
