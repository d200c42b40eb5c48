/*
 * Turns a CameraSetup into a TrackingSystem. The source choice and the calibration file are
 * checked at once, so their errors go back to the caller, while opening the source and loading the
 * targets wait inside two callables handed to the system. Trackers made by one system share a
 * single target set, loaded when the first of them is made.
 */
#include "tracking/setup.h"

#include <mutex>

#include "tracking/sources.h"
#include "tracking/targets.h"
#include "tracking/tracker.h"

namespace tracking {

using engine::Error;

namespace {

// The target set, loaded the first time a camera starts and shared by every tracker after.
class SharedTargets {
 public:
  explicit SharedTargets(TargetLoadOptions options) : options_(std::move(options)) {}
  std::shared_ptr<const TargetSet> get(const ThreadLog& log) {
    // Held through the whole load, so a second caller waits for the first one's set instead of
    // loading its own.
    std::lock_guard lock(m_);
    if (!set_) {
      std::vector<std::string> messages;
      set_ = std::make_shared<const TargetSet>(TargetSet::load(options_, messages));
      for (const std::string& m : messages) log("targets: " + m);
      if (set_->empty()) log("targets: no page to recognise (build the assets, or add images to the targets folder)");
    }
    return set_;
  }

 private:
  TargetLoadOptions options_;
  std::mutex m_;
  std::shared_ptr<const TargetSet> set_;
};

}  // namespace

engine::Result<std::unique_ptr<TrackingSystem>> make_tracking_system(const CameraSetup& setup) {
  auto choice = parse_source_choice(setup.source);
  if (!choice) return Error{choice.error()};
  SourceOptions source_options;
  source_options.fov_degrees = setup.fov_degrees;
  source_options.seed = setup.seed;
  source_options.asset_roots = setup.asset_roots;
  if (!setup.calibration.empty()) {
    auto k = load_calibration(setup.calibration);
    if (!k) return Error{k.error()};
    source_options.calibration = *k;
  }
  // Captured by value, because the opener can outlive this function's locals; each call then puts
  // its own log into a fresh copy of the options.
  SourceOpener open = [choice = *choice, source_options](const ThreadLog& log) {
    SourceOptions o = source_options;
    o.log = log;
    return open_source(choice, o);
  };

  TargetLoadOptions target_options;
  target_options.asset_roots = setup.asset_roots;
  target_options.user_folder = setup.user_targets;
  target_options.cache_folder = setup.target_cache;
  auto targets = std::make_shared<SharedTargets>(target_options);
  TrackerOptions tracker_options;
  tracker_options.threaded = !setup.lockstep;  // in lockstep runs recognition keeps a fixed delay instead
  TrackerFactory make_tracker = [targets, tracker_options](const ThreadLog& log) {
    std::shared_ptr<const TargetSet> set = targets->get(log);
    auto tracker = std::make_shared<PageTracker>(set, tracker_options);
    Tracker t;
    for (size_t i = 0; i < set->size(); ++i) t.targets.push_back({(*set)[i].name, (*set)[i].width, (*set)[i].height});
    // The captured shared_ptr keeps the tracker alive for as long as this callable or a copy of it
    // exists.
    t.track = [tracker](const CameraFrame& f) { return tracker->process(f); };
    return t;
  };

  TrackingOptions options;
  options.lockstep = setup.lockstep;
  return std::make_unique<TrackingSystem>(std::move(open), std::move(make_tracker), options);
}

}  // namespace tracking
