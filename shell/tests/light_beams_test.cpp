// The light-beam spawner and its rays, and the look-at, face-the-camera and spin behaviours.
#include <cmath>

#include "shell/light_beams.h"
#include "shell_fixture.h"

namespace shell::testing {
namespace {

using engine::Vec3;

// Checks each axis on its own, so a failure names the one that is off. The default tolerance
// absorbs float rounding in computed positions; angle checks pass a wider one, and values that
// should arrive unchanged are compared with == instead.
void expect_near(Vec3 a, Vec3 b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

struct BeamsTest : ShellTest {
  void SetUp() override {
    ShellTest::SetUp();
    // AlphaCurve rises from 0 to 1 during the first second, falls back to 0 at two seconds, then
    // loops. At a fade speed of 2.5 one whole cycle therefore takes 0.8 s.
    write("clips/ray.json", Json{{"name", "RayAlphaCurve"}, {"length", 2.0}, {"loop", true},
                                 {"curves", {{{"path", ""}, {"component", "RayBehavior"}, {"field", "AlphaCurve"},
                                              {"keys", {{0, 0}, {1, 1}, {2, 0}}}}}}});
  }
  // Source at (0, 0, 0), target at (0, 10, 0), a ray template, and a spawner with `fields`.
  void load(Json fields, bool with_template = true) {
    // Works on a copy of `fields`; the type and both anchors are written afterwards and so replace
    // entries of the same name. RayPrefab is filled in only when the caller has not set it. The
    // ids 2, 3 and 4 must match the objects built below.
    Json spawner = fields;
    spawner["type"] = "LightBeamsControlScript";
    spawner["SourceObject"] = {{"ref", 2}};
    spawner["TargetObject"] = {{"ref", 3}};
    if (with_template && !spawner.contains("RayPrefab")) spawner["RayPrefab"] = {{"ref", 4}};
    Json objects = {obj(2, "Source", Json::array()), obj(3, "Target", Json::array(), {{"position", {0, 10, 0}}}),
                    obj(5, "Spawner", {spawner})};
    if (with_template)
      objects.push_back(obj(4, "RayTemplate", {{{"type", "LineRenderer"}}, {{"type", "RayBehavior"}},
                                               {{"type", "ClipPlayer"}, {"clips", {"clips/ray.json"}}, {"clip", "RayAlphaCurve"}}}));
    scenes({{"Splash", scene_of(objects)}});
    start("Splash");
  }
  LightBeamsControlScript* spawner() { return component<LightBeamsControlScript>("Spawner"); }
  // Copies keep the template's name and are roots too, so the template itself is left out by
  // pointer. This relies on object("RayTemplate") finding the template and not a copy. Results
  // follow the order of the scene's roots.
  std::vector<RayBehavior*> copies() {
    std::vector<RayBehavior*> out;
    for (engine::GameObject* o : engine->scene()->roots())
      if (o->name == "RayTemplate" && o != object("RayTemplate")) out.push_back(o->get_component<RayBehavior>());
    return out;
  }
};

TEST_F(BeamsTest, TenRaysOneEvery300MillisecondsThenNothingMore) {
  load(Json::object());
  std::vector<float> made_at;
  int spawned = 0;
  // 250 frames of 0.02 s make 5 s, well past the last ray at about 2.7 s, so an eleventh would
  // show.
  for (int f = 0; f < 250; ++f) {
    frames(1);
    if (spawner()->Spawned != spawned) {
      spawned = spawner()->Spawned;
      made_at.push_back(engine->time().time);
    }
  }
  EXPECT_EQ(spawner()->Spawned, 10);
  EXPECT_FLOAT_EQ(spawner()->spawnInterval, 0.3f);
  ASSERT_EQ(made_at.size(), 10u);
  EXPECT_NEAR(made_at[0], 0.02f, 1e-4) << "the first ray exists from the first frame";
  // The countdown is checked before it is decreased: each ray comes 0.3 s after the last, or
  // one frame later where the float countdown stops a hair above zero.
  for (size_t i = 1; i < made_at.size(); ++i) {
    EXPECT_GE(made_at[i] - made_at[i - 1], 0.3f - 1e-4f) << i;
    EXPECT_LE(made_at[i] - made_at[i - 1], 0.32f + 1e-4f) << i;
  }
  // Nine gaps of 0.3 s give 2.7 s; each may run one 0.02 s frame long, 0.18 s in all, which the
  // tolerance covers.
  EXPECT_NEAR(made_at[9] - made_at[0], 2.7f, 0.2f) << "the last one about 2.7 s after the first";
  EXPECT_EQ(copies().size(), 10u);
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ(spawner()->rays[i], copies()[i]) << "in order of creation";
}

TEST_F(BeamsTest, RaysTakeTheSpawnersSettingsAndWithoutOffsetRunFromSourceToTarget) {
  load({{"RayColor", {1, 0.8, 0.2, 1}}, {"WidthA", 0.1}, {"WidthB", 0.7}, {"RadiusA", 2}, {"RadiusB", 5},
        {"FadeSpeed", 2.5}, {"NumRays", 3}, {"TimeToSpawnAll", 0.3}});
  frames(30);
  ASSERT_EQ(copies().size(), 3u);
  for (RayBehavior* ray : copies()) {
    EXPECT_EQ(ray->BeginLocation, object("Source"));
    EXPECT_EQ(ray->EndLocation, object("Target"));
    EXPECT_EQ(ray->Offset, (Vec3{0, 0, 0}));
    ASSERT_EQ(ray->Line->points.size(), 2u);
    EXPECT_EQ(ray->Line->points[0], (Vec3{0, 0, 0}));
    EXPECT_EQ(ray->Line->points[1], (Vec3{0, 10, 0}));
    EXPECT_EQ(ray->Line->start_width, 0.1f);
    EXPECT_EQ(ray->Line->end_width, 0.7f);
    EXPECT_FLOAT_EQ(ray->Anim->speed("RayAlphaCurve"), 2.5f) << "the ray's start sets the spawner's fade speed";
    EXPECT_EQ(ray->Line->end_color.r, 1.0f) << "RayColor's red, green and blue";
    EXPECT_EQ(ray->Line->end_color.g, 0.8f);
  }
  // The clip animates the opacity after the updates; the ray's next update colours its line.
  RayBehavior* ray = copies()[0];
  // Taken before the frame because the line shows the opacity the clip left one frame earlier. The
  // check that AlphaCurve has moved on matters: without it, equal values would not tell the old
  // opacity from the new.
  const float alpha = ray->AlphaCurve;
  frames(1);
  EXPECT_NE(ray->AlphaCurve, alpha);
  EXPECT_EQ(ray->Line->start_color.a, alpha);
  EXPECT_EQ(ray->Line->end_color.a, alpha);
  // The first ray is about 0.6 s old, so at speed 2.5 its clip stands near 1.5 s, on the falling
  // half of the curve, around 0.5.
  EXPECT_GT(copies()[0]->AlphaCurve, 0.3f) << "faded in, at 2.5 times the clip's speed";
}

TEST_F(BeamsTest, OffsetsLieInTheBoxAndScaleByTheRadiusAtEachEnd) {
  load({{"PositionRange", {1, 2, 3}}, {"RadiusA", 0.5}, {"RadiusB", 4}, {"NumRays", 20}, {"TimeToSpawnAll", 0.2}});
  frames(40);
  ASSERT_EQ(copies().size(), 20u);
  bool differ = false;
  for (RayBehavior* ray : copies()) {
    const Vec3 o = ray->Offset;
    EXPECT_LE(std::abs(o.x), 1);
    EXPECT_LE(std::abs(o.y), 2);
    EXPECT_LE(std::abs(o.z), 3);
    differ = differ || !(o == copies()[0]->Offset);
    // With the source at the origin, an offset of (1, -2, 3) puts the start at (0.5, -1, 1.5) and
    // the end at (4, 2, 12): one offset serves both ends, each with its own radius.
    expect_near(ray->Line->points[0], o * 0.5f);
    expect_near(ray->Line->points[1], Vec3{0, 10, 0} + o * 4.0f);
  }
  EXPECT_TRUE(differ) << "every ray draws its own offset";
}

TEST_F(BeamsTest, ALaidOutRayIgnoresMovingAnchorsUntilResetRay) {
  load({{"PositionRange", {1, 1, 1}}, {"NumRays", 1}});
  frames(3);
  RayBehavior* ray = copies().at(0);
  const std::vector<Vec3> before = ray->Line->points;
  object("Target")->local_position = {5, 5, 5};
  frames(10);
  EXPECT_EQ(ray->Line->points, before);
  const Vec3 old_offset = ray->Offset;
  ray->ResetRay();
  frames(1);
  EXPECT_FALSE(ray->Offset == old_offset);
  expect_near(ray->Line->points[1], Vec3{5, 5, 5} + ray->Offset * ray->RadiusB);
}

TEST_F(BeamsTest, NoRaysForACountOfZeroOrLessButTheFirstCallStillCounts) {
  for (int n : {0, -3}) {
    SCOPED_TRACE(n);
    reset();
    load({{"NumRays", n}});
    const size_t objects_at_start = engine->scene()->object_count();
    frames(200);
    // Spawned counts spawn steps, not rays: the first step raises it to 1 although no ray is made,
    // and after 200 frames (4 s) it still stands there.
    EXPECT_EQ(spawner()->Spawned, 1);
    EXPECT_TRUE(spawner()->rays.empty());
    EXPECT_EQ(engine->scene()->object_count(), objects_at_start);
  }
}

TEST_F(BeamsTest, WithoutATemplateNothingIsMadeAndTheStepIsTriedAgainEachFrame) {
  load(Json::object(), /*with_template=*/false);
  frames(50);
  // Staying at 0 means the step does not count as done, unlike with a ray count of zero, so a
  // template assigned later can still be picked up.
  EXPECT_EQ(spawner()->Spawned, 0);
  // A template without a RayBehavior is no better, and is not copied; that is said once.
  engine::GameObject* bare = engine->scene()->create_object("Bare");
  spawner()->RayPrefab = bare;
  frames(50);
  EXPECT_EQ(spawner()->Spawned, 0);
  EXPECT_EQ(log_lines_with("Splash: Spawner/LightBeamsControlScript/RayPrefab").size(), 1u);
  EXPECT_EQ(engine->scene()->object_count(), 4u);
}

// ---- small behaviours ----

using BehaviourTest = ShellTest;

TEST_F(BehaviourTest, LookAtTurnsTheForwardAxisToTheTarget) {
  scenes({{"S", scene_of({obj(1, "Eye", {{{"type", "LookAtBehaviour"}, {"Target", {{"ref", 2}}}}}),
                          obj(2, "Ball", Json::array(), {{"position", {3, 4, 0}}}), obj(3, "Idle", {{{"type", "LookAtBehaviour"}}},
                                                                                          {{"rotation", {0, 30, 0}}})})}});
  start("S");
  frames(1);
  // Eye stands at the origin and Ball is 5 units away, so the unit direction is (3, 4, 0) / 5.
  expect_near(object("Eye")->forward(), Vec3{0.6f, 0.8f, 0});
  expect_near(object("Idle")->euler_angles(), Vec3{0, 30, 0}, 1e-3f);  // no target: nothing turns
}

TEST_F(BehaviourTest, LookAtCameraStaysUprightAndKeepsItsHeadingWithTheCameraStraightAbove) {
  scenes({{"S", scene_of({obj(1, "Cam", {{{"type", "Camera"}}}, {{"tag", "MainCamera"}, {"position", {5, 10, 5}}}),
                          obj(2, "Dino", {{{"type", "LookAtCameraBehaviour"}}}, {{"position", {0, 1, 0}}})})}});
  start("S");
  frames(1);
  engine::GameObject* dino = object("Dino");
  const float s = std::sqrt(0.5f);
  // From the dino to the camera is (5, 9, 5); dropping the height keeps it upright and leaves (5,
  // 0, 5), which at unit length is (s, 0, s).
  expect_near(dino->forward(), Vec3{s, 0, s});
  expect_near(dino->up(), Vec3{0, 1, 0});
  const engine::Quat facing = dino->rotation();
  object("Cam")->local_position = {0, 20, 0};  // straight above
  frames(3);
  expect_near(dino->forward(), facing * Vec3{0, 0, 1});
  // Without any camera nothing turns.
  engine->destroy(object("Cam"));
  frames(1);
  dino->set_rotation(engine::Quat::euler(0, 45, 0));
  frames(3);
  expect_near(dino->euler_angles(), Vec3{0, 45, 0}, 1e-3f);
}

TEST_F(BehaviourTest, RotateSpinsAboutTheObjectsOwnAxesByFrameTime) {
  scenes({{"S", scene_of({obj(1, "Tilted", Json::array(), {{"rotation", {0, 0, 90}},
                                                           {"children", {obj(2, "Sun", {{{"type", "RotateBehaviour"},
                                                                                         {"RotationAmount", {0, 90, 0}}}})}}})})}});
  start("S");
  frames(50);  // 1 s
  // 90 degrees about its own up axis, which the parent has laid along world -X.
  expect_near(object("Tilted/Sun")->local_euler_angles(), Vec3{0, 90, 0}, 0.05f);
  // The spin turns the forward axis to the local +X, and the parent's 90 degrees about Z carry
  // that to world +Y. A spin about the world's Y axis would end at +X instead.
  expect_near(object("Tilted/Sun")->forward(), Vec3{0, 1, 0}, 1e-3f);
}

}  // namespace
}  // namespace shell::testing
