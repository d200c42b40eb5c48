// Capture and tracker threads, and the main-thread pass that drives the scene components.
#include "tracking/tracking_system.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "engine/render/render.h"

namespace tracking {

using namespace engine;

namespace {

double now_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Between two threads: the newest item only (live) or a bounded queue (lockstep).
template <class T>
class Channel {
 public:
  Channel(bool keep_newest, size_t capacity) : keep_newest_(keep_newest), capacity_(std::max<size_t>(capacity, 1)) {}

  // Live channels replace an item nobody took; lockstep ones wait for room. False once closed.
  bool push(T item) {
    std::unique_lock lock(m_);
    if (!keep_newest_) cv_.wait(lock, [&] { return closed_ || items_.size() < capacity_; });
    if (closed_) return false;
    if (keep_newest_) items_.clear();
    items_.push_back(std::move(item));
    cv_.notify_all();
    return true;
  }

  std::optional<T> try_pop() {
    std::lock_guard lock(m_);
    return take();
  }

  // Waits until an item comes or the channel closes.
  std::optional<T> pop() {
    std::unique_lock lock(m_);
    cv_.wait(lock, [&] { return closed_ || !items_.empty(); });
    return take();
  }

  // Waits up to `seconds`; nullopt on time-out, or when closed and empty.
  std::optional<T> pop_for(double seconds) {
    std::unique_lock lock(m_);
    cv_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return closed_ || !items_.empty(); });
    return take();
  }

  // Wakes every waiter; items already in stay takeable.
  void close() {
    std::lock_guard lock(m_);
    closed_ = true;
    cv_.notify_all();
  }

  bool closed_and_empty() {
    std::lock_guard lock(m_);
    return closed_ && items_.empty();
  }

 private:
  std::optional<T> take() {
    if (items_.empty()) return std::nullopt;
    T item = std::move(items_.front());
    items_.pop_front();
    cv_.notify_all();
    return item;
  }

  std::mutex m_;
  std::condition_variable cv_;
  std::deque<T> items_;
  bool keep_newest_;
  size_t capacity_;
  bool closed_ = false;
};

}  // namespace

struct TrackingSystem::Tracked {
  CameraFrame frame;
  std::vector<PageObservation> pages;
};

struct TrackingSystem::Pipeline {
  Pipeline(const TrackingOptions& o)
      : frames(!o.lockstep, o.lockstep ? o.lockstep_queue : 1), results(!o.lockstep, o.lockstep ? o.lockstep_queue : 1),
        lockstep(o.lockstep) {}

  Channel<CameraFrame> frames;
  Channel<Tracked> results;
  bool lockstep;
  std::thread capture, tracker;
  std::atomic<bool> stopping{false};
  std::mutex m;
  std::condition_variable wake;  // pacing sleeps end early on stop
  std::string end_reason;        // why the capture thread ended (under m)
  bool capture_done = false;     // under m
  std::optional<std::vector<TargetInfo>> targets;  // published once by the tracker thread (under m)
  std::vector<std::string> lines;                  // for the engine's log (under m)
  const ThreadLog log = [this](const std::string& line) {
    std::lock_guard lock(m);
    lines.push_back(line);
  };

  std::vector<std::string> take_lines() {
    std::lock_guard lock(m);
    return std::exchange(lines, {});
  }

  void finish(const std::string& why) {
    {
      std::lock_guard lock(m);
      if (end_reason.empty()) end_reason = why;
    }
    frames.close();
  }

  void capture_finished() {
    std::lock_guard lock(m);
    capture_done = true;
    wake.notify_all();
  }

  std::string reason() {
    std::lock_guard lock(m);
    return end_reason;
  }

  std::optional<std::vector<TargetInfo>> take_targets() {
    std::lock_guard lock(m);
    return std::exchange(targets, std::nullopt);
  }

