// Stand-in for the tracking layer's scene-side classes while the tracking library is not part
// of the build: the behaviour tracking/ar.h documents, nothing more.
#include <algorithm>

#include "tracking/ar.h"

namespace tracking {

// Ids count up and are not reused, so removing with an old id cannot hit a later listener.
int Event::add(std::function<void()> fn) {
  listeners_.emplace_back(next_, std::move(fn));
  return next_++;
}

void Event::remove(int id) {
  listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(), [id](const auto& l) { return l.first == id; }),
                   listeners_.end());
}

void Event::raise() {
  // A copy is walked because a listener may add or remove others, which would invalidate the
  // iteration; such changes take effect from the next raise.
  auto copy = listeners_;
  for (auto& [id, fn] : copy) fn();
}

void ImageTargetController::set_tracked(bool on) {
  if (on == tracked_) return;
  // Switched before the event goes out, so listeners that read tracked() see the new value.
  tracked_ = on;
  if (on) target_found.raise();
  else target_lost.raise();
}

int CameraImageRenderer::request_texture(TextureCallback cb) {
  const int id = next_++;
  requests_.emplace_back(id, std::move(cb));
  // An image that already exists is delivered before the call returns, so the callback runs before
  // the caller has the id.
  if (texture_) {
    engine::Camera* cam = object() ? game_object().get_component<engine::Camera>() : nullptr;
    if (cam) requests_.back().second(*cam, texture_);
  }
  return id;
}

void CameraImageRenderer::cancel_texture_request(int id) {
  requests_.erase(std::remove_if(requests_.begin(), requests_.end(), [id](const auto& r) { return r.first == id; }),
                  requests_.end());
}

void CameraImageRenderer::replace_texture(std::shared_ptr<engine::RenderTexture> t) {
  texture_ = std::move(t);
  engine::Camera* cam = object() ? game_object().get_component<engine::Camera>() : nullptr;
  if (!cam) return;
  auto copy = requests_;
  for (auto& [id, cb] : copy) cb(*cam, texture_);
}

}  // namespace tracking
