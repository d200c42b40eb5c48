// Keeps the button on this object interactable while any page of the scene is tracked. The
// freeze button serves every page in view: without this, losing one page would lock the
// button that still freezes the others. Runs after the pages' found and lost events of the
// frame, so it has the last word; with one page it agrees with them.
#pragma once

#include "engine/component.h"

namespace engine {
class TypeRegistry;
}

namespace coloring {

class InteractableWhileTracked : public engine::Component {
 public:
  void update() override;
  static void register_type(engine::TypeRegistry& registry);
};

}  // namespace coloring