  // Opens the source and reads it; recorded sources (video, folders, synthetic) in live runs
  // are paced by their frame times, webcams deliver at their own pace.
  void capture_loop(const SourceOpener& open) {
    auto opened = open(log);
    if (!opened) return finish(opened.error());
    std::unique_ptr<CameraSource> source = std::move(*opened);
    auto start = std::chrono::steady_clock::now();
    while (!stopping) {
      std::optional<CameraFrame> f = source->next();
      if (!f) {
        std::string why = source->last_error();
        return finish(why.empty() ? source->describe() + ": no more frames" : why);
      }
      if (!lockstep) {
        auto due = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(f->time));
        std::unique_lock lock(m);
        wake.wait_until(lock, due, [&] { return stopping.load(); });
      }
      if (stopping || !frames.push(std::move(*f))) break;
    }
    finish("stopped");
  }

  // The tracker is made beside the frames: live runs show the camera image at once and find
  // pages once the target data has loaded; lockstep runs wait for it, so every run is alike.
  void tracker_loop(const TrackerFactory& make) {
    std::future<Tracker> pending = std::async(std::launch::async, [&] { return make ? make(log) : Tracker{}; });
    if (lockstep) pending.wait();
    std::optional<Tracker> tracker;
    while (std::optional<CameraFrame> f = frames.pop()) {
      if (!tracker && pending.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        tracker = pending.get();
        std::lock_guard lock(m);
        targets = tracker->targets;
      }
      Tracked t;
      if (tracker && tracker->track) t.pages = tracker->track(*f);
      t.frame = std::move(*f);
      if (!results.push(std::move(t))) break;
    }
    results.close();
  }

  // A capture thread stuck in a camera read is left to end by itself (it holds its own share
  // of the pipeline); false then.
  bool stop(double wait_seconds) {
    stopping = true;
    frames.close();
    results.close();
    if (tracker.joinable()) tracker.join();
    bool done = false;
    {
      std::unique_lock lock(m);
      wake.notify_all();
      done = wake.wait_for(lock, std::chrono::duration<double>(wait_seconds), [&] { return capture_done; });
    }
    if (!capture.joinable()) return true;
    if (done) capture.join();
    else capture.detach();
    return done;
  }
};

TrackingSystem::TrackingSystem(SourceOpener open, TrackerFactory make_tracker, TrackingOptions options)
    : open_(std::move(open)), make_tracker_(std::move(make_tracker)), options_(options) {}

TrackingSystem::~TrackingSystem() { stop_camera(); }

void TrackingSystem::start_camera() {
  pipeline_ = std::make_shared<Pipeline>(options_);
  pipeline_->capture = std::thread([p = pipeline_, open = open_] {
    if (open) p->capture_loop(open);
    else p->finish("no camera source configured");
    p->capture_finished();
  });
  pipeline_->tracker = std::thread([p = pipeline_.get(), make = make_tracker_] { p->tracker_loop(make); });
  status_ = CameraStatus::Starting;
  status_message_.clear();
  stalled_ = false;
  frames_taken_ = 0;
  last_frame_seconds_ = now_seconds();
}

void TrackingSystem::stop_camera() {
  if (pipeline_ && !pipeline_->stop(options_.stop_wait_seconds) && log_)
    log_->line("camera: the source did not stop in time; it is left to finish on its own");
  pipeline_.reset();
  status_ = CameraStatus::Idle;
  pages_.clear();
}

void TrackingSystem::on_scene_unloading(Scene&) { stop_camera(); }

void TrackingSystem::report_stop(const std::string& why) {
  status_ = CameraStatus::Stopped;
  status_message_ = why;
  engine().log().line("camera: " + why + "; pages are lost until frames come again");
  pages_.clear();
  camera_stopped.raise();
}

