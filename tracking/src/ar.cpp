// The scene-side components: image-target controllers and the camera-image renderer.
#include "tracking/ar.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "engine/reflect.h"

namespace tracking {

using namespace engine;

// ---- Event ----

int Event::add(std::function<void()> fn) {
  // Ids count up and are not handed out again, so a late or repeated remove() cannot hit another
  // listener.
  int id = next_++;
  listeners_.emplace_back(id, std::move(fn));
  return id;
}

void Event::remove(int id) {
  std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
}

// Works from a snapshot of the ids and looks each one up again before its call. A listener removed
// by an earlier one is skipped, and one added during the raise waits for the next raise.
void Event::raise() {
  std::vector<int> ids;
  ids.reserve(listeners_.size());
  for (const auto& l : listeners_) ids.push_back(l.first);
  for (int id : ids) {
    auto it = std::find_if(listeners_.begin(), listeners_.end(), [id](const auto& l) { return l.first == id; });
    if (it == listeners_.end()) continue;
    std::function<void()> fn = it->second;  // the listener may remove itself while it runs
    fn();
  }
}

// ---- ImageTargetController ----

void ImageTargetController::set_tracked(bool on) {
  // Events mark changes only, so repeating the current state raises nothing.
  if (on == tracked_) return;
  tracked_ = on;
  seen_run_ = missed_run_ = 0;
  // State and visibility change before the event, so listeners already see the renderers as they
  // will stay.
  if (hide_when_lost) set_hidden(!on);
  if (on) target_found.raise();
  else target_lost.raise();
}

// Called with null when the page was not seen. Runs of consecutive frames decide both switches: if
// finding took 3 frames, seen, seen, missed, seen would leave the count at 1. Until kFramesToLose
// misses in a row, a tracked page keeps its last placement.
void ImageTargetController::observe(const PageObservation* page, const CameraPose& camera) {
  if (page) {
    pose_rotation_ = page->rotation;
    pose_position_ = page->position;
    has_pose_ = true;
    missed_run_ = 0;
    ++seen_run_;
    // Placed before set_tracked(), so target_found listeners read the new pose.
    place(camera);
    if (!tracked_ && seen_run_ >= kFramesToFind) set_tracked(true);
    return;
  }
  seen_run_ = 0;
  ++missed_run_;
  if (tracked_ && missed_run_ >= kFramesToLose) set_tracked(false);
}

void ImageTargetController::force_lost() {
  // Cleared here as well because set_tracked() returns early when the page is not tracked, which
  // would leave a partly counted find behind.
  seen_run_ = missed_run_ = 0;
  set_tracked(false);
}

// The page pose is kept relative to the camera and combined with the camera pose passed in, so the
// stored pose can be placed again after the camera moves.
void ImageTargetController::place(const CameraPose& camera) {
  if (!has_pose_) return;
  GameObject& self = game_object();
  self.set_position(camera.position + camera.rotation * pose_position_);
  self.set_rotation((camera.rotation * pose_rotation_).normalized());
  // One unit in the local frame is one page width: undo any scale of the parents.
  Vec3 parent_scale = self.parent() ? self.parent()->lossy_scale() : Vec3::one();
  // Parents scaled by 2 give a local scale of 0.5. An axis scaled to almost zero has no inverse
  // and keeps 1.
  auto inverse = [](float s) { return std::fabs(s) > 1e-12f ? 1 / s : 1.0f; };
  self.local_scale = {inverse(parent_scale.x), inverse(parent_scale.y), inverse(parent_scale.z)};
}

void ImageTargetController::start() {
  if (hide_when_lost && !tracked_) set_hidden(true);
}

void ImageTargetController::on_destroy() { hidden_.clear(); }

void ImageTargetController::set_hidden(bool hidden) {
  if (!object()) return;
  for (Renderer* r : game_object().get_components_in_children<Renderer>()) {
    // Only renderers that were enabled are remembered, so those switched off elsewhere stay off
    // when the page is found again.
    if (hidden && r->enabled()) {
      r->set_enabled(false);
      hidden_.insert(r);
    } else if (!hidden && hidden_.count(r)) {
      r->set_enabled(true);
    }
  }
  if (!hidden) hidden_.clear();
}

// ---- CameraImageRenderer ----

int CameraImageRenderer::request_texture(TextureCallback cb) {
  int id = next_++;
  requests_.emplace_back(id, std::move(cb));
  // A texture that already exists is delivered at once; the request stays registered for later
  // replacements.
  if (texture_) {
    if (Camera* cam = camera()) {
      // Called through a copy, since the callback may add or cancel requests and so move or
      // destroy the stored one.
      TextureCallback now = requests_.back().second;
      now(*cam, texture_);
    }
  }
  return id;
}

void CameraImageRenderer::cancel_texture_request(int id) {
  std::erase_if(requests_, [id](const auto& r) { return r.first == id; });
}

void CameraImageRenderer::replace_texture(std::shared_ptr<RenderTexture> t) {
  // Stored before the callbacks run: a request made inside one gets the new texture immediately
  // and, missing from the id snapshot, is not called twice.
  texture_ = std::move(t);
  Camera* cam = camera();
  if (!cam) return;
  std::vector<int> ids;
  for (const auto& r : requests_) ids.push_back(r.first);
  for (int id : ids) {
    auto it = std::find_if(requests_.begin(), requests_.end(), [id](const auto& r) { return r.first == id; });
    if (it == requests_.end()) continue;
    TextureCallback cb = it->second;
    cb(*cam, texture_);
  }
}

Camera* CameraImageRenderer::camera() {
  Camera* cam = object() ? game_object().get_component<Camera>() : nullptr;
  if (!cam && !warned_no_camera_ && has_engine()) {
    warned_no_camera_ = true;
    engine().log().line("CameraImageRenderer on " + game_object().path() + ": the object has no camera; no camera image");
  }
  return cam;
}

// A null frame keeps the last image, yet a changed viewport still gets a new texture.
void CameraImageRenderer::show(CameraFrame* frame) {
  Camera* cam = camera();
  if (!cam) return;
  bool resolution_changed = false;
  if (frame && frame->image.width > 0 && frame->image.height > 0) {
    // Compared before the stored size is overwritten below.
    resolution_changed = have_image_ && (frame->image.width != image_->width || frame->image.height != image_->height);
    image_->width = frame->image.width;
    image_->height = frame->image.height;
    // Swapping avoids copying the pixels, but leaves the previous image's buffer in the caller's
    // frame.
    image_->rgba.swap(frame->image.rgba);
    ++image_->version;
    intrinsics_ = frame->intrinsics;
    have_image_ = true;
    image_changed_ = true;
  }
  if (!have_image_) return;

  Vec2 viewport = cam->viewport_size(engine());
  int vw = std::max(1, static_cast<int>(viewport.x)), vh = std::max(1, static_cast<int>(viewport.y));
  bool resized = !texture_ || texture_->width != vw || texture_->height != vh;
  if (resized || resolution_changed) {
    replace_texture(RenderTexture::create(vw, vh, false));
    // A new texture holds no image yet, so the copy is due even without a new frame.
    image_changed_ = true;
  }
  float iw = static_cast<float>(image_->width), ih = static_cast<float>(image_->height);
  Rect crop = aspect_fill_crop(iw, ih, static_cast<float>(vw), static_cast<float>(vh));
  shown_ = crop;
  if (image_changed_) {
    if (auto* rs = engine().system<RenderSystem>()) rs->copy_texture_region(*image_, crop, *texture_);
    image_changed_ = false;
  }
  // The intrinsics belong to the image size they were given for.
  double sx = intrinsics_.width > 0 ? iw / intrinsics_.width : 1, sy = intrinsics_.height > 0 ? ih / intrinsics_.height : 1;
  // Intrinsics given for a width of 1280 with fx 1000 become fx 500 on a 640 pixel wide image.
  PinholeLens lens{image_->width, image_->height, static_cast<float>(intrinsics_.fx * sx),
                   static_cast<float>(intrinsics_.fy * sy), static_cast<float>(intrinsics_.cx * sx),
                   static_cast<float>(intrinsics_.cy * sy)};
  if (lens.fx > 0 && lens.fy > 0) {
    cam->lens = lens;
    // The vertical angle covers the visible crop, not the whole image: crop.h 720 with fy 720
    // gives 2 * atan(0.5), about 53 degrees.
    cam->field_of_view = 2 * std::atan(0.5f * crop.h / lens.fy) * kRad2Deg;
  }
  cam->background_texture = texture_;
}

// The texture's texel centres sample the image at crop.x + (x + 0.5) * crop.w / vw (and so on
// down), as the render services' region copies do: the same mapping, taken the other way.
bool CameraImageRenderer::shown_color(Vec2 at, Color& out) const {
  const int w = image_->width, h = image_->height;
  if (!have_image_ || shown_.w <= 0 || shown_.h <= 0 || image_->rgba.size() < static_cast<size_t>(w) * h * 4)
    return false;
  // at runs from 0 to 1 with y upwards, while image rows run downwards, hence 1 - at.y.
  const float x = shown_.x + at.x * shown_.w, y = shown_.y + (1 - at.y) * shown_.h;
  // Written as a negation so that NaN coordinates fail too.
  if (!(x >= 0 && y >= 0 && x <= static_cast<float>(w) && y <= static_cast<float>(h))) return false;
  const float sx = x - 0.5f, sy = y - 0.5f;
  // floor, not truncation: x = 0.2 gives sx = -0.3, x0 = -1 and fx = 0.7, and clamping then reads
  // column 0 twice. A cast alone would give a negative weight.
  const int x0 = static_cast<int>(std::floor(sx)), y0 = static_cast<int>(std::floor(sy));
  const float fx = sx - static_cast<float>(x0), fy = sy - static_cast<float>(y0);
  auto texel = [&](int px, int py, int c) {
    px = std::clamp(px, 0, w - 1);
    py = std::clamp(py, 0, h - 1);
    return static_cast<float>(image_->rgba[(static_cast<size_t>(py) * w + px) * 4 + c]);
  };
  float rgb[3];
  for (int c = 0; c < 3; ++c) {
    const float top = texel(x0, y0, c) * (1 - fx) + texel(x0 + 1, y0, c) * fx;
    const float bottom = texel(x0, y0 + 1, c) * (1 - fx) + texel(x0 + 1, y0 + 1, c) * fx;
    rgb[c] = (top * (1 - fy) + bottom * fy) / 255.0f;
  }
  out = {rgb[0], rgb[1], rgb[2], 1};
  return true;
}

// ---- registration ----

void register_tracking_types(TypeRegistry& registry) {
  TypeBuilder<ImageTargetController>("ImageTargetController")
      .field("target", &ImageTargetController::target_name)
      .field("hide_when_lost", &ImageTargetController::hide_when_lost)
      .property("tracked", [](const ImageTargetController& c) { return Json(c.tracked()); })
      .property("aspect_ratio", [](const ImageTargetController& c) {
        // Null until a target has been loaded for the controller.
        return c.loaded_target() ? Json(c.loaded_target()->aspect_ratio()) : Json(nullptr);
      })
      .add(registry);
  TypeBuilder<CameraImageRenderer>("CameraImageRenderer")
      .property("texture_size", [](const CameraImageRenderer& c) {
        auto t = c.texture();
        return t ? Json::array({t->width, t->height}) : Json(nullptr);
      })
      .add(registry);
}

}  // namespace tracking
