// The page tracker: which target pages a camera frame shows, their corners and poses.
//
// Recognition runs rarely (while nothing is tracked, and a few times a second to find more
// pages) on a worker thread, so it never holds up a frame: binary features on the
// max-of-channels gray, matched against every target and verified by RANSAC. Every frame,
// each found page is tracked against the target image itself: the target is warped by the
// predicted homography (constant velocity), pyramidal Lucas-Kanade finds the residual motion
// of its corners, RANSAC fits the new homography. Nothing accumulates, so nothing drifts.
#pragma once

#include <memory>
#include <vector>

#include "tracking/geometry.h"
#include "tracking/pipeline.h"
#include "tracking/targets.h"

namespace tracking {

struct TrackerOptions {
  // Recognition on a worker thread. Without one (tests, measurements), a recognition started
  // on frame n runs at once but its result is held back to frame n + latency_frames, as if a
  // worker had needed that long; the frame's own time leaves it out.
  bool threaded = true;
  int latency_frames = 2;
  double search_interval = 0.3;  // seconds between searches for more pages while some are tracked
  int max_pages = 8;
  double lost_memory = 2.0;      // seconds a lost page is still looked for where it was last seen
};

struct TrackerStats {
  long frames = 0;
  long recognitions = 0;
  std::vector<double> recognition_ms;  // the cost of every recognition run
  double last_frame_ms = 0;            // tracking cost of the last frame (recognition excluded)
  double last_frame_cpu_ms = 0;        // the same in processor time of the calling thread, which
                                       // other programs on a busy machine do not inflate
};

class PageTracker {
 public:
  explicit PageTracker(std::shared_ptr<const TargetSet> targets, TrackerOptions options = {});
  ~PageTracker();
  PageTracker(const PageTracker&) = delete;
  PageTracker& operator=(const PageTracker&) = delete;

  // The pages seen in this frame (an empty list when none).
  std::vector<PageObservation> process(const CameraFrame& frame);
  const TrackerStats& stats() const;
  const TargetSet& targets() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// One target searched in one image, with no history: recognition, then alignment.
struct Detection {
  bool found = false;
  Homography homography{};  // target pixels -> image pixels
  Corners corners{};
  int inliers = 0;
};
Detection find_target(const TargetSet& targets, size_t target, const RgbaImage& image);

// Threads OpenCV's own loops may use (1 for measuring on one core).
void set_vision_threads(int n);

}  // namespace tracking
