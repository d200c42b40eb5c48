// The render and animation services keep their own lists of components and cache world
// matrices and bounds per frame: these follow moves, re-parenting, additions and destruction
// within the frame they happen in.
#include <gtest/gtest.h>

#include <functional>

#include "engine/anim/animation.h"
#include "engine/anim/animation_system.h"
#include "engine/anim/animator.h"
#include "engine/engine.h"
#include "engine/render/render.h"
#include "engine_headless/headless.h"

using namespace engine;
using engine::headless::HeadlessRenderSystem;

namespace {

std::shared_ptr<Mesh> box_mesh(float half) {
  auto m = std::make_shared<Mesh>();
  for (int i = 0; i < 8; ++i)
    m->positions.push_back({(i & 1) ? half : -half, (i & 2) ? half : -half, (i & 4) ? half : -half});
  m->indices = {0, 1, 2, 1, 3, 2};
  m->recompute_bounds();
  return m;
}

// Runs a script in update or late update.
class Script : public Component {
 public:
  std::function<void()> on_update, on_late_update;
  void update() override {
    if (on_update) on_update();
  }
  void late_update() override {
    if (on_late_update) on_late_update();
  }
};

struct ListsFixture : testing::Test {
  Engine engine;
  Scene* scene = nullptr;
  Camera* cam = nullptr;
  RenderSystem* rs = nullptr;
  Script* script = nullptr;
  void SetUp() override {
    engine.platform().set_screen_size(800, 600);
    engine.add_system(std::make_unique<AnimationSystem>());
    rs = static_cast<RenderSystem*>(engine.add_system(std::make_unique<HeadlessRenderSystem>()));
    scene = engine.set_scene(std::make_unique<Scene>("t"));
    GameObject* c = scene->create_object("Camera");
    c->tag = "MainCamera";
    c->local_position = {0, 0, -10};
    cam = c->add_component<Camera>();
    script = scene->create_object("Script")->add_component<Script>();
  }
  // A body whose skinned renderer hangs from a chain of bones below a hip.
  struct Body {
    GameObject* root;
    GameObject* hip;
    GameObject* tip;
    SkinnedMeshRenderer* renderer;
  };
  Body body(Vec3 at) {
    Body b;
    b.root = scene->create_object("Body");
    b.root->local_position = at;
    b.hip = scene->create_object("hip", b.root);
    GameObject* mid = scene->create_object("mid", b.hip);
    b.tip = scene->create_object("tip", mid);
    mid->local_position = {0, 1, 0};
    b.tip->local_position = {0, 1, 0};
    b.renderer = scene->create_object("mesh", b.root)->add_component<SkinnedMeshRenderer>();
    b.renderer->mesh = box_mesh(0.5f);
    b.renderer->bones = {b.hip, mid, b.tip};
    b.renderer->inverse_bind.assign(3, Mat4::identity());
    return b;
  }
};

}  // namespace

TEST_F(ListsFixture, BoundsAndCullingSeeAParentMovedInTheSameFrame) {
  Body b = body({0, 0, 0});
  engine.frame(0.02f);
  ASSERT_TRUE(b.renderer->is_visible());
  Vec3 mn, mx;
  b.renderer->world_bounds(mn, mx);
  EXPECT_NEAR(mx.y, 2.25f, 1e-5f);  // the tip bone, padded by a quarter of the box

  script->on_late_update = [&] { b.hip->local_position = {0, 3, 0}; };  // bones move, the bind box stays
  engine.frame(0.02f);
  b.renderer->world_bounds(mn, mx);
  EXPECT_NEAR(mx.y, 5.25f, 1e-5f);
  EXPECT_NEAR(b.tip->position().y, 5, 1e-5f);

  script->on_late_update = [&] { b.root->local_position = {0, 0, -30}; };  // behind the camera
  engine.frame(0.02f);
  EXPECT_FALSE(b.renderer->is_visible());
  script->on_late_update = [&] { b.root->local_position = {0, 0, 0}; };
  engine.frame(0.02f);
  EXPECT_TRUE(b.renderer->is_visible());
}

TEST_F(ListsFixture, LodChoiceAndCullingShareTheBoundsOfTheFrame) {
  Body b = body({0, 0, 40});
  auto* far_r = scene->create_object("far", b.root)->add_component<MeshRenderer>();
  far_r->mesh = box_mesh(0.5f);
  auto* lods = b.root->add_component<LODGroup>();
  lods->levels = {{0.2f, {b.renderer}}, {0.0f, {far_r}}};
  engine.frame(0.02f);
  EXPECT_EQ(lods->current_lod(), 1);
  EXPECT_TRUE(far_r->is_visible());
  EXPECT_FALSE(b.renderer->is_visible());
  script->on_late_update = [&] { b.root->local_position = {0, 0, 0}; };  // close up: the detailed level
  engine.frame(0.02f);
  EXPECT_EQ(lods->current_lod(), 0);
  EXPECT_TRUE(b.renderer->is_visible());
  EXPECT_FALSE(far_r->is_visible());
}

