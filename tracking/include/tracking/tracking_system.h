// The tracking system: an engine service that owns the camera source and the page tracker,
// runs them off the main thread and, on the main thread once per frame (after input, before
// the updates), hands the newest camera frame to the CameraImageRenderer and places every
// ImageTargetController, raising their found and lost events.
//
// Threads: a capture thread opens the source and reads it; a tracker thread runs the page
// tracker on the frames. Live runs keep only the newest frame and the newest result, so a
// slow frame never queues up latency. Lockstep runs (sim, tests) track every frame in order
// and take exactly one result per engine frame, so a run is the same for the same seed.
//
// The camera runs only while the scene holds tracking components: it opens when the first
// controller or renderer shows up and closes when the scene is replaced.
//
// A source that fails to open, ends or stops delivering frames (nothing new for
// stall_seconds) gives one log line, the camera_stopped event, and lost events for every
// tracked page; the app keeps running and frames that come back again are used.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/result.h"
#include "tracking/ar.h"
#include "tracking/pipeline.h"

namespace tracking {

// Lines from the capture and tracker threads; they reach the engine's log on the main thread.
using ThreadLog = std::function<void(const std::string&)>;
// Finds the pages in one frame. Called on the tracker thread only, frame after frame.
using PageTrackerFn = std::function<std::vector<PageObservation>(const CameraFrame&)>;
// A tracker and the targets it recognises (they reach the controllers as their loaded targets).
struct Tracker {
  PageTrackerFn track;
  std::vector<TargetInfo> targets;
};
// Makes a fresh tracker each time the camera starts, so every start begins from a cold state.
// Called on the tracker thread: loading target data there keeps it off the main thread.
using TrackerFactory = std::function<Tracker(const ThreadLog& log)>;
// Opens the camera; called on the capture thread each time the camera starts.
using SourceOpener = std::function<engine::Result<std::unique_ptr<CameraSource>>(const ThreadLog& log)>;

struct TrackingOptions {
  bool lockstep = false;       // every frame tracked, one result per engine frame
  double stall_seconds = 2.0;  // without a new frame for this long the camera counts as stopped
  double first_frame_seconds = 30;  // time to open the camera and load the targets
  size_t lockstep_queue = 4;   // frames tracked ahead of the engine in lockstep runs
  double stop_wait_seconds = 1.0;  // how long closing waits for a camera read to return
};

enum class CameraStatus {
  Idle,      // no tracking components in the scene
  Starting,  // opening, no frame yet
  Running,   // frames arrive
  Stopped,   // failed to open, ended or stalled (status_message() says which)
};

class TrackingSystem : public engine::System {
 public:
  TrackingSystem(SourceOpener open, TrackerFactory make_tracker, TrackingOptions options = {});
  ~TrackingSystem() override;

  void after_input() override;
  void on_scene_unloading(engine::Scene&) override;

  CameraStatus status() const { return status_; }
  const std::string& status_message() const { return status_message_; }
  // Raised on the main thread when the camera fails to open, ends or stalls.
  Event camera_stopped;

  // The targets of the last tracker made; empty until its target data has loaded.
  const std::vector<TargetInfo>& targets() const { return targets_; }
  // Frames taken on the main thread since the camera opened.
  long frames_taken() const { return frames_taken_; }
  // The newest frame's pages as the tracker reported them.
  const std::vector<PageObservation>& pages() const { return pages_; }

 private:
  struct Pipeline;  // the threads and what passes between them
  struct Tracked;

  void start_camera();
  void stop_camera();
  void report_stop(const std::string& why);
  void drive_components(Tracked* fresh, const std::vector<ImageTargetController*>& controllers,
                        const std::vector<CameraImageRenderer*>& renderers);
  void load_targets(const std::vector<ImageTargetController*>& controllers);

  SourceOpener open_;
  TrackerFactory make_tracker_;
  std::vector<TargetInfo> targets_;
  TrackingOptions options_;
  std::shared_ptr<Pipeline> pipeline_;
  engine::Log* log_ = nullptr;  // known once the system runs

  CameraStatus status_ = CameraStatus::Idle;
  std::string status_message_;
  double last_frame_seconds_ = 0;  // steady clock, main thread
  bool stalled_ = false;
  long frames_taken_ = 0;
  std::vector<PageObservation> pages_;
  bool targets_loaded_ = false;
  std::vector<std::string> unknown_targets_logged_;
};

}  // namespace tracking
