/*
 * Each update walks the scene's objects from the roots down, stops at the first tracked image
 * target it meets and writes the answer to the button on its own object.
 */
#include "coloring/interactable_while_tracked.h"

#include "engine/engine.h"
#include "engine/gui/ui.h"
#include "engine/reflect.h"
#include "tracking/ar.h"

namespace coloring {

namespace {

// Depth first without copies: this runs every frame.
bool any_tracked(const engine::GameObject& o) {
  for (const auto& c : o.components())
    if (auto* target = dynamic_cast<const tracking::ImageTargetController*>(c.get()); target && target->tracked()) return true;
  for (const engine::GameObject* child : o.children())
    if (any_tracked(*child)) return true;
  return false;
}

}  // namespace

void InteractableWhileTracked::update() {
  auto* button = game_object().get_component<engine::Button>();
  engine::Scene* scene = engine().scene();
  if (!button || !scene) return;
  bool tracked = false;
  for (const engine::GameObject* root : scene->roots())
    if ((tracked = any_tracked(*root))) break;
  // Written on each update that finds a button and a scene, so a value set elsewhere lasts until
  // the next one at most.
  button->interactable = tracked;
}

void InteractableWhileTracked::register_type(engine::TypeRegistry& registry) {
  engine::TypeBuilder<InteractableWhileTracked>("InteractableWhileTracked").add(registry);
}

}  // namespace coloring