void TrackingSystem::load_targets(const std::vector<ImageTargetController*>& controllers) {
  if (auto fresh = pipeline_->take_targets()) {
    targets_ = std::move(*fresh);
    targets_loaded_ = true;
  }
  if (!targets_loaded_) return;
  for (ImageTargetController* c : controllers) {
    if (c->loaded_target()) continue;
    auto it = std::find_if(targets_.begin(), targets_.end(), [&](const TargetInfo& t) { return t.name == c->target_name; });
    if (it != targets_.end()) {
      c->set_loaded(*it);
      continue;
    }
    std::string where = c->game_object().path();
    if (std::find(unknown_targets_logged_.begin(), unknown_targets_logged_.end(), where) != unknown_targets_logged_.end())
      continue;
    unknown_targets_logged_.push_back(where);
    engine().log().line("ImageTargetController on " + where + ": no target named \"" + c->target_name + "\"");
  }
}

void TrackingSystem::after_input() {
  log_ = &engine().log();
  Scene* scene = engine().scene();
  if (!scene) return;
  std::vector<ImageTargetController*> controllers;
  std::vector<CameraImageRenderer*> renderers;
  scene->for_each_object([&](GameObject& o) {
    if (!o.active_in_hierarchy()) return;
    for (auto* c : o.get_components<ImageTargetController>())
      if (c->enabled()) controllers.push_back(c);
    for (auto* r : o.get_components<CameraImageRenderer>())
      if (r->enabled()) renderers.push_back(r);
  });
  if (controllers.empty() && renderers.empty()) return;
  if (!pipeline_) start_camera();
  for (const std::string& line : pipeline_->take_lines()) engine().log().line(line);

  const bool starting = status_ == CameraStatus::Starting;
  const double patience = starting ? std::max(options_.first_frame_seconds, options_.stall_seconds) : options_.stall_seconds;
  std::optional<Tracked> fresh;
  if (pipeline_->lockstep && !stalled_) fresh = pipeline_->results.pop_for(patience);
  else fresh = pipeline_->results.try_pop();

  const bool was_stopped = status_ == CameraStatus::Stopped;
  if (fresh) {
    if (stalled_) engine().log().line("camera: frames are coming again");
    stalled_ = false;
    status_ = CameraStatus::Running;
    status_message_.clear();
    last_frame_seconds_ = now_seconds();
    ++frames_taken_;
    pages_ = fresh->pages;
  } else if (!was_stopped && pipeline_->results.closed_and_empty()) {
    report_stop(pipeline_->reason());
  } else if (!was_stopped && now_seconds() - last_frame_seconds_ > patience) {
    stalled_ = true;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%g", patience);
    report_stop(std::string(starting ? "no frame arrived" : "no new frame") + " for " + seconds + " s");
  }
  load_targets(controllers);
  if (status_ == CameraStatus::Stopped && !was_stopped)
    for (ImageTargetController* c : controllers) c->force_lost();
  drive_components(fresh ? &*fresh : nullptr, controllers, renderers);
}

// Pages first (they need only the observations), then the renderers take the pixels.
void TrackingSystem::drive_components(Tracked* fresh, const std::vector<ImageTargetController*>& controllers,
                                      const std::vector<CameraImageRenderer*>& renderers) {
  Camera* main = Camera::main(engine());
  const CameraPose camera = main ? CameraPose::of(main->game_object()) : CameraPose{};
  for (ImageTargetController* c : controllers) {
    if (fresh) {
      auto it = std::find_if(fresh->pages.begin(), fresh->pages.end(),
                             [&](const PageObservation& p) { return p.target == c->target_name; });
      c->observe(it != fresh->pages.end() ? &*it : nullptr, camera);
    }
    if (c->tracked()) c->place(camera);
  }
  for (size_t i = 0; i < renderers.size(); ++i) {
    if (!fresh || i + 1 == renderers.size()) {
      renderers[i]->show(fresh ? &fresh->frame : nullptr);
    } else {
      CameraFrame copy = fresh->frame;  // every renderer but the last gets its own pixels
      renderers[i]->show(&copy);
    }
  }
}

}  // namespace tracking
