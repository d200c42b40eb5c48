#include "coloring/interactable_while_tracked.h"

#include "engine/engine.h"
#include "engine/gui/ui.h"
#include "engine/reflect.h"
#include "tracking/ar.h"

namespace coloring {

void InteractableWhileTracked::update() {
  auto* button = game_object().get_component<engine::Button>();
  engine::Scene* scene = engine().scene();
  if (!button || !scene) return;
  bool tracked = false;
  for (engine::GameObject* root : scene->roots()) {
    for (auto* target : root->get_components_in_children<tracking::ImageTargetController>())
      if (target->tracked()) tracked = true;
    if (tracked) break;
  }
  button->interactable = tracked;
}

void InteractableWhileTracked::register_type(engine::TypeRegistry& registry) {
  engine::TypeBuilder<InteractableWhileTracked>("InteractableWhileTracked").add(registry);
}

}  // namespace coloring
