// The viewer camera: finding creatures, the frame counter, zoom, the three camera modes and
// the wireframe bracket around this camera's rendering.
#include <string>
#include <vector>

#include "viewer/tests/viewer_fixture.h"

namespace viewer::testing {
namespace {

using engine::Quat;
using engine::Vec3;

class ViewerCamera : public ViewerWorld {
 protected:
  void scroll_frames(int n, float amount) {
    for (int i = 0; i < n; ++i) {
      engine_.input().add_scroll(amount);
      frame();
    }
  }
  // One frame with the middle button held and the mouse moved by (dx, dy) pixels.
  void drag(float dx, float dy) {
    engine_.input().set_mouse_button(2, true);
    engine_.input().add_mouse_motion(dx, dy);
    frame();
    engine_.input().set_mouse_button(2, false);
  }
  Vec3 offset_from(const StandInCreature& c) const { return camera_object_->position() - c.game_object().position(); }
};

TEST_F(ViewerCamera, FindsTaggedCreaturesInSceneOrderWhenTargetIsEmpty) {
  add_creature("galli_cs", "Galli");
  add_creature("pachy_cs", "Pachy", {}, "Untagged");
  add_creature("dimo_cs", "Dimo");
  start();
  frame();
  EXPECT_EQ(object_names(field(*camera_, "target")), (Names{"Galli creature", "Dimo creature"}));
}

TEST_F(ViewerCamera, KeepsATargetSetInTheSceneWithoutSearching) {
  add_creature("galli_cs", "Galli");
  add_creature("pachy_cs", "Pachy");
  add_creature("dimo_cs", "Dimo");
  start(engine::Json::array({{{"ref", 2}}, {{"ref", 0}}}));
  open_panel();
  EXPECT_EQ(object_names(field(*camera_, "target")), (Names{"Dimo creature", "Galli creature"}));
  EXPECT_EQ(sfield(*camera_, "fullname"), "Dimorphodon");
  click("Dimo");
  frame();
  click("Galli");
  EXPECT_EQ(ifield(*camera_, "dino"), 0);
}

TEST_F(ViewerCamera, CountsFramesOverALittleMoreThanOneSecond) {
  add_creature("galli_cs", "Galli");
  start();
  struct Expect {
    float fps, frame, timer;
  };
  // Steady 0.3 s frames: the sample closes on the fourth frame and restarts from 0.
  const Expect after[] = {{0, 1, 0.3f}, {0, 2, 0.6f}, {0, 3, 0.9f}, {4, 0, 0}, {4, 1, 0.3f}, {4, 2, 0.6f}};
  for (size_t i = 0; i < std::size(after); ++i) {
    frame(0.3f);
    EXPECT_FLOAT_EQ(ffield(*camera_, "fps"), after[i].fps) << "frame " << i + 1;
    EXPECT_FLOAT_EQ(ffield(*camera_, "frame"), after[i].frame) << "frame " << i + 1;
    EXPECT_NEAR(ffield(*camera_, "timer"), after[i].timer, 1e-5f) << "frame " << i + 1;
  }
  open_panel();
  EXPECT_EQ(repaint().at(14).text, "Fps 4");
}

TEST_F(ViewerCamera, DoesNothingWithoutCreatures) {
  camera_object_->local_position = Vec3(1, 2, 3);
  start();
  engine_.input().add_scroll(1);
  frames(10, 0.3f);
  EXPECT_FLOAT_EQ(ffield(*camera_, "fps"), 0);
  EXPECT_FLOAT_EQ(ffield(*camera_, "zoom"), 0);
  expect_near(camera_object_->position(), Vec3(1, 2, 3));
}

// Zooming in stops at the first even value reaching `distance`; the offset then follows.
struct ZoomCase {
  const char* cls;
  const char* model;
  float stop;
  Vec3 offset;  // in units of the creature's scale, free mode without rotation
};

class ViewerZoom : public ViewerCamera, public ::testing::WithParamInterface<ZoomCase> {};

TEST_P(ViewerZoom, StopsAtTheFirstEvenStepReachingDistance) {
  const ZoomCase& c = GetParam();
  auto* creature = add_creature(c.cls, c.model, {3, 0, -2});
  creature->scale = 0.2f;
  start();
  frame();  // the first GUI pass reads the species' distance
  scroll_frames(20, 1);
  EXPECT_FLOAT_EQ(ffield(*camera_, "zoom"), c.stop);
  expect_near(offset_from(*creature), c.offset * 0.2f);
}

INSTANTIATE_TEST_SUITE_P(Species, ViewerZoom,
                         ::testing::Values(ZoomCase{"galli_cs", "Galli", 10, {0, 7, 0}},
                                           ZoomCase{"pachy_cs", "Pachy", 16, {0, 10, 1}},
                                           ZoomCase{"dimo_cs", "Dimo", 6, {0, 2, 1}}),
                         [](const auto& info) { return std::string(info.param.model); });

TEST_F(ViewerCamera, ZoomOutHasNoLowerBoundAndScaleFollowsTheCreature) {
  auto* galli = add_creature("galli_cs", "Galli");
  start();
  frame();
  scroll_frames(15, -1);
  EXPECT_FLOAT_EQ(ffield(*camera_, "zoom"), -30);
  galli->scale = 0.5f;
  frames(2);
  expect_near(offset_from(*galli), Vec3(0, 7, -40) * 0.5f);
}

// Zoom is never reset: a close zoom on a large species puts the camera past a small one.
TEST_F(ViewerCamera, ZoomIsKeptWhenTheSelectionChanges) {
  add_creature("arge_cs", "Arge");
  auto* dimo = add_creature("dimo_cs", "Dimo", {10, 0, 0});
  start();
  frame();
  scroll_frames(20, 1);
  EXPECT_FLOAT_EQ(ffield(*camera_, "zoom"), 40);
  open_panel();
  click("Arge");
  frames(2);
  EXPECT_FLOAT_EQ(ffield(*camera_, "distance"), 5);
  EXPECT_FLOAT_EQ(ffield(*camera_, "zoom"), 40);
  expect_near(offset_from(*dimo), Vec3(0, 2, 35) * 0.25f);
  scroll_frames(3, 1);
  EXPECT_FLOAT_EQ(ffield(*camera_, "zoom"), 40);
  scroll_frames(18, -1);
  EXPECT_FLOAT_EQ(ffield(*camera_, "zoom"), 4);
  expect_near(offset_from(*dimo), Vec3(0, 2, -1) * 0.25f);
}

TEST_F(ViewerCamera, FreeModeOrbitsWithTheMiddleButton) {
  auto* galli = add_creature("galli_cs", "Galli", {1, 0, 1});
  start();
  frame();
  engine_.input().add_mouse_motion(50, 50);  // without the middle button: no turn
  frame();
  drag(60, -40);  // Mouse X 6, Mouse Y -4
  EXPECT_FLOAT_EQ(ffield(*camera_, "x"), 30);
  EXPECT_FLOAT_EQ(ffield(*camera_, "y"), 20);
  Quat r = Quat::euler(20, 30, 0);
  expect_near(offset_from(*galli), r * (Vec3(0, 7, -10) * 0.25f));
  expect_near(camera_object_->forward(), r * Vec3::forward());
}

// Chase mode catches up 5 % of the wrapped yaw difference per frame.
struct ChaseCase {
  float creature_yaw;
  float start_x;
  float expected_x;
};

class ViewerChase : public ViewerCamera, public ::testing::WithParamInterface<ChaseCase> {};

TEST_P(ViewerChase, YawLagsByFivePercentOfTheWrappedDifference) {
  const ChaseCase& c = GetParam();
  auto* galli = add_creature("galli_cs", "Galli", {2, 1, 0});
  galli->game_object().set_euler_angles(Vec3(30, c.creature_yaw, 12));
  start();
  open_panel();
  drag(c.start_x * 2, 0);  // Mouse X = start_x / 5
  ASSERT_NEAR(ffield(*camera_, "x"), c.start_x, 1e-3f);
  click("Cam Free");
  EXPECT_NEAR(ffield(*camera_, "x"), c.start_x, 1e-3f);  // still free in the clicking frame
  frame();
  EXPECT_NEAR(ffield(*camera_, "x"), c.expected_x, 1e-3f);
  // Pitch is the creature's angle about z (12), not about x (30).
  Quat r = Quat::euler(12, c.expected_x, 0);
  expect_near(camera_object_->forward(), r * Vec3::forward());
  expect_near(offset_from(*galli), r * (Vec3(0, 7, -10) * 0.25f));
}

INSTANTIATE_TEST_SUITE_P(Yaws, ViewerChase,
                         ::testing::Values(ChaseCase{350, 10, 9}, ChaseCase{10, 350, 351}, ChaseCase{190, 0, -8.5f},
                                           ChaseCase{170, 0, 8.5f}, ChaseCase{90, 90, 90}));

TEST_F(ViewerCamera, ChaseModeDragsYawTwiceAsFast) {
  auto* galli = add_creature("galli_cs", "Galli");
  start();
  open_panel();
  click("Cam Free");
  drag(10, 10);  // Mouse X 1, Mouse Y 1
  EXPECT_FLOAT_EQ(ffield(*camera_, "x"), 10);
  EXPECT_FLOAT_EQ(ffield(*camera_, "y"), -5);
  // Later frames without the button: yaw eases back towards the creature's 0.
  frame();
  EXPECT_FLOAT_EQ(ffield(*camera_, "x"), 9.5f);
  EXPECT_FLOAT_EQ(ffield(*camera_, "y"), -5);
  (void)galli;
}

TEST_F(ViewerCamera, LockModeKeepsThePositionAndTurnsToTheCreature) {
  auto* galli = add_creature("galli_cs", "Galli", {0, 0, 5});
  start();
  open_panel();
  drag(0, -20);  // pitch 10
  click("Cam Free");
  frame();
  click("Cam Chase");  // the creature faces yaw 0, so chase placed the camera as free mode did
  Vec3 kept = camera_object_->position();
  expect_near(kept, Vec3(0, 0, 5) + Quat::euler(10, 0, 0) * (Vec3(0, 7, -10) * 0.25f));

  galli->game_object().local_position = Vec3(4, 0, 9);
  engine_.input().add_scroll(1);
  drag(30, 30);  // nothing else happens in lock mode
  expect_near(camera_object_->position(), kept);
  expect_near(camera_object_->forward(), engine::normalize(Vec3(4, 0, 9) - kept));
  EXPECT_FLOAT_EQ(ffield(*camera_, "x"), 0);
  EXPECT_FLOAT_EQ(ffield(*camera_, "zoom"), 1 * 2.0f);  // zoom still steps; only placement stops
}

TEST_F(ViewerCamera, WireframeBracketsOnlyThisCamerasRendering) {
  add_creature("galli_cs", "Galli");
  auto* before = scene_->create_object("Before")->add_component<engine::Camera>();
  before->depth = -1;
  auto* after = scene_->create_object("After")->add_component<engine::Camera>();
  after->depth = 1;
  start();
  open_panel();
  using Seen = std::vector<std::pair<std::string, bool>>;
  EXPECT_EQ(render_->seen, (Seen{{"Before", false}, {"Main Camera", false}, {"After", false}}));

  click("Wireframe : OFF");
  frame();
  EXPECT_EQ(render_->seen, (Seen{{"Before", false}, {"Main Camera", true}, {"After", false}}));
  EXPECT_FALSE(render_->after_last_camera);
  frame();
  EXPECT_EQ(render_->seen, (Seen{{"Before", false}, {"Main Camera", true}, {"After", false}}));

  click("Wireframe : ON");
  frame();
  EXPECT_EQ(render_->seen, (Seen{{"Before", false}, {"Main Camera", false}, {"After", false}}));
}

}  // namespace
}  // namespace viewer::testing
