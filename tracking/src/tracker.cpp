/*
 * Follows known pages from frame to frame and searches for new ones at a slower pace. Each call to
 * process() first aligns the existing tracks, then takes in finished recognitions, then may start
 * another search, and finally reports the pages seen in this frame. Recognition runs on a worker
 * thread, or inline with its result held back for some frames. Only job, done and stop pass
 * between the threads, under one mutex; the index and targets are fixed after construction, and
 * the rest belongs to the caller's thread.
 */
#include "tracking/tracker.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <opencv2/imgproc.hpp>

#include "align.h"
#include "cv_util.h"
#include "recognise.h"

namespace tracking {

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// Counts the calling thread alone, so the worker's recognition does not show up in the frame's CPU
// time.
double thread_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec * 1e-6;
}

// h places the page in the frame and is kept after a loss as the spot to look at again. previous
// is the placement one frame earlier and means something only while has_previous is set. A lost
// track is never seen.
struct Track {
  size_t target = 0;
  cv::Matx33d h, previous;
  bool has_previous = false;
  bool lost = false;
  double lost_at = 0;
  bool seen = false;  // aligned in the current frame
  int inliers = 0;
};

struct Job {
  long frame = 0;
  FramePyramid pyramid;
  std::vector<std::vector<cv::Point2f>> known;
};

// ready is set and read only when recognition runs without a thread.
struct Outcome {
  long frame = 0;       // the frame recognition looked at
  long ready = 0;       // the first frame that may use it
  std::vector<Candidate> found;
  double ms = 0;
};

// Undoing the previous placement and applying the current one gives the motion between the two
// frames, which is then applied again. For a pure shift from x = 10 to x = 14 the prediction is 14
// - 10 + 14 = 18.
cv::Matx33d predict(const Track& t) {
  if (!t.has_previous) return t.h;
  // Constant velocity: the last frame-to-frame motion once more.
  return t.h * t.previous.inv() * t.h;
}

}  // namespace

struct PageTracker::Impl {
  std::shared_ptr<const TargetSet> targets;
  TrackerOptions opt;
  FeatureIndex index;
  TrackerStats stats;
  std::vector<Track> tracks;
  // Far in the past, so that the search interval counts as over from the start.
  double last_search = -1e9;
  bool busy = false;  // a recognition is under way (or, without a thread, its result held back)
  std::optional<Outcome> held;

  // Worker.
  std::thread worker;
  std::mutex mu;
  std::condition_variable cv;
  // A single slot is enough, because process() submits nothing while busy is set.
  std::optional<Job> job;
  std::deque<Outcome> done;
  bool stop = false;

  // Reads only the job, the targets and the index, which is why the worker can call it without
  // holding the mutex.
  Outcome run(const Job& j) const {
    const auto t0 = Clock::now();
    Outcome o;
    o.frame = j.frame;
    o.found = recognise(*targets, index, j.pyramid, j.known);
    o.ms = ms_since(t0);
    return o;
  }

  // The lock is released while run() works, so process() never waits for a recognition to finish.
  // On stop a job not yet started is dropped.
  void work() {
    std::unique_lock<std::mutex> lock(mu);
    while (true) {
      cv.wait(lock, [&] { return stop || job.has_value(); });
      if (stop) return;
      Job j = std::move(*job);
      job.reset();
      lock.unlock();
      Outcome o = run(j);
      lock.lock();
      done.push_back(std::move(o));
    }
  }

  // Hands over results that may be used by this frame. Without a thread, the held one stays put
  // until its ready frame arrives.
  std::vector<Outcome> collect(long frame) {
    std::vector<Outcome> out;
    if (opt.threaded) {
      std::lock_guard<std::mutex> lock(mu);
      while (!done.empty()) out.push_back(std::move(done.front())), done.pop_front();
    } else if (held && held->ready <= frame) {
      out.push_back(std::move(*held));
      held.reset();
    }
    // Goes by outcomes, not pages: a search that found nothing also ends the busy state.
    if (!out.empty()) busy = false;
    return out;
  }

  void submit(Job j) {
    busy = true;
    ++stats.recognitions;
    if (opt.threaded) {
      {
        std::lock_guard<std::mutex> lock(mu);
        job = std::move(j);
      }
      cv.notify_one();
      return;
    }
    Outcome o = run(j);
    // A search from frame 10 with a latency of 5 can be used from frame 15; a latency of 0 or less
    // counts as one frame.
    o.ready = j.frame + std::max(1, opt.latency_frames);
    held = std::move(o);
  }

  std::vector<cv::Point2f> quad(const Track& t) const { return quad_of(t.h, (*targets)[t.target]); }

