// Coloring3D headless: corner rows, the live update, freeze and thaw, clean-up, bad scene data.
#include <gtest/gtest.h>

#include <cctype>
#include <vector>

#include "fixture.h"

using namespace coloring;
using namespace coloring::testing;
using engine::Mat4;
using engine::Quat;
using engine::Vec3;

namespace {

void expect_row(const Mat4& m, int row, Vec3 p) {
  EXPECT_NEAR(m.at(row, 0), p.x, 1e-5f) << "row " << row;
  EXPECT_NEAR(m.at(row, 1), p.y, 1e-5f) << "row " << row;
  EXPECT_NEAR(m.at(row, 2), p.z, 1e-5f) << "row " << row;
  EXPECT_EQ(m.at(row, 3), 1.0f) << "row " << row;
}

struct CornerCase {
  const char* what;
  float aspect;
  Mat4 transform;
  std::array<Vec3, 4> rows;
};

TEST(CornerRows, RowsAreTheWorldCornersInTheOrderTopLeftBottomLeftTopRightBottomRight) {
  const float h = 2.0f / 3.0f;  // aspect 0.75
  const Mat4 turned = Mat4::trs({1, 2, 3}, Quat::euler(0, 90, 0), Vec3::one());
  const CornerCase cases[] = {
      {"square target", 1, Mat4::identity(), {Vec3{-0.5f, 0.5f, 0}, {-0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 0}}},
      {"portrait target", 0.75f, Mat4::identity(), {Vec3{-0.5f, h, 0}, {-0.5f, -h, 0}, {0.5f, h, 0}, {0.5f, -h, 0}}},
      {"scaled by 2", 0.75f, Mat4::scaling({2, 2, 2}), {Vec3{-1, 2 * h, 0}, {-1, -2 * h, 0}, {1, 2 * h, 0}, {1, -2 * h, 0}}},
      // Turned 90 degrees about Y: local +X points along world -Z.
      {"moved and turned", 1, turned, {Vec3{1, 2.5f, 3.5f}, {1, 1.5f, 3.5f}, {1, 2.5f, 2.5f}, {1, 1.5f, 2.5f}}},
  };
  for (const CornerCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Mat4 m = corner_rows(c.transform, c.aspect);
    for (int i = 0; i < 4; ++i) expect_row(m, i, c.rows[i]);
  }
}

TEST_F(ColoringFixture, NothingReachesTheMaterialBeforeThePageIsFirstFound) {
  load_target();
  camera_renderer->replace_texture(camera_image(8, 6, 100));
  Coloring3D* c = add_coloring();
  ASSERT_TRUE(c->wired());
  button->click();  // ignored while the page was never found
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_FALSE(c->freezed.has_value());
  EXPECT_EQ(label->text, "(scene label)");
  EXPECT_TRUE(material().matrices.empty());
  EXPECT_EQ(material().textures.count("_MainTex"), 0u);
  EXPECT_FALSE(c->freezedTexture);
}

TEST_F(ColoringFixture, LiveUpdateWritesCornersCameraMatricesAndTheCameraImageEveryFrame) {
  engine.prefs().set_string("Language", "Spanish");  // the labels stay English
  load_target(1200, 1600);
  Coloring3D* c = add_coloring();
  target->set_tracked(true);
  EXPECT_EQ(c->freezed, std::optional<bool>(false));
  EXPECT_EQ(label->text, "Freeze");
  EXPECT_TRUE(button->interactable);

  frame();  // no camera image delivered yet: "_MainTex" is none
  ASSERT_EQ(material().textures.count("_MainTex"), 1u);
  EXPECT_EQ(material().textures["_MainTex"], nullptr);

  auto image = camera_image(32, 24, 50);
  camera_renderer->replace_texture(image);
  EXPECT_EQ(c->renderTexture, image);
  for (Vec3 where : {Vec3{0, 0, 0}, Vec3{0.3f, -0.2f, 1.5f}}) {
    page->local_position = where;
    page->local_rotation = Quat::euler(-60, 10, 5);
    camera_object->local_position = where + Vec3{0.1f, 0.4f, -2};
    frame();
    const Mat4 expected = corner_rows(page->local_to_world(), 0.75f);
    EXPECT_EQ(material().matrices["_UvPints"], expected);
    EXPECT_EQ(material().matrices["_RenderingViewMatrix"], camera->world_to_camera());
    EXPECT_EQ(material().matrices["_RenderingProjectMatrix"], camera->gpu_projection(engine, false));
    EXPECT_EQ(material().textures["_MainTex"], image);
  }
  // A replaced camera image is picked up by the next frame.
  auto bigger = camera_image(64, 48, 50);
  camera_renderer->replace_texture(bigger);
  frame();
  EXPECT_EQ(material().textures["_MainTex"], bigger);
}

TEST_F(ColoringFixture, TextureThatAlreadyExistsIsHandedOverAtSetUp) {
  auto image = camera_image(16, 12, 80);
  camera_renderer->replace_texture(image);
  Coloring3D* c = add_coloring();
  EXPECT_EQ(c->renderTexture, image);
}

TEST_F(ColoringFixture, NoLoadedTargetKeepsTheLiveUpdateIdle) {
  Coloring3D* c = add_coloring();
  target->set_tracked(true);
  frame();
  EXPECT_EQ(c->freezed, std::optional<bool>(false));
  EXPECT_TRUE(material().matrices.empty());
  load_target();
  frame();
  EXPECT_TRUE(has_matrix("_UvPints"));
}

TEST_F(ColoringFixture, FreezeKeepsTheLastLiveValuesAndACopyOfTheImageThawFollowsAgain) {
  load_target();
  auto image = camera_image(20, 10, 120);
  camera_renderer->replace_texture(image);
  Coloring3D* c = add_coloring();
  target->set_tracked(true);
  frame();
  const Mat4 corners = material().matrices["_UvPints"];
  const Mat4 view = material().matrices["_RenderingViewMatrix"];

  button->click();
  EXPECT_EQ(c->freezed, std::optional<bool>(true));
  EXPECT_EQ(label->text, "Thaw");
  ASSERT_TRUE(c->freezedTexture);
  EXPECT_NE(c->freezedTexture, image);
  EXPECT_EQ(c->freezedTexture->width, 20);
  EXPECT_EQ(c->freezedTexture->height, 10);
  EXPECT_FALSE(c->freezedTexture->has_depth);
  EXPECT_EQ(c->freezedTexture->rgba, image->rgba);  // copied by the render service
  EXPECT_EQ(material().textures["_MainTex"], c->freezedTexture);

  // The page, the camera and the image change: nothing of it reaches the material.
  page->local_position = {0.5f, 0.1f, 0.3f};
  camera_object->local_position = {1, 1, -3};
  std::fill(image->rgba.begin(), image->rgba.end(), 10);
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_EQ(material().matrices["_UvPints"], corners);
  EXPECT_EQ(material().matrices["_RenderingViewMatrix"], view);
  EXPECT_EQ(material().textures["_MainTex"], c->freezedTexture);
  EXPECT_EQ(c->freezedTexture->rgba[0], 120);

  std::weak_ptr<engine::RenderTexture> copy = c->freezedTexture;
  button->click();
  EXPECT_EQ(c->freezed, std::optional<bool>(false));
  EXPECT_EQ(label->text, "Freeze");
  EXPECT_FALSE(c->freezedTexture);
  frame();
  EXPECT_TRUE(copy.expired());
  EXPECT_EQ(material().textures["_MainTex"], image);
  EXPECT_EQ(material().matrices["_UvPints"], corner_rows(page->local_to_world(), target->loaded_target()->aspect_ratio()));
  EXPECT_EQ(material().matrices["_RenderingViewMatrix"], camera->world_to_camera());
}

TEST_F(ColoringFixture, LosingThePageMovesOnlyTheButton) {
  load_target();
  camera_renderer->replace_texture(camera_image(8, 8, 1));
  Coloring3D* c = add_coloring();
  target->set_tracked(true);
  button->click();
  target->set_tracked(false);
  EXPECT_FALSE(button->interactable);
  EXPECT_EQ(c->freezed, std::optional<bool>(true));
  button->click();  // not interactable: no click reaches the component
  EXPECT_EQ(c->freezed, std::optional<bool>(true));
  EXPECT_TRUE(c->freezedTexture);
  target->set_tracked(true);
  EXPECT_EQ(c->freezed, std::optional<bool>(true));
  EXPECT_EQ(label->text, "Thaw");
  EXPECT_TRUE(button->interactable);
}

TEST_F(ColoringFixture, LostWhileWaitingChangesOnlyTheButton) {
  load_target();
  Coloring3D* c = add_coloring();
  button->interactable = true;
  c->OnTargetLost();
  EXPECT_FALSE(button->interactable);
  EXPECT_FALSE(c->freezed.has_value());
  EXPECT_EQ(label->text, "(scene label)");
}

TEST_F(ColoringFixture, RepeatedClicksNeverHoldMoreThanOneCopy) {
  load_target();
  camera_renderer->replace_texture(camera_image(8, 8, 9));
  Coloring3D* c = add_coloring();
  target->set_tracked(true);
  std::vector<std::weak_ptr<engine::RenderTexture>> copies;
  auto alive = [&] {
    int n = 0;
    for (auto& w : copies)
      if (auto t = w.lock(); t && !t->released) ++n;
    return n;
  };
  for (int click = 1; click <= 5; ++click) {
    button->click();
    frame();
    if (c->freezedTexture) copies.push_back(c->freezedTexture);
    EXPECT_EQ(alive(), click % 2) << "after click " << click;
  }
  EXPECT_EQ(copies.size(), 3u);  // clicks 1, 3 and 5 each made a fresh copy
  EXPECT_NE(copies[0].lock(), copies[2].lock());
}

TEST_F(ColoringFixture, FreezingWithoutACameraImageMakesNoCopy) {
  load_target();
  Coloring3D* c = add_coloring();
  target->set_tracked(true);
  frame();
  button->click();
  EXPECT_EQ(c->freezed, std::optional<bool>(true));
  EXPECT_FALSE(c->freezedTexture);
  ASSERT_EQ(material().textures.count("_MainTex"), 1u);
  EXPECT_EQ(material().textures["_MainTex"], nullptr);
}

TEST_F(ColoringFixture, DestroyingTheComponentReleasesTheCopyAndWithdrawsEverySubscription) {
  load_target();
  camera_renderer->replace_texture(camera_image(8, 8, 9));
  Coloring3D* c = add_coloring();
  target->set_tracked(true);
  button->click();
  std::weak_ptr<engine::RenderTexture> copy = c->freezedTexture;
  ASSERT_FALSE(copy.expired());
  EXPECT_EQ(target->target_found.size(), 1u);
  engine.destroy(c);
  frame();
  auto held = copy.lock();
  EXPECT_TRUE(!held || held->released);
  EXPECT_EQ(target->target_found.size(), 0u);
  EXPECT_EQ(target->target_lost.size(), 0u);
  // Events, clicks and new images after the component is gone reach nothing.
  target->set_tracked(false);
  target->set_tracked(true);
  button->click();
  camera_renderer->replace_texture(camera_image(4, 4, 1));
  frame();
}

TEST_F(ColoringFixture, TheWholeSceneGoingAwayWhileFrozenReleasesTheCopy) {
  load_target();
  camera_renderer->replace_texture(camera_image(8, 8, 9));
  Coloring3D* c = add_coloring();
  target->set_tracked(true);
  button->click();
  std::weak_ptr<engine::RenderTexture> copy = c->freezedTexture;
  engine.set_scene(std::make_unique<engine::Scene>("Next"));
  EXPECT_TRUE(copy.expired());
}

// ---- scene data the component needs ----

struct BadScene {
  const char* what;
  void (*spoil)(ColoringFixture&);
  const char* object;   // the object the log line names
  const char* message;  // part of the line
};

const BadScene kBadScenes[] = {
    {"no mesh renderer", [](ColoringFixture& f) { f.model = f.scene->create_object("Bare", f.page); }, "Page/Bare",
     "no mesh renderer"},
    {"no image-target ancestor", [](ColoringFixture& f) { f.model->set_parent(nullptr); }, "Model",
     "no image-target controller"},
    {"button without a Text child", [](ColoringFixture& f) { f.label->game_object().name = "Label"; }, "Page/Model",
     "no child \"Text\""},
    {"no button", [](ColoringFixture& f) { f.button = nullptr; }, "Page/Model", "no ButtonChange"},
};

struct MissingSceneData : ColoringFixture, ::testing::WithParamInterface<BadScene> {};

TEST_P(MissingSceneData, LeavesTheComponentIdleWithOneLogLineNamingTheObject) {
  const BadScene& bad = GetParam();
  load_target();
  camera_renderer->replace_texture(camera_image(8, 8, 9));
  bad.spoil(*this);
  const size_t lines = engine.log().recent().size();
  Coloring3D* c = add_coloring();
  EXPECT_FALSE(c->wired());
  ASSERT_EQ(engine.log().recent().size(), lines + 1);
  const std::string& line = engine.log().recent().back();
  EXPECT_EQ(line.rfind(bad.object, 0), 0u) << line;
  EXPECT_NE(line.find(bad.message), std::string::npos) << line;
  target->set_tracked(true);
  if (button) button->click();
  frame();
  frame();
  EXPECT_FALSE(c->freezed.has_value());
  EXPECT_FALSE(c->freezedTexture);
  EXPECT_EQ(label->text, "(scene label)");
  EXPECT_EQ(target->target_found.size(), 0u);
  if (auto* r = c->game_object().get_component<engine::MeshRenderer>()) {
    EXPECT_TRUE(r->materials[0]->matrices.empty());
  }
  EXPECT_EQ(engine.log().recent().size(), lines + 1);  // once, at set-up
  engine.destroy(c);
  frame();
}

INSTANTIATE_TEST_SUITE_P(Coloring3D, MissingSceneData, ::testing::ValuesIn(kBadScenes),
                         [](const ::testing::TestParamInfo<BadScene>& i) {
                           std::string n;
                           for (const char* p = i.param.what; *p; ++p)
                             if (std::isalnum(static_cast<unsigned char>(*p))) n += *p;
                           return n;
                         });

}  // namespace
