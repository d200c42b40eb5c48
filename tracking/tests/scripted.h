// Test doubles for the tracking system: a camera that plays a script of frames, and a tracker
// that reports the pages the script says each frame holds.
#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tracking/pipeline.h"
#include "tracking/tracking_system.h"

namespace tracking::testing {

// Each frame: a solid image whose red channel is the frame index (mod 256), and its pages.
struct Script {
  int width = 64, height = 48;
  std::vector<std::vector<PageObservation>> pages;  // per frame
  bool hang_at_end = false;                         // block instead of ending (a stuck camera)
  long resize_at = -1;                              // from this frame on the image is resized_width wide
  int resized_width = 0;
  Intrinsics intrinsics;                            // defaults to a 60 degree field of view
  std::vector<std::thread::id> tracker_threads;     // where the tracker ran (filled by the tracker)
  std::mutex m;
  std::condition_variable released;
  bool release = false;
  void let_go() {
    std::lock_guard lock(m);
    release = true;
    released.notify_all();
  }
};

class ScriptedSource : public CameraSource {
 public:
  explicit ScriptedSource(std::shared_ptr<Script> s) : script_(std::move(s)) {}
  std::optional<CameraFrame> next() override {
    if (next_ >= static_cast<long>(script_->pages.size())) {
      if (script_->hang_at_end) {
        std::unique_lock lock(script_->m);
        script_->released.wait(lock, [&] { return script_->release; });
      }
      last_error_ = "scripted camera: end of the script";
      return std::nullopt;
    }
    CameraFrame f;
    f.index = next_;
    f.time = next_ / 30.0;
    f.image.width = script_->resize_at >= 0 && next_ >= script_->resize_at ? script_->resized_width : script_->width;
    f.image.height = script_->height;
    f.image.rgba.assign(static_cast<size_t>(f.image.width) * f.image.height * 4, 255);
    for (size_t i = 0; i < f.image.rgba.size(); i += 4) f.image.rgba[i] = static_cast<uint8_t>(next_ & 255);
    f.intrinsics = script_->intrinsics.fx > 0 ? script_->intrinsics
                                              : Intrinsics::from_vertical_fov(f.image.width, f.image.height, 60);
    ++next_;
    return f;
  }
  std::string describe() const override { return "scripted camera"; }

 private:
  std::shared_ptr<Script> script_;
  long next_ = 0;
};

inline SourceOpener open_script(std::shared_ptr<Script> s) {
  return [s](const ThreadLog&) -> engine::Result<std::unique_ptr<CameraSource>> { return std::unique_ptr<CameraSource>(std::make_unique<ScriptedSource>(s)); };
}

inline TrackerFactory track_script(std::shared_ptr<Script> s, std::vector<TargetInfo> targets) {
  return [s, targets](const ThreadLog&) -> Tracker {
    return {[s](const CameraFrame& f) {
      {
        std::lock_guard lock(s->m);
        s->tracker_threads.push_back(std::this_thread::get_id());
      }
      return f.index < static_cast<long>(s->pages.size()) ? s->pages[f.index] : std::vector<PageObservation>{};
    }, targets};
  };
}

inline PageObservation page(const std::string& target, engine::Vec3 position, engine::Quat rotation = {}) {
  PageObservation p;
  p.target = target;
  p.position = position;
  p.rotation = rotation;
  return p;
}

}  // namespace tracking::testing