  // Returns how many new pages it took.
  int adopt(const Outcome& o, const FramePyramid& f) {
    // Takes a candidate only if it clashes with no live track, fits under the page limit and
    // aligns to the current frame. Pages accepted earlier in this loop are already in tracks, so
    // later candidates are checked against them too.
    int taken = 0;
    for (const Candidate& c : o.found) {
      const std::vector<cv::Point2f> q = quad_of(c.alignment.h, (*targets)[c.target]);
      bool clash = false;
      // One track per page: a second print of a page already tracked is left alone.
      for (const Track& t : tracks)
        if (!t.lost && (t.target == c.target || overlap(q, quad(t)) > 0.3)) clash = true;
      if (clash) continue;
      // A fresh find replaces a lost memory of the same page.
      tracks.erase(std::remove_if(tracks.begin(), tracks.end(), [&](const Track& t) { return t.lost && t.target == c.target; }),
                   tracks.end());
      // Remembered lost pages count towards the limit as well, apart from this page's own, which
      // was just removed.
      if (static_cast<int>(tracks.size()) >= opt.max_pages) continue;
      // Recognition looked at an earlier frame: bring the find up to this one.
      Alignment a;
      if (!align(targets->model(c.target), f, c.alignment.h, 3, a)) continue;
      Track t;
      t.target = c.target;
      t.h = a.h;
      t.inliers = a.inliers;
      // Lets the page be reported in this very frame. has_previous stays false, so the next
      // prediction is the placement itself.
      t.seen = true;
      tracks.push_back(t);
      ++taken;
    }
    return taken;
  }

  // Works in a fixed order: align live tracks, retry lost ones, forget old ones, then settle
  // overlaps. The retry comes before forgetting, so an expiring track gets one last chance.
  void step(const FramePyramid& f, double time) {
    for (Track& t : tracks) t.seen = false;
    for (Track& t : tracks) {
      if (t.lost) continue;
      const cv::Matx33d last = t.h;
      const bool had_velocity = t.has_previous;
      Alignment a;
      bool ok = align(targets->model(t.target), f, predict(t), 2, a);
      // A sudden stop or turn spoils the prediction, so the last placement is tried too. Without a
      // velocity predict() has already returned that placement.
      if (!ok && had_velocity) ok = align(targets->model(t.target), f, last, 3, a);
      if (ok) {
        t.previous = last;
        t.has_previous = true;
        t.h = a.h;
        t.inliers = a.inliers;
        t.seen = true;
      } else {
        // h is left alone, as the retry below starts from it, in this same frame.
        t.lost = true;
        t.lost_at = time;
        t.has_previous = false;
      }
    }
    // Lost pages are looked for where they were last seen.
    for (Track& t : tracks) {
      if (!t.lost || t.seen) continue;
      Alignment a;
      if (align(targets->model(t.target), f, t.h, 3, a)) {
        bool clash = false;
        for (const Track& o : tracks)
          if (&o != &t && o.seen && overlap(quad_of(a.h, (*targets)[t.target]), quad(o)) > 0.3) clash = true;
        if (clash) continue;
        t.h = a.h;
        t.inliers = a.inliers;
        t.lost = false;
        t.seen = true;
        // The motion from before the loss no longer applies, so prediction starts afresh.
        t.has_previous = false;
      }
    }
    tracks.erase(std::remove_if(tracks.begin(), tracks.end(),
                                [&](const Track& t) { return t.lost && time - t.lost_at > opt.lost_memory; }),
                 tracks.end());
    // Two tracks on one place: the better supported stays.
    for (size_t i = 0; i < tracks.size(); ++i)
      for (size_t j = i + 1; j < tracks.size(); ++j) {
        if (!tracks[i].seen || !tracks[j].seen) continue;
        if (overlap(quad(tracks[i]), quad(tracks[j])) > 0.5) {
          // With 40 against 25 inliers the track with 25 is marked lost; on a tie it is the later
          // one. It stays in memory and may be found again elsewhere.
          Track& worse = tracks[i].inliers < tracks[j].inliers ? tracks[i] : tracks[j];
          worse.seen = false, worse.lost = true, worse.lost_at = time;
        }
      }
  }
};

PageTracker::PageTracker(std::shared_ptr<const TargetSet> targets, TrackerOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->targets = std::move(targets);
  impl_->opt = options;
  // The index must be complete before the worker starts, since the worker reads it without a lock.
  impl_->index.build(*impl_->targets);
  if (options.threaded) impl_->worker = std::thread([this] { impl_->work(); });
}

// Setting stop under the mutex keeps it from falling between the worker's test and its wait, where
// the wake-up would be missed. join() then waits for a recognition under way, which still uses
// Impl.
PageTracker::~PageTracker() {
  if (impl_->worker.joinable()) {
    {
      std::lock_guard<std::mutex> lock(impl_->mu);
      impl_->stop = true;
    }
    impl_->cv.notify_one();
    impl_->worker.join();
  }
}