// Levels skinning the same bones share one box of bone origins per pass; any other list of
// bones (here one that begins like the shared one) gets its own, and the next pass looks again.
TEST_F(ListsFixture, SkinnedBoundsShareABoneBoxOnlyBetweenTheSameBonesAndPass) {
  Body b = body({0, 0, 0});
  b.hip->local_position = {0, 2, 0};
  auto* same = scene->create_object("same bones", b.root)->add_component<SkinnedMeshRenderer>();
  same->mesh = box_mesh(1.0f);  // a wider pad around the same bones
  same->bones = b.renderer->bones;
  auto* hip = scene->create_object("hip only", b.root)->add_component<SkinnedMeshRenderer>();
  hip->mesh = box_mesh(0.5f);
  hip->bones = {b.hip};
  auto top = [](const Renderer* r) {
    Vec3 mn, mx;
    r->world_bounds(mn, mx);
    return mx.y;
  };
  {
    Scene::TransformPass pass(*scene);
    EXPECT_NEAR(top(b.renderer), 4.25f, 1e-5f);  // the tip at 4, padded by a quarter of the box
    EXPECT_NEAR(top(hip), 2.25f, 1e-5f);         // the hip at 2
    EXPECT_NEAR(top(same), 4.5f, 1e-5f);
  }
  b.tip->local_position = {0, 3, 0};
  {
    Scene::TransformPass pass(*scene);
    EXPECT_NEAR(top(same), 6.5f, 1e-5f);
    EXPECT_NEAR(top(b.renderer), 6.25f, 1e-5f);
    EXPECT_NEAR(top(hip), 2.25f, 1e-5f);
  }
}

TEST_F(ListsFixture, AReparentedObjectDrawsWhereItsNewParentIs) {
  Body b = body({0, 0, 0});
  GameObject* away = scene->create_object("Away");
  away->local_position = {500, 0, 0};
  engine.frame(0.02f);
  ASSERT_TRUE(b.renderer->is_visible());
  script->on_update = [&] { b.root->set_parent(away); };
  engine.frame(0.02f);
  EXPECT_FALSE(b.renderer->is_visible());
  EXPECT_NEAR(b.tip->position().x, 500, 1e-4f);
  script->on_update = [&] { b.root->set_parent(nullptr); };
  engine.frame(0.02f);
  EXPECT_TRUE(b.renderer->is_visible());
}

TEST_F(ListsFixture, ComponentsAddedOrDestroyedMidFrameJoinOrLeaveTheLists) {
  Body first = body({0, 0, 0});
  Body second = body({1, 0, 0});
  auto* lods = second.root->add_component<LODGroup>();
  lods->levels = {{0.0f, {second.renderer}}};
  engine.frame(0.02f);
  EXPECT_EQ(rs->stats().draw_calls, 2);

  // Destroyed during the update: still drawn this frame (destruction completes at its end).
  script->on_update = [&] {
    engine.destroy(first.root);
    engine.destroy(second.renderer);
  };
  engine.frame(0.02f);
  EXPECT_EQ(rs->stats().draw_calls, 2);
  script->on_update = nullptr;
  engine.frame(0.02f);
  EXPECT_EQ(rs->stats().draw_calls, 0);
  EXPECT_TRUE(lods->levels[0].renderers.empty());

  Body third{};
  script->on_update = [&] { third = body({0, 1, 0}); };  // added mid-frame: drawn from this frame on
  engine.frame(0.02f);
  script->on_update = nullptr;
  EXPECT_TRUE(third.renderer->is_visible());
  EXPECT_EQ(rs->stats().draw_calls, 1);

  GameObject* second_camera = scene->create_object("Other");
  Camera* other = second_camera->add_component<Camera>();
  EXPECT_EQ(Camera::main(engine), cam);
  cam->game_object().tag = "Untagged";
  EXPECT_EQ(Camera::main(engine), cam);  // the first in scene order
  second_camera->tag = "MainCamera";
  EXPECT_EQ(Camera::main(engine), other);
  engine.destroy(second_camera);
  engine.frame(0.02f);
  EXPECT_EQ(Camera::main(engine), cam);
}

TEST_F(ListsFixture, AnimatorsDestroyedTogetherMidFrameLeaveNoTrace) {
  auto clip = std::make_shared<AnimationClip>();
  clip->name = "Sway";
  clip->bones.push_back({"hip", CurveProperty::Translation, Interpolation::Linear, {0, 1}, {{0, 0, 0, 0}, {0, 1, 0, 0}}});
  clip->fit_length();
  auto parsed = AnimatorController::from_json(
      nlohmann::json::parse(R"({"states": [{"name": "B|Sway", "clip": "Sway"}]})"), "test",
      [&](const std::string&) -> Result<std::shared_ptr<AnimationClip>> { return clip; });
  ASSERT_TRUE(parsed) << parsed.error();
  const auto controller = *parsed;
  std::vector<Body> bodies;
  for (int i = 0; i < 4; ++i) {
    bodies.push_back(body({static_cast<float>(i), 0, 0}));
    bodies.back().root->add_component<Animator>()->controller = controller;
  }
  engine.frame(0.25f);
  EXPECT_NEAR(bodies[3].hip->local_position.y, 0.25f, 1e-5f);
  // Two whole bodies and the bone of a third go in one frame; the fourth plays on.
  script->on_update = [&] {
    engine.destroy(bodies[0].root);
    engine.destroy(bodies[1].root);
    engine.destroy(bodies[2].hip);
  };
  engine.frame(0.1f);
  script->on_update = nullptr;
  engine.frame(0.1f);
  EXPECT_NEAR(bodies[3].hip->local_position.y, 0.45f, 1e-5f);
  EXPECT_EQ(rs->stats().draw_calls, 2);
}
