/*
 * Runs the page tracker on rendered sequences and compares what it reports with the true corners
 * stored in each frame. Helpers pick a condition by name and load a page image; condition_scene()
 * joins them into a scene, a SyntheticCamera plays it, and PageTracker::process() takes the frames
 * in order, carrying its state from one to the next. Apart from the worker thread test, trackers
 * that get targets are built with the worker option off, so results do not hang on thread timing.
 * Further tests cover the evaluation run, the page colorings and find_target() on single images.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "fixture.h"
#include "tracking/eval.h"
#include "tracking/geometry.h"
#include "tracking/images.h"
#include "tracking/tracker.h"

namespace tracking {
namespace {

// The reference points into what condition_matrix() returns, so that list has to outlive the call.
// An unknown name throws, which fails the test instead of running it under another condition.
const Condition& condition(const std::string& name) {
  for (const Condition& c : condition_matrix())
    if (c.name == name) return c;
  throw std::runtime_error("no condition " + name);
}

// Coloring 0 loads pages/rap.png, coloring 2 loads pages/rap_demo2.png. The returned name has no
// suffix, because it must equal the target's name when observations are matched with the truth.
std::vector<std::pair<std::string, RgbaImage>> page(const std::string& name, int coloring = 0) {
  const std::string rel = "pages/" + name + (coloring ? "_demo" + std::to_string(coloring) : "") + ".png";
  auto img = load_image(test::asset_root() / rel);
  if (!img) throw std::runtime_error(img.error());
  return {{name, std::move(*img)}};
}

// A fixed-seed corner of the condition matrix; the whole matrix runs in `dinoar track --eval`.
TEST(PageTracker, AccuracyOnAFixedSubsetOfTheMatrix) {
  EvalOptions o;
  o.conditions = {"tilt50", "tilt65", "width25", "occlusion"};
  o.pages = {"rap", "anky"};
  o.frames = 24;
  o.jobs = 2;
  o.empty_frames = 90;
  const EvalReport r = run_eval(test::generated_targets(), {test::asset_root()}, o);
  ASSERT_EQ(r.conditions.size(), 4u);
  for (const EvalLine& l : r.conditions) {
    SCOPED_TRACE(l.name);
    EXPECT_EQ(l.never_found, 0);
    EXPECT_LE(l.find_max, 10);
    EXPECT_EQ(l.wrong, 0);
    // Frames before the first find count as misses: two of 24 at the least.
    EXPECT_GE(l.precision(), 0.8);
    EXPECT_LT(l.mean_error(), 1.5);
  }
  // Stricter than the 0.8 asked of each condition, so the conditions cannot all sit at their own
  // lower limit.
  EXPECT_GE(r.overall.precision(), 0.88);
  EXPECT_EQ(r.empty_found, 0) << "a page reported where there is none";
  // Guards against an empty success: without any timed recognition the checks above would say
  // little.
  EXPECT_FALSE(r.recognition_ms.empty());
}

// Deep solid colors, scribbles across the lines and crayon over the border: the page is
// still found at once and tracked to the pixel, blank target image against colored page.
TEST(PageTracker, HeavilyColoredPagesAreFoundAndTracked) {
  const std::vector<std::filesystem::path> roots = {test::asset_root()};
  for (const auto& [name, cond] : {std::pair{"quet", "tilt50"}, std::pair{"steg", "dim"}}) {
    SCOPED_TRACE(name);
    auto heavy = page_coloring(*test::generated_targets(), roots, name, kHeavyColoring);
    ASSERT_TRUE(heavy.ok()) << heavy.error();
    {
      SCOPED_TRACE(cond);
      SyntheticCamera cam(condition_scene(condition(cond), {{name, *heavy}}, 20, 5));
      // A new tracker for each sequence, so that no page found in the previous one is carried
      // over.
      PageTracker tracker(test::generated_targets(), TrackerOptions{false, 2});
      long first = -1, within = 0;
      while (auto f = cam.next()) {
        const auto seen = tracker.process(*f);
        if (seen.empty()) continue;
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen.front().target, name);
        if (first < 0) first = f->index;
        // The comparison adds 1 when the worst corner is at most 5 pixels off the truth.
        within += max_corner_error(seen.front().corners, f->truth.front().corners) <= 5.0;
      }
      ASSERT_GE(first, 0) << "never found";
      EXPECT_LE(first, 4);
      // Each frame from the first find to the last must be seen and accurate: found at frame 3,
      // the count has to be 17. A lost page skips the addition above and so fails here too.
      EXPECT_EQ(within, 20 - first);
    }
  }
}

TEST(PageColoring, HeavyColoringCoversTheDrawingAndKeepsTheLines) {
  const auto& targets = *test::generated_targets();
  const std::vector<std::filesystem::path> roots = {test::asset_root()};
  auto blank = page_coloring(targets, roots, "rap", 0);
  auto demo = page_coloring(targets, roots, "rap", 1);
  auto heavy = page_coloring(targets, roots, "rap", kHeavyColoring);
  ASSERT_TRUE(blank.ok() && demo.ok() && heavy.ok());
  // The loop below reads the colored image at the blank one's byte offsets, so the sizes must
  // agree before it starts.
  ASSERT_EQ(heavy->width, blank->width);
  ASSERT_EQ(heavy->height, blank->height);
  size_t ink = 0, ink_kept = 0, changed_demo = 0, changed_heavy = 0;
  for (size_t i = 0; i < blank->rgba.size(); i += 4) {
    // Dark means that even the brightest channel is under 60, so a deep blue such as (0, 0, 200)
    // is not taken for ink.
    const auto dark = [&](const RgbaImage& im) { return std::max({im.rgba[i], im.rgba[i + 1], im.rgba[i + 2]}) < 60; };
    // Differences are summed over three channels: 20 in each gives 60 and does not count yet, 21
    // in each gives 63 and does.
    const auto differs = [&](const RgbaImage& im) {
      return std::abs(im.rgba[i] - blank->rgba[i]) + std::abs(im.rgba[i + 1] - blank->rgba[i + 1]) +
                 std::abs(im.rgba[i + 2] - blank->rgba[i + 2]) > 60;
    };
    // Only pixels that are ink on the blank page are counted, so dark crayon elsewhere cannot make
    // up for a lost line.
    if (dark(*blank)) ++ink, ink_kept += dark(*heavy);
    changed_demo += differs(*demo);
    changed_heavy += differs(*heavy);
  }
  EXPECT_EQ(ink_kept, ink) << "crayon over black ink stays black";
  // The heavy coloring must change over one and a half times as many pixels: 1000 for the demo
  // asks for more than 1500.
  EXPECT_GT(changed_heavy, changed_demo * 3 / 2) << "heavier than the demo coloring";
  // Coloring numbers end below kColorings, so that value itself is refused, as is an unknown page
  // name.
  EXPECT_FALSE(page_coloring(targets, roots, "rap", kColorings).ok());
  EXPECT_FALSE(page_coloring(targets, roots, "no-such-page", 1).ok());
}

TEST(PageTracker, FourPagesAtOnce) {
  const Condition& c = condition("four-pages");
  std::vector<std::pair<std::string, RgbaImage>> pages;
  for (const char* n : {"rap", "steg", "ptera", "tric"}) pages.push_back(page(n, 2).front());
  SyntheticCamera cam(condition_scene(c, pages, 24, 3));
  PageTracker tracker(test::generated_targets(), TrackerOptions{false, 2});
  std::vector<PageObservation> last;
  CameraFrame frame;
  while (auto f = cam.next()) {
    // Only the last frame is judged, so the pages have the whole sequence to be found; its
    // observations and truth are kept together, and the frame is moved from only after process()
    // has used it.
    last = tracker.process(*f);
    frame = std::move(*f);
  }
  ASSERT_EQ(frame.truth.size(), 4u);
  // Four observations, with each of the four true pages found among them below, leave no room for
  // a doubled or wrong page.
  ASSERT_EQ(last.size(), 4u);
  for (const PageTruth& t : frame.truth) {
    // Matching goes by name, as the order of the observations is not relied on.
    const auto it = std::find_if(last.begin(), last.end(), [&](const PageObservation& o) { return o.target == t.target; });
    ASSERT_NE(it, last.end()) << t.target;
    EXPECT_LT(max_corner_error(it->corners, t.corners), 5.0) << t.target;
  }
}

// The matrix's slowest finds before recognition sampled near pairs: a small heavily colored
// page (12 frames) and four pages at once, two of them colored (37 frames). Seeds as the
// matrix gives them to these sequences.
TEST(PageTracker, SlowestSequencesOfTheMatrixAreFoundWithinTenFrames) {
  const std::vector<std::filesystem::path> roots = {test::asset_root()};
  struct Case {
    const char* condition;
    std::vector<std::pair<const char*, int>> pages;  // name, coloring
    uint64_t seed;
  };
  const Case cases[] = {
      {"width25", {{"kent", kHeavyColoring}}, 1031690},
      {"four-pages", {{"dilo", 0}, {"ovi", 3}, {"rex", 0}, {"arge", kHeavyColoring}}, 1110875},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.condition);
    std::vector<std::pair<std::string, RgbaImage>> pages;
    // Coloring 0 gives the blank page, so the four-page case mixes plain and colored ones.
    for (const auto& [name, coloring] : c.pages) {
      auto img = page_coloring(*test::generated_targets(), roots, name, coloring);
      ASSERT_TRUE(img.ok()) << img.error();
      pages.emplace_back(name, std::move(*img));
    }
    // Eleven frames have the indices 0 to 10, so the last result is the state at frame 10.
    SyntheticCamera cam(condition_scene(condition(c.condition), pages, 11, c.seed));
    PageTracker tracker(test::generated_targets(), TrackerOptions{false, 2});
    std::vector<PageObservation> seen;
    CameraFrame frame;
    while (auto f = cam.next()) seen = tracker.process(*f), frame = std::move(*f);
    ASSERT_EQ(frame.index, 10);
    for (const PageTruth& t : frame.truth) {
      const auto it = std::find_if(seen.begin(), seen.end(), [&](const PageObservation& o) { return o.target == t.target; });
      ASSERT_NE(it, seen.end()) << t.target << " not found by frame 10";
      EXPECT_LT(max_corner_error(it->corners, t.corners), 5.0) << t.target;
    }
    // Besides the expected pages, nothing else may be reported.
    EXPECT_EQ(seen.size(), frame.truth.size());
  }
}

TEST(PageTracker, ObservationsCarryHomographyAndPoseOfTheCorners) {
  SyntheticCamera cam(condition_scene(condition("tilt30"), page("galli", 1), 10, 1));
  PageTracker tracker(test::generated_targets(), TrackerOptions{false, 2});
  std::vector<PageObservation> seen;
  Intrinsics k;
  while (auto f = cam.next()) seen = tracker.process(*f), k = f->intrinsics;
  ASSERT_EQ(seen.size(), 1u);
  const PageObservation& o = seen.front();
  EXPECT_EQ(o.target, "galli");
  // The homography maps target pixels to the frame, so the corners of the 1600 by 1131 page must
  // land on the reported corners almost exactly.
  EXPECT_LT(max_corner_error(page_corners(o.homography, 1600, 1131), o.corners), 1e-3);
  // The tolerance is wider here because a pose has six degrees of freedom and a homography eight,
  // so four measured corners need not fit a rigid page perfectly.
  const Corners again = project_page({o.rotation, o.position}, k, 1600.0 / 1131.0);
  EXPECT_LT(max_corner_error(again, o.corners), 0.5);
  // A positive z places the page in front of the camera.
  EXPECT_GT(o.position.z, 0);
}

TEST(PageTracker, WorkerThreadFindsThePage) {
  SyntheticCamera cam(condition_scene(condition("frontal"), page("brach"), 0, 2));
  PageTracker tracker(test::generated_targets());  // recognition on its worker
  bool found = false;
  // The worker answers at a time of its own, so the test asks up to 400 times with 10 ms pauses,
  // about 4 seconds of waiting, before it gives up.
  for (long i = 0; i < 400 && !found; ++i) {
    // The first ten frames repeat, so i = 10 shows frame 0 again and the page stays near the place
    // where the worker saw it.
    const CameraFrame f = cam.render(i % 10);
    const auto seen = tracker.process(f);
    found = !seen.empty() && seen.front().target == "brach";
    if (!found) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(found);
  EXPECT_GE(tracker.stats().recognitions, 1);
}

TEST(PageTracker, WithoutTargetsOrImageNothingIsSeen) {
  PageTracker none(std::make_shared<TargetSet>(), TrackerOptions{false, 2});
  SyntheticCamera cam(condition_scene(condition("frontal"), page("rap"), 3, 1));
  EXPECT_TRUE(none.process(cam.render(0)).empty());
  PageTracker some(test::generated_targets(), TrackerOptions{false, 2});
  // A frame without an image must give an empty result even when targets are loaded.
  EXPECT_TRUE(some.process(CameraFrame{}).empty());
}

TEST(FindTarget, RecoversTheHomographyOfAPageInAnImage) {
  SyntheticScene s = condition_scene(condition("tilt30"), page("oura", 3), 1, 4);
  s.effects.noise = 0;
  const CameraFrame f = SyntheticCamera(s).render(0);
  TargetSet one;
  ASSERT_TRUE(one.add_image(test::asset_root() / "pages/oura.png").ok());
  // The set holds a single target, so index 0 is the page just added.
  const Detection d = find_target(one, 0, f.image);
  ASSERT_TRUE(d.found);
  EXPECT_LT(max_corner_error(d.corners, f.truth[0].corners), 1.0);

  // A uniform gray image has no features to match, so the same target must be reported as not
  // found.
  const RgbaImage blank = [] {
    RgbaImage b;
    b.width = 320, b.height = 240;
    b.rgba.assign(320 * 240 * 4, 128);
    return b;
  }();
  EXPECT_FALSE(find_target(one, 0, blank).found);
}

// A page is found in its own demo colorings (same geometry, crayon color added) at its own
// corners; these colorings leave few right feature pairs, so a short RANSAC missed them.
TEST(FindTarget, FindsAPageInItsOwnColorings) {
  for (const auto& [name, coloring] : {std::pair{"anky", 1}, std::pair{"comp", 3}, std::pair{"igua", 2},
                                       std::pair{"troo", 1}}) {
    SCOPED_TRACE(std::string(name) + " coloring " + std::to_string(coloring));
    TargetSet one;
    ASSERT_TRUE(one.add_image(test::asset_root() / ("pages/" + std::string(name) + ".png")).ok());
    // The image is copied out of the temporary vector, so it stays valid after the vector is gone.
    const RgbaImage colored = page(name, coloring).front().second;
    const Detection d = find_target(one, 0, colored);
    ASSERT_TRUE(d.found);
    // The colored image is the page itself, not a camera view of it, so the expected mapping is
    // the identity and the corners are those of the target image.
    const Homography same = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    EXPECT_LT(max_corner_error(d.corners, page_corners(same, one[0].width, one[0].height)), 3.0);
  }
}

}  // namespace
}  // namespace tracking