const TrackerStats& PageTracker::stats() const { return impl_->stats; }
const TargetSet& PageTracker::targets() const { return *impl_->targets; }

std::vector<PageObservation> PageTracker::process(const CameraFrame& frame) {
  Impl& m = *impl_;
  const auto t0 = Clock::now();
  const double cpu0 = thread_cpu_ms();
  double excluded = 0, excluded_cpu = 0;
  ++m.stats.frames;
  std::vector<PageObservation> out;
  // An empty image or target set leaves tracks and timings as they were, though the frame is
  // counted.
  if (frame.image.width <= 0 || frame.image.height <= 0 || m.targets->empty()) return out;
  FramePyramid f;
  f.build(cvu::max_gray(frame.image));

  // Runs before adopt(), whose overlap test needs the tracks at their places in this frame.
  m.step(f, frame.time);
  for (const Outcome& o : m.collect(frame.index)) {
    m.stats.recognition_ms.push_back(o.ms);
    // A search that found pages is followed at once by another for the rest of the view.
    if (m.adopt(o, f) > 0) m.last_search = -1e9;
  }

  const int active = static_cast<int>(std::count_if(m.tracks.begin(), m.tracks.end(), [](const Track& t) { return !t.lost; }));
  // With no live page a new search starts as soon as the last one is done; otherwise
  // search_interval has to pass first.
  if (!m.busy && active < m.opt.max_pages && (active == 0 || frame.time - m.last_search >= m.opt.search_interval)) {
    Job j;
    j.frame = frame.index;
    // Copying a cv::Mat shares its pixels, so clone() gives the job an image of its own.
    j.pyramid.full = f.full.clone();
    j.pyramid.half = f.half.clone();
    for (const Track& t : m.tracks)
      if (!t.lost) j.known.push_back(m.quad(t));
    m.last_search = frame.time;
    const auto r0 = Clock::now();
    const double rc0 = thread_cpu_ms();
    m.submit(std::move(j));
    // Inline recognition stands in for work a thread would do, so its time is taken out of the
    // frame's figures.
    if (!m.opt.threaded) excluded += ms_since(r0), excluded_cpu += thread_cpu_ms() - rc0;
  }

  // Without a focal length, a vertical field of view of 50 degrees is assumed.
  const Intrinsics k = frame.intrinsics.fx > 0 ? frame.intrinsics
                                                : Intrinsics::from_vertical_fov(frame.image.width, frame.image.height, 50);
  for (const Track& t : m.tracks) {
    if (!t.seen) continue;
    const Target& target = (*m.targets)[t.target];
    PageObservation o;
    o.target = target.name;
    o.homography = cvu::from_cv(t.h);
    o.corners = page_corners(o.homography, target.width, target.height);
    // If no pose can be found, the page is still reported with its homography and corners.
    if (auto pose = pose_from_corners(o.corners, k, target.aspect())) {
      o.rotation = pose->rotation;
      o.position = pose->position;
    }
    out.push_back(std::move(o));
  }
  m.stats.last_frame_ms = ms_since(t0) - excluded;
  m.stats.last_frame_cpu_ms = thread_cpu_ms() - cpu0 - excluded_cpu;
  return out;
}

// Searches a single image with an index built for this one target and keeps nothing between calls.
// A bad index or an empty image gives a Detection that is not found.
Detection find_target(const TargetSet& targets, size_t target, const RgbaImage& image) {
  Detection d;
  if (target >= targets.size() || image.width <= 0) return d;
  FeatureIndex index;
  index.build(targets, {target});
  FramePyramid f;
  f.build(cvu::max_gray(image));
  // A photo may hold the page at any size: searched at a camera's width, then smaller.
  std::vector<Candidate> found;
  for (int width : {kRecognitionWidth, 480, 320}) {
    found = recognise(targets, index, f, {}, width, kStillRansacSamples);
    // Stops at the first width with a result, or once the image is no wider than the width just
    // tried: a 480-pixel image never gets to 320.
    if (!found.empty() || f.full.cols <= width) break;
  }
  if (found.empty()) return d;
  const cv::Matx33d h = found.front().alignment.h;
  const int inliers = found.front().alignment.inliers;
  d.found = true;
  d.homography = cvu::from_cv(h);
  d.corners = page_corners(d.homography, targets[target].width, targets[target].height);
  d.inliers = inliers;
  return d;
}

// This setting is OpenCV's own and applies to the whole process, not to one tracker.
void set_vision_threads(int n) { cv::setNumThreads(n); }

}  // namespace tracking
