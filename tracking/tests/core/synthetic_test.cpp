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
  double sx = 0, sy = 0, sw = 0;
  for (int y = static_cast<int>(p.y) - r; y <= static_cast<int>(p.y) + r; ++y)
    for (int x = static_cast<int>(p.x) - r; x <= static_cast<int>(p.x) + r; ++x) {
      const uint8_t* px = &f.rgba[(static_cast<size_t>(y) * f.width + x) * 4];
      const double w = std::max(0.0, 225.0 - px[1]);  // paper sits at about 230
      sx += w * (x + 0.5), sy += w * (y + 0.5), sw += w;
    }
  return {static_cast<float>(sx / sw), static_cast<float>(sy / sw)};
}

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
    const Homography h = homography_from_pose(path.at(0), cam.intrinsics(), 400, 300);
    EXPECT_LT(max_corner_error(f.truth[0].corners, page_corners(h, 400, 300)), 1e-3);
    EXPECT_TRUE(f.truth[0].in_view);
    for (const engine::Vec2& d : dots) {
      const engine::Vec2 want = map_point(h, d), got = dark_centroid(f.image, want, 9);
      EXPECT_NEAR(got.x, want.x, 0.15) << "dot at " << d.x << ", " << d.y;
      EXPECT_NEAR(got.y, want.y, 0.15) << "dot at " << d.x << ", " << d.y;
    }
  }
}

TEST(SyntheticCamera, SameSeedSameFramesOtherSeedOtherNoise) {
  SyntheticScene s = quiet_scene(dotted_page(160, 120, {{80, 60}}, 10), PagePath{});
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
    EXPECT_DOUBLE_EQ(f->time, i / 30.0);
    EXPECT_EQ(f->image.width, 640);
    EXPECT_EQ(f->intrinsics.fx, cam.intrinsics().fx);
  }
  EXPECT_FALSE(cam.next().has_value());
  EXPECT_FALSE(cam.last_error().empty());
}

TEST(SyntheticCamera, PageLeavingTheImageIsNotInView) {
  PagePath path;
  path.position = {0, 0, 2};
  path.velocity = {1.0f, 0, 0};  // one page width per second to the right
  SyntheticCamera cam(quiet_scene(dotted_page(160, 120, {{80, 60}}, 10), path));
  EXPECT_TRUE(cam.render(0).truth[0].in_view);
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
  for (int i = 30; i < 120; ++i) deepest = std::max(deepest, cam.hand_coverage(i / 30.0));
  EXPECT_NEAR(deepest, 0.3f, 0.03f);
  // Halfway through the hold the hand lies over the page; the truth says how much is hidden.
  const CameraFrame f = cam.render(30 + 30);
  EXPECT_NEAR(f.truth[0].visible, 1 - cam.hand_coverage(2.0), 1e-6);
  EXPECT_LT(f.truth[0].visible, 0.75f);
}

TEST(SyntheticCamera, DemoScenePagesMoveInView) {
  auto scene = demo_scene({test::asset_root()}, 4, 1);
  ASSERT_TRUE(scene.ok()) << scene.error();
  SyntheticCamera cam(*scene);
  const CameraFrame a = cam.render(0), b = cam.render(30);
  ASSERT_EQ(a.truth.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_TRUE(a.truth[i].in_view) << a.truth[i].target;
    EXPECT_GT(max_corner_error(a.truth[i].corners, b.truth[i].corners), 2.0) << a.truth[i].target;
    for (size_t j = 0; j < i; ++j) EXPECT_NE(a.truth[i].target, a.truth[j].target);
  }
  EXPECT_FALSE(demo_scene({"/nonexistent"}, 4, 1).ok());
}

}  // namespace
}  // namespace tracking
