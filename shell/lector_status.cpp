/*
 * Polls the scene on each update for a tracked image target and tells the banner only when the
 * answer changes. The flag asking_ remembers that the hint is up, so one loss of the page gives
 * one ShowAlert and one return gives one HiddeAlert. The message is chosen once, in awake.
 */
#include "shell/lector_status.h"

#include "engine/engine.h"
#include "engine/reflect.h"
#include "shell/alert.h"
#include "shell/language.h"
#include "shell/report.h"
#include "tracking/ar.h"

namespace shell {

void LectorStatus::awake() { message_ = english_chosen(engine()) ? _textEnglish : _textSpanish; }

bool LectorStatus::page_found() const {
  bool found = false;
  if (engine::Scene* s = engine().scene())
    s->for_each_object([&](engine::GameObject& o) {
      // Targets on inactive objects do not count, even if they still report being tracked.
      if (found || !o.active_in_hierarchy()) return;
      for (auto* target : o.get_components<tracking::ImageTargetController>())
        if (target->tracked()) found = true;
    });
  return found;
}

void LectorStatus::update() {
  Alert* banner = Alert::GetInstance(engine());
  if (!banner) {
    // The search repeats each frame, but the flag limits the log to one line. A banner that
    // becomes active later is still picked up.
    if (!reported_) report(*this, "", "the scene has no active Alert banner; the hint is not shown");
    reported_ = true;
    return;
  }
  const bool found = page_found();
  if (!found && !asking_) {
    banner->ShowAlert(message_, 0);
    asking_ = true;
  } else if (found && asking_) {
    banner->HiddeAlert();
    asking_ = false;
  }
}

void register_lector_status_types(engine::TypeRegistry& reg) {
  engine::TypeBuilder<LectorStatus>("LectorStatus")
      .field("_textSpanish", &LectorStatus::_textSpanish)
      .field("_textEnglish", &LectorStatus::_textEnglish)
      .add(reg);
}

}  // namespace shell
