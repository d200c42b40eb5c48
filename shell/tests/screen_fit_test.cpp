// Fitting the 3D view to the screen's shape: the camera's field of view keeps its horizontal
// minimum on tall screens, and decorations keep their place in the view.
#include <cmath>

#include "engine/render/render.h"
#include "shell/screen_fit.h"
#include "shell_fixture.h"

namespace shell::testing {
namespace {

struct ScreenFitTest : ShellTest {
  // A tilted camera fitting its view, and a decoration placed in it.
  void load(int width, int height) {
    engine->platform().set_screen_size(width, height);
    Json camera = obj(1, "Camera",
                      {{{"type", "Camera"}, {"field_of_view", 60}},
                       {{"type", "CameraFieldOfViewFit"}, {"verticalFov", 60}, {"minHorizontalFov", 62}}},
                      {{"tag", "MainCamera"}, {"position", {1, 2, -12}}, {"rotation", {10, 20, 0}}});
    Json sun = obj(2, "Sun",
                   {{{"type", "ViewportPlacement"}, {"wide", {0.12, 0.64}}, {"tall", {0.2, 0.56}}, {"depth", 20}}},
                   {{"position", {-15.5, 3.8, 8}}});
    scenes({{"Menu", scene_of({camera, sun})}});
    start("Menu");
  }
  engine::Camera* camera() { return component<engine::Camera>("Camera"); }
  engine::Vec3 sun_on_screen() { return camera()->world_to_screen_point(*engine, object("Sun")->position()); }
};

TEST_F(ScreenFitTest, TheViewNeverGetsNarrowerThanItsHorizontalMinimum) {
  for (auto [w, h] : {std::pair{1280, 720}, std::pair{1024, 768}, std::pair{720, 1280}, std::pair{1080, 2400}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    reset();
    load(w, h);
    frames(1);
    const float vertical = camera()->field_of_view;
    const float horizontal = 2 * std::atan(std::tan(vertical * 0.5f * engine::kDeg2Rad) * w / h) * engine::kRad2Deg;
    EXPECT_GE(vertical, 60.0f - 1e-3f);
    EXPECT_GE(horizontal, 62.0f - 1e-2f);
    EXPECT_TRUE(std::fabs(vertical - 60) < 1e-3f || std::fabs(horizontal - 62) < 1e-2f) << "no wider than needed";
  }
}

TEST_F(ScreenFitTest, ADecorationKeepsItsPlaceInTheViewOnEveryScreenShape) {
  struct Case {
    int w, h;
    engine::Vec2 at;  // viewport point expected
  };
  for (const Case c : {Case{1280, 720, {0.12f, 0.64f}}, Case{1920, 1080, {0.12f, 0.64f}}, Case{1024, 768, {0.12f, 0.64f}},
                       Case{800, 800, {0.12f, 0.64f}}, Case{720, 1280, {0.2f, 0.56f}}, Case{1080, 2400, {0.2f, 0.56f}}}) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    reset();
    load(c.w, c.h);
    frames(1);  // the first frame drawn shows it in place
    const engine::Vec3 p = sun_on_screen();
    EXPECT_NEAR(p.x, c.at.x * c.w, 0.5f);
    EXPECT_NEAR(p.y, c.at.y * c.h, 0.5f);
    EXPECT_NEAR(p.z, 20, 1e-3f) << "depth in front of the camera";
  }
  // The screen turns: the decoration follows within the frame.
  engine->platform().set_screen_size(1280, 720);
  frames(1);
  const engine::Vec3 p = sun_on_screen();
  EXPECT_NEAR(p.x, 0.12f * 1280, 0.5f);
  EXPECT_NEAR(p.y, 0.64f * 720, 0.5f);
}

TEST_F(ScreenFitTest, WithoutACameraTheDecorationStaysWhereTheSceneSetIt) {
  scenes({{"Menu", scene_of({obj(2, "Sun", {{{"type", "ViewportPlacement"}}}, {{"position", {-15.5, 3.8, 8}}})})}});
  start("Menu");
  frames(2);
  const engine::Vec3 p = object("Sun")->position();
  EXPECT_EQ(p.x, -15.5f);
  EXPECT_EQ(p.y, 3.8f);
  EXPECT_EQ(p.z, 8.0f);
}

}  // namespace
}  // namespace shell::testing
