/*
 * Checks the synthetic camera, which draws pages along set paths and reports where they truly lie,
 * against geometry worked out separately. Helpers paint a dotted page, wrap it in a scene without
 * noise or focus blur, and measure where a dot landed in a rendered frame. Each test gives a scene
 * to a SyntheticCamera, then asks it for frames by index with render(), for frames in turn with
 * next(), or for bare poses with page_pose(). The demo scene tests follow projected corners over
 * time and need the asset root from the fixture.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "fixture.h"
#include "tracking/synthetic.h"

namespace tracking {
namespace {

// A white page with black dots centred on known target pixels.
RgbaImage dotted_page(int w, int h, const std::vector<engine::Vec2>& dots, float radius) {
  RgbaImage img;
  img.width = w, img.height = h;
  // Filling all four bytes makes the page white and opaque; the dot loop writes just the first
  // three channels, so alpha stays 255.
  img.rgba.assign(static_cast<size_t>(w) * h * 4, 255);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (const engine::Vec2& d : dots)
        if (std::hypot(x + 0.5f - d.x, y + 0.5f - d.y) <= radius)
          for (int c = 0; c < 3; ++c) img.rgba[(static_cast<size_t>(y) * w + x) * 4 + c] = 0;
  return img;
}

// Darkness-weighted centre of the frame around p, against the paper's level.
engine::Vec2 dark_centroid(const RgbaImage& f, engine::Vec2 p, int r) {
  // The window around p must lie wholly inside the frame and hold something darker than the
  // cutoff, because pixels are read without a bounds check and the sums are divided by sw.
  double sx = 0, sy = 0, sw = 0;
  for (int y = static_cast<int>(p.y) - r; y <= static_cast<int>(p.y) + r; ++y)
    for (int x = static_cast<int>(p.x) - r; x <= static_cast<int>(p.x) + r; ++x) {
      const uint8_t* px = &f.rgba[(static_cast<size_t>(y) * f.width + x) * 4];
      // The cutoff sits a little under the paper level, so plain paper weighs nothing: green 230
      // gives max(0, -5) = 0, while green 25 gives 200.
      const double w = std::max(0.0, 225.0 - px[1]);  // paper sits at about 230
      // Half a pixel is added because dotted_page measures its dots from pixel centres too;
      // without it each centroid would be off by 0.5.
      sx += w * (x + 0.5), sy += w * (y + 0.5), sw += w;
    }
  return {static_cast<float>(sx / sw), static_cast<float>(sy / sw)};
}

// Noise and focus blur are switched off so that measured positions depend on geometry; tests that
// want an effect set it on the returned scene.
SyntheticScene quiet_scene(RgbaImage page, PagePath path) {
  SyntheticScene s;
  s.effects.noise = 0;
  s.effects.focus_blur = 0;
  SyntheticPage p;
  p.target = "dots";
  p.image = std::move(page);
  p.path = path;
  s.pages.push_back(std::move(p));
  return s;
}

TEST(SyntheticCamera, DrawsTargetPixelsWhereTheTruthPutsThem) {
  const std::vector<engine::Vec2> dots = {{100.5f, 75.5f}, {300, 60}, {60, 240}, {333.25f, 222.75f}};
  for (float tilt : {0.0f, 25.0f}) {
    SCOPED_TRACE(tilt);
    PagePath path;
    path.position = {0.02f, -0.01f, 2.2f};
    path.euler = {tilt, 0, 7};
    SyntheticCamera cam(quiet_scene(dotted_page(400, 300, dots, 7), path));
    const CameraFrame f = cam.render(0);
    ASSERT_EQ(f.truth.size(), 1u);
    // The expected mapping is rebuilt from the path's pose and the camera's intrinsics, not taken
    // from the frame's truth, so truth and drawn pixels are both held against it.
    const Homography h = homography_from_pose(path.at(0), cam.intrinsics(), 400, 300);
    EXPECT_LT(max_corner_error(f.truth[0].corners, page_corners(h, 400, 300)), 1e-3);
    EXPECT_TRUE(f.truth[0].in_view);
    for (const engine::Vec2& d : dots) {
      // A radius of 9 gives a window of 19 by 19 pixels, which has to take in the whole drawn dot
      // and no part of another one.
      const engine::Vec2 want = map_point(h, d), got = dark_centroid(f.image, want, 9);
      EXPECT_NEAR(got.x, want.x, 0.15) << "dot at " << d.x << ", " << d.y;
      EXPECT_NEAR(got.y, want.y, 0.15) << "dot at " << d.x << ", " << d.y;
    }
  }
}

TEST(SyntheticCamera, SameSeedSameFramesOtherSeedOtherNoise) {
  SyntheticScene s = quiet_scene(dotted_page(160, 120, {{80, 60}}, 10), PagePath{});
  // Noise goes back on, since quiet_scene cleared it and the inequalities below look for
  // differences between seeds and between frames.
  s.effects.noise = 6;
  s.effects.jpeg_quality = 60;
  SyntheticCamera a(s), b(s);
  s.seed = 2;
  SyntheticCamera c(s);
  EXPECT_EQ(a.render(7).image.rgba, b.render(7).image.rgba);
  EXPECT_NE(a.render(7).image.rgba, c.render(7).image.rgba);
  EXPECT_NE(a.render(7).image.rgba, a.render(8).image.rgba);
}

TEST(SyntheticCamera, FramesCountUpAndEnd) {
  SyntheticScene s = quiet_scene(dotted_page(160, 120, {{80, 60}}, 10), PagePath{});
  s.frames = 3;
  SyntheticCamera cam(s);
  for (long i = 0; i < 3; ++i) {
    auto f = cam.next();
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(f->index, i);
    // Time follows from the index at 30 frames per second, so frame 2 is at 2/30 = 0.067 s.
    EXPECT_DOUBLE_EQ(f->time, i / 30.0);
    EXPECT_EQ(f->image.width, 640);
    EXPECT_EQ(f->intrinsics.fx, cam.intrinsics().fx);
  }
  // The end of the sequence shows as an empty optional, with last_error() saying why.
  EXPECT_FALSE(cam.next().has_value());
  EXPECT_FALSE(cam.last_error().empty());
}

TEST(SyntheticCamera, PageLeavingTheImageIsNotInView) {
  PagePath path;
  path.position = {0, 0, 2};
  path.velocity = {1.0f, 0, 0};  // one page width per second to the right
  SyntheticCamera cam(quiet_scene(dotted_page(160, 120, {{80, 60}}, 10), path));
  EXPECT_TRUE(cam.render(0).truth[0].in_view);
  // Frame 45 is 1.5 s in, so the page has moved 1.5 units sideways while only 2 units away from
  // the camera.
  EXPECT_FALSE(cam.render(45).truth[0].in_view);
}

TEST(SyntheticCamera, HandHidesTheWantedShareOfThePage) {
  SyntheticScene s = quiet_scene(dotted_page(400, 283, {{80, 60}}, 10), PagePath{});
  s.hand.coverage = 0.3f;
  s.hand.start = 1;
  s.hand.period = 3;
  SyntheticCamera cam(s);
  EXPECT_EQ(cam.hand_coverage(0.5), 0);
  float deepest = 0;
  // Frames 30 to 119 cover 1.0 to 3.97 s, one whole period from the hand's start, so the deepest
  // moment is among the samples.
  for (int i = 30; i < 120; ++i) deepest = std::max(deepest, cam.hand_coverage(i / 30.0));
  EXPECT_NEAR(deepest, 0.3f, 0.03f);
  // Halfway through the hold the hand lies over the page; the truth says how much is hidden.
  const CameraFrame f = cam.render(30 + 30);
  // Frame 60 is at 60/30 = 2.0 s, the time passed to hand_coverage; hidden and visible shares must
  // add up to 1.
  EXPECT_NEAR(f.truth[0].visible, 1 - cam.hand_coverage(2.0), 1e-6);
  EXPECT_LT(f.truth[0].visible, 0.75f);
}

TEST(SyntheticCamera, AViewPathLooksAtItsTargetAtItsSlant) {
  for (double tilt : {0.0, 40.0})
    for (double heading : {0.0, 25.0}) {
      SCOPED_TRACE("tilt " + std::to_string(tilt) + ", heading " + std::to_string(heading));
      PagePath on_table;
      on_table.position = {0.2f, -0.1f, 0};
      SyntheticScene s = quiet_scene(dotted_page(160, 120, {{80, 60}}, 10), on_table);
      ViewPath& view = s.view.emplace();
      view.target = on_table.position;
      view.distance = 2.5;
      view.tilt = tilt;
      view.heading = heading;
      SyntheticCamera cam(s);
      // The pose is relative to the camera, so a page lying still on the table gets its position
      // and rotation here from the view path alone.
      const PagePose seen = cam.page_pose(0, 0);
      // The target straight ahead at its distance, the page's normal `tilt` off the line of
      // sight, the page's top up in the picture and its sides level.
      EXPECT_NEAR(seen.position.x, 0, 1e-4);
      EXPECT_NEAR(seen.position.y, 0, 1e-4);
      EXPECT_NEAR(seen.position.z, 2.5, 1e-4);
      const engine::Vec3 normal = seen.rotation * engine::Vec3{0, 0, 1};
      // The target lies on the camera's z axis, so the line of sight is z and the arc cosine of
      // the normal's z is the slant itself.
      EXPECT_NEAR(std::acos(normal.z) * 180 / M_PI, tilt, 0.01);
      // The page's up direction keeps a y of about cos(tilt) * cos(heading); at 40 and 25 degrees
      // that is 0.766 * 0.906 = 0.69, still above the limit.
      EXPECT_GT((seen.rotation * engine::Vec3{0, 1, 0}).y, 0.5f);
      // This is the page's x axis turned by the heading within the page plane; at heading 0 it is
      // the x axis itself.
      const engine::Vec3 across = seen.rotation * engine::Vec3{std::cos(static_cast<float>(heading * M_PI / 180)),
                                                               std::sin(static_cast<float>(heading * M_PI / 180)), 0};
      EXPECT_NEAR(across.y, 0, 1e-4) << "the table edge the camera faces is level";
      if (tilt == 0 && heading == 0) {
        EXPECT_NEAR(engine::angle_between(seen.rotation, engine::Quat::identity()), 0, 0.01) << "a still camera's frontal page";
      }
    }
}

// Whether two convex quadrilaterals (corners C0..C3: top-left, bottom-left, top-right,
// bottom-right) overlap: no edge direction of either separates them.
bool quads_overlap(const Corners& a, const Corners& b) {
  // Corners are stored as two columns, so going 0, 1, 2, 3 would cross the diagonal; 0, 1, 3, 2
  // walks round the outline and makes each step a real edge.
  auto ring = [](const Corners& c) { return std::array<engine::Vec2, 4>{c[0], c[1], c[3], c[2]}; };
  const auto pa = ring(a), pb = ring(b);
  for (const auto* poly : {&pa, &pb})
    for (size_t i = 0; i < 4; ++i) {
      // n is perpendicular to the edge and not normalised, which does no harm because both
      // outlines are projected on the same n.
      const engine::Vec2 e = (*poly)[(i + 1) % 4] - (*poly)[i], n{-e.y, e.x};
      auto span = [&](const std::array<engine::Vec2, 4>& p) {
        float lo = 1e30f, hi = -1e30f;
        for (const engine::Vec2& v : p) lo = std::min(lo, n.x * v.x + n.y * v.y), hi = std::max(hi, n.x * v.x + n.y * v.y);
        return std::pair{lo, hi};
      };
      const auto [alo, ahi] = span(pa);
      const auto [blo, bhi] = span(pb);
      // One gap is proof enough that they are apart: spans 0..4 and 5..9 separate, while 0..4 and
      // 4..9 touch and count as overlapping.
      if (ahi < blo || bhi < alo) return false;
    }
  return true;
}

TEST(SyntheticCamera, DemoPagesLieApartInViewWhileTheCameraLeansOverThemGently) {
  auto scene = demo_scene({test::asset_root()}, 4, 1);
  ASSERT_TRUE(scene.ok()) << scene.error();
  SyntheticCamera cam(*scene);
  const Intrinsics& k = cam.intrinsics();
  std::vector<Corners> first, last;
  double fastest = 0, furthest = 0, least_slant = 90, most_slant = 0;
  // Samples 601 frames, 0 to 20 s inclusive; the assertions inside stop the test at the first
  // frame that breaks them.
  for (long frame = 0; frame <= 20 * 30; ++frame) {
    const double t = frame / 30.0;
    std::vector<Corners> now;
    engine::Vec3 middle{0, 0, 0};
    for (size_t i = 0; i < scene->pages.size(); ++i) {
      const RgbaImage& img = scene->pages[i].image;
      const PagePose pose = cam.page_pose(i, t);
      // Adds up the mean of the page positions, which serves below as the point the camera looks
      // towards.
      middle = middle + pose.position * (1.0f / scene->pages.size());
      now.push_back(project_page(pose, k, static_cast<double>(img.width) / img.height));
      for (const engine::Vec2& c : now.back())
        ASSERT_TRUE(c.x >= 0 && c.y >= 0 && c.x <= k.width && c.y <= k.height) << scene->pages[i].target << " at " << t << " s";
      // Comparing with earlier pages only checks each pair once and never a page with itself.
      for (size_t j = 0; j < i; ++j)
        ASSERT_FALSE(quads_overlap(now[i], now[j])) << scene->pages[i].target << " on " << scene->pages[j].target << " at " << t;
    }
    if (first.empty()) first = now;
    for (size_t i = 0; i < now.size(); ++i) {
      // Speed is the largest corner shift since the previous frame, so frame 0, with no previous
      // one, is skipped; furthest is measured from frame 0 instead.
      if (!last.empty()) fastest = std::max(fastest, max_corner_error(now[i], last[i]));
      furthest = std::max(furthest, max_corner_error(now[i], first[i]));
    }
    last = now;
    // The slant at the middle of the pages: between the pages' normal and the line of sight.
    const engine::Vec3 normal = cam.page_pose(0, t).rotation * engine::Vec3{0, 0, 1};
    // Both vectors have unit length, so their dot product is the cosine of the slant; the first
    // page's normal stands for the whole table.
    const double slant = std::acos(engine::dot(normal, engine::normalize(middle))) * 180 / M_PI;
    least_slant = std::min(least_slant, slant), most_slant = std::max(most_slant, slant);
  }
  EXPECT_GT(least_slant, 33) << "creatures seen from straight above lie flat";
  EXPECT_LT(most_slant, 57) << "pages seen nearly edge-on are hard to see and to track";
  EXPECT_GT(most_slant - least_slant, 8) << "the camera leans to and fro";
  EXPECT_LT(fastest, 4.0) << "pixels per frame: a slow, gentle motion";
  EXPECT_GT(furthest, 40.0) << "pixels: the pages do move in the picture";
}

TEST(SyntheticCamera, DemoScenePagesMoveInView) {
  auto scene = demo_scene({test::asset_root()}, 4, 1);
  ASSERT_TRUE(scene.ok()) << scene.error();
  SyntheticCamera cam(*scene);
  // The two frames are one second apart, long enough for each page to shift by more than the 2
  // pixels asked for.
  const CameraFrame a = cam.render(0), b = cam.render(30);
  ASSERT_EQ(a.truth.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_TRUE(a.truth[i].in_view) << a.truth[i].target;
    EXPECT_GT(max_corner_error(a.truth[i].corners, b.truth[i].corners), 2.0) << a.truth[i].target;
    for (size_t j = 0; j < i; ++j) EXPECT_NE(a.truth[i].target, a.truth[j].target);
  }
  // A root without pages must give an error, not a scene with nothing in it.
  EXPECT_FALSE(demo_scene({"/nonexistent"}, 4, 1).ok());
}

}  // namespace
}  // namespace tracking
