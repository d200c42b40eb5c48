/*
 * Hands one registry to each coloring component's own register_type, which describes its type
 * there; a new component type needs its own call here to be registered together with the rest.
 */
#include "coloring/register.h"

#include "coloring/camera_watch.h"
#include "coloring/colored_model.h"
#include "coloring/coloring3d.h"
#include "coloring/interactable_while_tracked.h"
#include "coloring/show_with_page.h"
#include "coloring/snapshot.h"
#include "coloring/stay_on_page.h"
#include "engine/reflect.h"

namespace coloring {

void register_coloring_types(engine::TypeRegistry& registry) {
  Coloring3D::register_type(registry);
  ColoredModel::register_type(registry);
  StayOnPage::register_type(registry);
  ShowWithPage::register_type(registry);
  Snapshot::register_type(registry);
  CameraWatch::register_type(registry);
  InteractableWhileTracked::register_type(registry);
}

}  // namespace coloring
