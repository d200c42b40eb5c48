/*
 * Ties the active state of an object's direct children to the tracking of the image target above
 * it: start subscribes to both events, each of them calls show, and on_destroy withdraws them.
 */
#include "coloring/show_with_page.h"

#include "engine/engine.h"
#include "engine/reflect.h"
#include "tracking/ar.h"

namespace coloring {

void ShowWithPage::start() {
  target_ = game_object().get_component_in_parent<tracking::ImageTargetController>();
  if (!target_) {
    engine().log().line(game_object().path() + ": ShowWithPage: no image-target controller on the object or its ancestors");
    return;
  }
  found_ = target_->target_found.add([this] { show(true); });
  lost_ = target_->target_lost.add([this] { show(false); });
  // The events tell of later changes only, so the state at this moment is applied by hand.
  show(target_->tracked());
}

void ShowWithPage::show(bool on) {
  for (engine::GameObject* child : game_object().children()) child->set_active(on);
}

void ShowWithPage::on_destroy() {
  if (!target_) return;
  target_->target_found.remove(found_);
  target_->target_lost.remove(lost_);
  target_ = nullptr;
}

void ShowWithPage::register_type(engine::TypeRegistry& registry) { engine::TypeBuilder<ShowWithPage>("ShowWithPage").add(registry); }

}  // namespace coloring
