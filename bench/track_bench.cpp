// Whole run: the page tracker's cost per frame and per recognition on the synthetic condition
// matrix, beside the textbook per-frame ORB + brute-force + RANSAC detector on the same frames,
// both on one core. Prints plain figures and their ratios.
//
//   track_bench [--pages N] [--frames N] [--every N] [--assets DIR]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tracking/baseline.h"
#include "tracking/eval.h"
#include "tracking/images.h"
#include "tracking/tracker.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// Processor time of this thread: on a busy machine wall-clock figures include other programs.
double thread_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec * 1e-6;
}

// Takes its own copy, so sorting leaves the caller's order alone. The index is p * size rounded
// down and clamped to the last element: of four values, p = 0.5 picks index 2, the upper of the
// middle two. An empty list gives 0.
double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * v.size()))];
}

// Frames judged, and how many of them had the right page with accurate corners.
struct Tally {
  long frames = 0, right = 0;
};

}  // namespace

int main(int argc, char** argv) {
  int pages = 26, frames = 60, every = 15;
  fs::path assets = std::getenv("DINOAR_ASSETS") ? fs::path(std::getenv("DINOAR_ASSETS")) : fs::path("build/release/assets");
  // Options are read as name and value pairs. A last name without a value is ignored, and an
  // unknown name is skipped together with its value. The value of --every is kept at 1 or more
  // because it is used as a divisor below.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--pages") pages = std::atoi(argv[i + 1]);
    else if (a == "--frames") frames = std::atoi(argv[i + 1]);
    else if (a == "--every") every = std::max(1, std::atoi(argv[i + 1]));
    else if (a == "--assets") assets = argv[i + 1];
  }
  // Set before anything is loaded or timed, so that tracker and baseline compete on equal terms.
  tracking::set_vision_threads(1);
  tracking::TargetLoadOptions lo;
  lo.asset_roots = {assets};
  std::vector<std::string> messages;
  auto targets = std::make_shared<tracking::TargetSet>(tracking::TargetSet::load(lo, messages));
  for (const auto& m : messages) std::fprintf(stderr, "%s\n", m.c_str());
  if (targets->empty()) {
    std::fprintf(stderr, "track_bench: no generated pages under %s\n", assets.c_str());
    return 1;
  }
  // Limits the pages shown to the camera only. The baseline below still searches all loaded
  // targets, whatever --pages says.
  pages = std::min<int>(pages, static_cast<int>(targets->size()));
  const tracking::OrbBaseline baseline(*targets, 1000);

  // The track_ lists hold the frames on which the tracker reported a page. The tracker_on_sampled_
  // lists hold just the frames the baseline also ran on, so the ratios at the end compare like
  // with like.
  std::vector<double> track_ms, track_cpu_ms, recognition_ms, baseline_ms, baseline_cpu_ms, tracker_on_sampled_ms,
      tracker_on_sampled_cpu_ms;
  Tally tracker_sampled, base_sampled;
  std::map<std::string, std::pair<bool, bool>> page_found;  // tracker, baseline: ever right
  std::map<std::string, Tally> base_by_condition;
  for (const tracking::Condition& c : tracking::condition_matrix()) {
    if (!c.in_matrix) continue;
    for (int p = 0; p < pages; ++p) {
      const tracking::Target& t = (*targets)[static_cast<size_t>(p)];
      // Varies the coloring over pages and conditions without chance, so repeated runs see the
      // same pictures: page 3 under a condition with a five-letter name takes coloring 8 %
      // kColorings.
      const int coloring = (p + static_cast<int>(c.name.size())) % tracking::kColorings;
      auto img = tracking::page_coloring(*targets, {assets}, t.name, coloring);
      if (!img) {
        std::fprintf(stderr, "%s\n", img.error().c_str());
        continue;
      }
      // Each page and condition starts with a new camera and a new tracker, so a page found in one
      // run gives no head start in the next.
      tracking::SyntheticCamera cam(tracking::condition_scene(c, {{t.name, std::move(*img)}}, frames, 7 + p));
      tracking::PageTracker tracker(targets, tracking::TrackerOptions{false, 2});
      while (auto f = cam.next()) {
        const auto seen = tracker.process(*f);
        const double ms = tracker.stats().last_frame_ms;
        const tracking::PageTruth& truth = f->truth.front();
        // One yardstick for both detectors: the name must match the truth and the worst of the
        // corners may be at most 5 pixels off.
        auto right = [&](const std::string& name, const tracking::Corners& corners) {
          return name == truth.target && tracking::max_corner_error(corners, truth.corners) <= 5.0;
        };
        // The tracker is judged by its first reported page, while the baseline below passes if any
        // of its detections is right.
        const bool tracker_right = !seen.empty() && right(seen.front().target, seen.front().corners);
        // Frames without a reported page are left out, so these figures describe following a page
        // and not searching for one.
        if (!seen.empty()) track_ms.push_back(ms), track_cpu_ms.push_back(tracker.stats().last_frame_cpu_ms);
        if (tracker_right) page_found[t.name].first = true;
        // The slow baseline runs on a sample only. With every = 15 the frames 15, 30 and 45
        // qualify; with every = 5, frame 5 is still too early and frame 10 is the first. Frames
        // where the page is out of view count for neither side.
        if (f->index < 10 || f->index % every != 0 || !truth.in_view) continue;
        // The baseline on the same frame.
        const auto t0 = Clock::now();
        // The processor clock starts after the wall clock and is read before it, so its interval
        // lies inside the wall interval.
        const double c0 = thread_cpu_ms();
        const auto found = baseline.detect(f->image);
        baseline_cpu_ms.push_back(thread_cpu_ms() - c0);
        baseline_ms.push_back(ms_since(t0));
        tracker_on_sampled_ms.push_back(ms);
        tracker_on_sampled_cpu_ms.push_back(tracker.stats().last_frame_cpu_ms);
        const bool base_right =
            std::any_of(found.begin(), found.end(), [&](const auto& b) { return right((*targets)[b.target].name, b.corners); });
        ++tracker_sampled.frames, ++base_sampled.frames, ++base_by_condition[c.name].frames;
        // The bools add 1 for a right answer and 0 otherwise.
        tracker_sampled.right += tracker_right;
        base_sampled.right += base_right;
        base_by_condition[c.name].right += base_right;
        if (base_right) page_found[t.name].second = true;
      }
      // Recognition times are gathered once per tracker, after its last frame, because the list
      // belongs to this tracker and goes away with it.
      recognition_ms.insert(recognition_ms.end(), tracker.stats().recognition_ms.begin(), tracker.stats().recognition_ms.end());
    }
    // Progress and errors go to stderr, which leaves stdout with the figures alone.
    std::fprintf(stderr, "%s done\n", c.name.c_str());
  }
  int tracker_pages = 0, base_pages = 0;
  // Counts pages, not frames: one right frame under any condition is enough for a page to count.
  for (const auto& [name, f] : page_found) tracker_pages += f.first, base_pages += f.second;

  std::printf("track_bench: %d pages x %zu matrix conditions x %d frames at 640x480, one core\n", pages,
              static_cast<size_t>(std::count_if(tracking::condition_matrix().begin(), tracking::condition_matrix().end(),
                                                [](const tracking::Condition& c) { return c.in_matrix; })),
              frames);
  std::printf("page tracker, tracking a found page: median %.2f ms, p90 %.2f ms per frame wall; %.2f ms, p90 %.2f ms processor (%zu frames)\n",
              percentile(track_ms, 0.5), percentile(track_ms, 0.9), percentile(track_cpu_ms, 0.5), percentile(track_cpu_ms, 0.9),
              track_ms.size());
  std::printf("page tracker, recognition (on its worker): median %.1f ms, p90 %.1f ms (%zu runs)\n",
              percentile(recognition_ms, 0.5), percentile(recognition_ms, 0.9), recognition_ms.size());
  std::printf("baseline ORB 1000 + brute force + RANSAC against %zu targets, every frame: median %.1f ms, p90 %.1f ms wall; %.1f ms processor (%zu frames)\n",
              targets->size(), percentile(baseline_ms, 0.5), percentile(baseline_ms, 0.9), percentile(baseline_cpu_ms, 0.5),
              baseline_ms.size());
  // The lower bound of 1e-9 avoids a division by zero when no frame was sampled, since percentile
  // then returns 0 and the ratio prints as 0.
  std::printf("on those frames: tracker median %.2f ms wall, %.2f ms processor; baseline / tracker = %.0fx wall, %.0fx processor per frame\n",
              percentile(tracker_on_sampled_ms, 0.5), percentile(tracker_on_sampled_cpu_ms, 0.5),
              percentile(baseline_ms, 0.5) / std::max(1e-9, percentile(tracker_on_sampled_ms, 0.5)),
              percentile(baseline_cpu_ms, 0.5) / std::max(1e-9, percentile(tracker_on_sampled_cpu_ms, 0.5)));
  // With no sampled frames the divisor becomes 1 and both shares print as 0 %.
  std::printf("right page with 4 corners within 5 px on those frames: tracker %.1f %%, baseline %.1f %%\n",
              100.0 * tracker_sampled.right / std::max(1L, tracker_sampled.frames),
              100.0 * base_sampled.right / std::max(1L, base_sampled.frames));
  std::printf("pages found at least once: tracker %d of %d, baseline %d of %d\n", tracker_pages, pages, base_pages, pages);
  std::printf("baseline per condition (right within 5 px):");
  for (const auto& [name, t] : base_by_condition) std::printf(" %s %.0f %%", name.c_str(), 100.0 * t.right / std::max(1L, t.frames));
  std::printf("\n");
  return 0;
}
