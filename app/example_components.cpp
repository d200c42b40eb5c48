/*
 * Moves and turns a game object on each fixed step, and registers the component and its two fields
 * by name for reflection.
 */
#include "example_components.h"

#include "engine/engine.h"
#include "engine/reflect.h"

namespace app {

void Mover::fixed_update() {
  float dt = engine().time().fixed_delta_time;
  game_object().translate(velocity * dt, engine::Space::World);
  if (spin != 0) game_object().rotate({0, spin * dt, 0});
}

void register_example_types() {
  engine::TypeBuilder<Mover>("Mover").field("velocity", &Mover::velocity).field("spin", &Mover::spin).add();
}

}  // namespace app
