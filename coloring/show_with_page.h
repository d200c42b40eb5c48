// Shows what stands on a page only while the page is tracked: the children of this object are
// hidden while its image target is lost, so their creature stops walking and stays quiet, and
// come back, where they were, when it is found again. Sits on the stage below the page's
// image-target object. The children are hidden from the first frame on (after every
// component has been set up, so the coloring below them is already listening to the page).
#pragma once

#include "engine/component.h"

namespace engine {
class TypeRegistry;
}

namespace tracking {
class ImageTargetController;
}

namespace coloring {

class ShowWithPage : public engine::Component {
 public:
  void start() override;
  void on_destroy() override;
  static void register_type(engine::TypeRegistry& registry);

 private:
  void show(bool on);
  tracking::ImageTargetController* target_ = nullptr;
  int found_ = 0, lost_ = 0;
};

}  // namespace coloring
