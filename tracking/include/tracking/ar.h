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
// It also sets the camera's projection from the camera intrinsics.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/render/render.h"

namespace tracking {

// The description of one page that recognition and tracking need, loaded from the assets.
struct TargetInfo {
  std::string name;    // the target image's file name without extension ("rap")
  int width = 0;       // target image pixels
  int height = 0;
  float aspect_ratio() const { return height > 0 ? static_cast<float>(width) / height : 1.0f; }
};

// A plain event with no arguments; listeners are removed by id.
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
  // Scene field: the target's name ("rap", or a user image's file stem).
  std::string target_name;

  Event target_found;
  Event target_lost;

  // None until the target data has been loaded.
  const TargetInfo* loaded_target() const { return loaded_ ? &info_ : nullptr; }
  // True from a found event until the matching lost event.
  bool tracked() const { return tracked_; }

  // Called by the tracking system on the main thread.
  void set_loaded(TargetInfo info) { info_ = std::move(info); loaded_ = true; }
  void set_tracked(bool on);  // raises found/lost on a change

 private:
  TargetInfo info_;
  bool loaded_ = false;
  bool tracked_ = false;
};

class CameraImageRenderer : public engine::Component {
 public:
  using TextureCallback = std::function<void(engine::Camera&, std::shared_ptr<engine::RenderTexture>)>;
  // Calls back at once when the texture exists, and again whenever it is replaced.
  // Returns an id for cancel_texture_request.
  int request_texture(TextureCallback cb);
  void cancel_texture_request(int id);
  std::shared_ptr<engine::RenderTexture> texture() const { return texture_; }

 protected:
  void replace_texture(std::shared_ptr<engine::RenderTexture> t);  // calls every requester back

 private:
  std::shared_ptr<engine::RenderTexture> texture_;
  std::vector<std::pair<int, TextureCallback>> requests_;
  int next_ = 1;
};

}  // namespace tracking
