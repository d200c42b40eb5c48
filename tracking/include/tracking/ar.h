// What the tracking layer offers the scene: engine types only, no OpenCV.
//
// ImageTargetController (one per page) sits on the page's image-target object. Every frame
// the tracking system sets that object's world transform from the page pose, so that in its
// local frame the page lies on the XY plane (z = 0), centred, 1 unit wide and 1/aspect high,
// +X towards the page's right edge and +Y towards its top edge as the page is seen upright.
// Found and lost are raised on the main thread, in the frame's update phase.
//
// CameraImageRenderer sits on the main camera's object. It draws the camera image behind the
// scene (aspect-fill, centred crop) into a render texture of the viewport's pixel size and
// hands that texture to whoever asks, at once when it exists and again on every replacement.
// It also sets the camera's projection from the camera intrinsics, and samples the camera
// image on the CPU where the viewport shows a point, for estimates that need a few colors of
// the frame without reading the texture back.
//
// Both are driven by the TrackingSystem (tracking/tracking_system.h); without one in the
// engine, controllers stay lost and the renderer delivers no texture.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/render/render.h"
#include "tracking/pipeline.h"

namespace engine {
class TypeRegistry;
}

namespace tracking {

// The description of one page that recognition and tracking need, loaded from the assets.
struct TargetInfo {
  std::string name;    // the target image's file name without extension ("rap")
  int width = 0;       // target image pixels
  int height = 0;
  float aspect_ratio() const { return height > 0 ? static_cast<float>(width) / height : 1.0f; }
};

// Where the camera object stands in the world; page poses are relative to it.
struct CameraPose {
  engine::Vec3 position;
  engine::Quat rotation;
  static CameraPose of(const engine::GameObject& camera) { return {camera.position(), camera.rotation()}; }
};

// A plain event with no arguments; listeners are removed by id. A listener removed while the
// event is being raised is not called any more; one added meanwhile waits for the next raise.
class Event {
 public:
  int add(std::function<void()> fn);
  void remove(int id);
  void raise();
  size_t size() const { return listeners_.size(); }

 private:
  std::vector<std::pair<int, std::function<void()>>> listeners_;
  int next_ = 1;
};

class ImageTargetController : public engine::Component {
 public:
  // Hysteresis over camera frames: found once the page is seen in kFramesToFind consecutive
  // frames, lost once it is missing from kFramesToLose consecutive frames. Between the two the
  // object keeps its last pose, so one bad frame neither flickers the events nor the model.
  static constexpr int kFramesToFind = 2;
  static constexpr int kFramesToLose = 4;

  // Scene field "target": the target's name ("rap", or a user image's file stem).
  std::string target_name;
  // Scene field "hide_when_lost": renderers below this object are disabled while the page is
  // not tracked (the ones it disabled come back on found).
  bool hide_when_lost = true;

  Event target_found;
  Event target_lost;

  // None until the target data has been loaded.
  const TargetInfo* loaded_target() const { return loaded_ ? &info_ : nullptr; }
  // True from a found event until the matching lost event.
  bool tracked() const { return tracked_; }

  // Called by the tracking system on the main thread.
  void set_loaded(TargetInfo info) { info_ = std::move(info); loaded_ = true; }
  void set_tracked(bool on);  // raises found/lost on a change, at once
  // One camera frame's verdict: the page as the tracker saw it, or nullptr when it was not
  // seen. Counts towards found/lost (see above) and places the object when seen.
  void observe(const PageObservation* page, const CameraPose& camera);
  // A camera that stopped: lost at once, without waiting for the hysteresis.
  void force_lost();
  // Puts the object where the last seen pose says, relative to the camera object; every frame
  // while tracked, so a moving camera object carries its pages along.
  void place(const CameraPose& camera);
  bool has_pose() const { return has_pose_; }

  void start() override;
  void on_destroy() override;

 private:
  void set_hidden(bool hidden);

  TargetInfo info_;
  bool loaded_ = false;
  bool tracked_ = false;
  int seen_run_ = 0, missed_run_ = 0;
  bool has_pose_ = false;
  engine::Quat pose_rotation_;
  engine::Vec3 pose_position_;
  std::set<engine::Renderer*> hidden_;  // renderers this controller disabled
};

class CameraImageRenderer : public engine::Component {
 public:
  using TextureCallback = std::function<void(engine::Camera&, std::shared_ptr<engine::RenderTexture>)>;
  // Calls back at once when the texture exists, and again whenever it is replaced.
  // Returns an id for cancel_texture_request.
  int request_texture(TextureCallback cb);
  void cancel_texture_request(int id);
  std::shared_ptr<engine::RenderTexture> texture() const { return texture_; }
  size_t request_count() const { return requests_.size(); }

  // Called by the tracking system on the main thread every frame: takes the frame's pixels
  // (moved out) when there is a new frame, keeps the texture at the viewport's pixel size,
  // fills it with the image as the viewport shows it and sets the camera's lens.
  void show(CameraFrame* new_frame);
  // The camera image as last received (top row first); empty before the first frame.
  const engine::Texture& camera_image() const { return *image_; }
  // The part of the camera image the viewport shows (pixels, top-left origin), as of the last
  // show(); empty before the first frame.
  engine::Rect shown_region() const { return shown_; }
  // The camera image's color (0..1 per channel) at `at`, a point of the viewport in its own
  // coordinates (0..1 across and up, origin at the bottom-left, as the texture is addressed):
  // carried through the aspect-fill crop to the camera image's pixels and sampled bilinearly,
  // so it is the color the texture holds there. Points past the viewport's edge sample too
  // while the camera image still holds them (the parts the crop cuts off). False before the
  // first frame and outside the camera image. No allocation.
  bool shown_color(engine::Vec2 at, engine::Color& out) const;

 protected:
  void replace_texture(std::shared_ptr<engine::RenderTexture> t);  // calls every requester back

 private:
  engine::Camera* camera();

  std::shared_ptr<engine::RenderTexture> texture_;
  std::vector<std::pair<int, TextureCallback>> requests_;
  int next_ = 1;
  std::shared_ptr<engine::Texture> image_ = std::make_shared<engine::Texture>();
  Intrinsics intrinsics_;
  engine::Rect shown_;
  bool have_image_ = false;
  bool image_changed_ = false;
  bool warned_no_camera_ = false;
};

// Registers ImageTargetController and CameraImageRenderer as scene types.
void register_tracking_types(engine::TypeRegistry& registry);

}  // namespace tracking
