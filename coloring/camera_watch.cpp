/*
 * Polls the camera status and messages the banner only on a change, with telling_ recording that
 * this component's text is up.
 */
#include "coloring/camera_watch.h"

#include "coloring/banner.h"
#include "engine/engine.h"
#include "engine/reflect.h"
#include "tracking/tracking_system.h"

namespace coloring {

// The language is read once here; a later change does not alter the text.
void CameraWatch::awake() { message_ = in_language(engine(), _textSpanish, _textEnglish); }

void CameraWatch::update() {
  const tracking::TrackingSystem* ts = engine().system<tracking::TrackingSystem>();
  if (!ts) return;
  const bool stopped = ts->status() == tracking::CameraStatus::Stopped;
  if (stopped && !telling_) {
    // Keeps the result, so a refused message is tried again on the next update.
    telling_ = show_banner(engine(), message_);
  } else if (telling_ && ts->status() == tracking::CameraStatus::Running) {
    hide_banner(engine());
    telling_ = false;
  }
}

void CameraWatch::register_type(engine::TypeRegistry& registry) {
  engine::TypeBuilder<CameraWatch>("CameraWatch")
      .field("_textSpanish", &CameraWatch::_textSpanish)
      .field("_textEnglish", &CameraWatch::_textEnglish)
      .add(registry);
}

}  // namespace coloring
