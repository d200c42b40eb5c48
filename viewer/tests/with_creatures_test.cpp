// The viewer against the real creature components: their registered settings are the ones
// the viewer reads and writes, and a creature applies the scale the panel sets.
#include <gtest/gtest.h>

#include "creatures/creature.h"
#include "engine/engine.h"
#include "engine/gui/gui.h"
#include "engine/reflect.h"
#include "engine/render/render.h"
#include "engine_headless/headless.h"
#include "viewer/camera.h"

namespace {

using creatures::Creature;
using engine::Gui;
using engine::headless::RecordingGui;

// Runs the viewer's camera component in a headless engine against the registered creature
// components. A test adds its creatures first and then calls start(), which moves the scene into
// the engine; scene_ is null from then on, so add_creature() can no longer be used. After that,
// input goes in through gui_ and the mouse position, and results are read from the creature
// pointers or, by field name, from the camera.
class ViewerWithCreatures : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(creatures::register_creature_types());
    engine::register_render_types(engine::TypeRegistry::global());
    viewer::register_viewer_types();
  }

  void SetUp() override {
    gui_ = static_cast<RecordingGui*>(engine_.add_system(std::make_unique<RecordingGui>()));
    engine_.add_system(std::make_unique<engine::headless::HeadlessRenderSystem>());
    engine_.input().set_mouse_position({600, 300});
    scene_ = std::make_unique<engine::Scene>("Viewer");
    camera_object_ = scene_->create_object("Main Camera");
    camera_object_->add_component<engine::Camera>();
  }

  // The tag goes on the parent and the bare prefix on its first child. The cast is unchecked, so
  // `cls` must name a registered type derived from Creature.
  Creature* add_creature(const std::string& cls, const std::string& prefix) {
    engine::GameObject* obj = scene_->create_object(prefix + " creature");
    obj->tag = "Dino";
    scene_->create_object(prefix, obj);
    return static_cast<Creature*>(obj->add_component(engine::TypeRegistry::global().create(cls)));
  }

  void start() {
    camera_ = camera_object_->add_component(engine::TypeRegistry::global().create("camera_cs"));
    engine_.set_scene(std::move(scene_));
    engine_.frame(0.02f);
  }

  // `text` must be the label on show in the last frame, since the button's rectangle is looked up
  // by it. A failed ASSERT leaves only this helper; the test itself carries on.
  void click(const std::string& text) {
    const auto* shown = gui_->find(RecordingGui::Kind::Button, text);
    ASSERT_TRUE(shown) << text;
    gui_->click(shown->rect);
    engine_.frame(0.02f);
    engine_.frame(0.02f);  // the next pass writes the working copy
  }

  engine::Json camera_field(const char* name) const { return camera_->type_info()->field(name)->get(*camera_); }

  engine::Engine engine_;
  RecordingGui* gui_ = nullptr;
  std::unique_ptr<engine::Scene> scene_;
  engine::GameObject* camera_object_ = nullptr;
  engine::Component* camera_ = nullptr;
};

TEST_F(ViewerWithCreatures, ReadsAndWritesTheSixSettingsOfARealCreature) {
  Creature* troo = add_creature("troo_cs", "Troo");
  troo->EyesSkin = creatures::eyesselect::Type15;
  troo->infos = "321 triangles";
  start();
  EXPECT_EQ(camera_field("fullname"), "Troodon");
  EXPECT_EQ(camera_field("eyes"), 15);
  EXPECT_EQ(camera_field("lod"), -1);
  EXPECT_FLOAT_EQ(camera_field("scale").get<float>(), 0.25f);

  engine_.input().set_mouse_position({2, 300});
  engine_.frame(0.02f);
  // Each click names the current label and moves that setting one step: LOD -1 to Lod_0, skin 0 to
  // SkinB, eyes 15 wrapping round to Type0, AI false to true.
  click("LOD_Auto");
  click("Skin 0");
  click("Type 15");
  click("False");
  // Unlike the buttons, the slider is addressed by a fixed rectangle, which has to match where the
  // panel draws it.
  gui_->drag_slider({100, 490, 120, 20}, 0.4f);
  engine_.frame(0.02f);  // the slider moves
  engine_.frame(0.02f);  // the sync writes the scale
  engine_.frame(0.02f);  // the creature applies it after animation
  engine_.frame(0.02f);  // the camera uses it

  EXPECT_EQ(troo->LodLevel, creatures::lodselect::Lod_0);
  EXPECT_EQ(troo->BodySkin, creatures::skinselect::SkinB);
  EXPECT_EQ(troo->EyesSkin, creatures::eyesselect::Type0);
  EXPECT_TRUE(troo->AI);
  EXPECT_FLOAT_EQ(troo->scale, 0.4f);
  EXPECT_FLOAT_EQ(troo->game_object().local_scale.x, 0.4f);
  // Free mode without rotation: 7 up and 10 back, in units of the creature's own scale.
  engine::Vec3 offset = camera_object_->position() - troo->game_object().position();
  // At 0.4 the offsets are 2.8 and -4; the initial 0.25 would give 1.75 and -2.5, so a stale scale
  // fails here.
  EXPECT_NEAR(offset.y, 7 * 0.4f, 1e-4f);
  EXPECT_NEAR(offset.z, -10 * 0.4f, 1e-4f);
}

TEST_F(ViewerWithCreatures, LeavesASpeciesWithoutARowUntouched) {
  add_creature("galli_cs", "Galli");
  Creature* rex = add_creature("rex_cs", "Rex");
  // Differs from both the 0.25 default and the 0.1 dragged below, so a write of either value would
  // show.
  rex->scale = 0.3f;
  start();
  engine_.input().set_mouse_position({2, 300});
  engine_.frame(0.02f);
  click("Galli");
  click("Skin 0");
  gui_->drag_slider({100, 490, 120, 20}, 0.1f);
  engine_.frame(0.02f);
  engine_.frame(0.02f);
  EXPECT_EQ(rex->BodySkin, creatures::skinselect::SkinA);
  EXPECT_FLOAT_EQ(rex->scale, 0.3f);
  EXPECT_EQ(camera_field("fullname"), "Gallimimus");
}

}  // namespace
