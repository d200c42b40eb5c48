// The viewer scene as `dinoar viewer` runs it: every species present and selectable, the
// known species read by the panel, and "Reset World" reloading the scene.
#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "engine/gui/gui.h"
#include "engine/physics/physics.h"
#include "engine/reflect.h"
#include "engine/render/render.h"
#include "engine_headless/headless.h"
#include "runtime.h"
#include "viewer/species_table.h"

namespace {

using engine::headless::RecordingGui;

// Each test gets a new engine with the viewer scene loaded and one frame run, so the panel has
// been drawn before the test looks for buttons. engine_ is the owner; gui_ and camera_ are
// borrowed pointers, and camera_ has to be looked up again after a scene reload.
class ViewerScene : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_ = app::make_engine(app::RuntimeOptions{});
    auto list = app::load_scene_list(*engine_, "scenes/viewer_list.json");
    ASSERT_TRUE(list) << list.error();
    // The 0 is an index into the scene list, so the list has to be loaded first.
    ASSERT_TRUE(engine_->load_scene(0));
    auto loaded = engine_->load_scene_now();
    ASSERT_TRUE(loaded) << loaded.error();
    gui_ = engine_->system<RecordingGui>();
    ASSERT_TRUE(gui_);
    engine_->input().set_mouse_position({2, 360});  // the panel opens
    engine_->frame(0.02f);
    camera_ = engine_->scene()->find("Main Camera")->get_component("camera_cs");
    ASSERT_TRUE(camera_);
  }

  // Reads a component field by its reflected name and returns it as JSON, so that numbers, strings
  // and arrays compare alike. The lookup result is used unchecked: name must be a field the
  // component registers.
  engine::Json field(const char* name) const { return camera_->type_info()->field(name)->get(*camera_); }

  // Clicks the button with this label at the place where the GUI recorded it, then runs two frames
  // so that the fields read next reflect the click. On a missing label ASSERT_TRUE leaves only
  // this helper; the calling test carries on.
  void click(const std::string& text) {
    const auto* shown = gui_->find(RecordingGui::Kind::Button, text);
    ASSERT_TRUE(shown) << "no button \"" << text << "\"";
    gui_->click(shown->rect);
    engine_->frame(0.02f);
    engine_->frame(0.02f);
  }

  std::unique_ptr<engine::Engine> engine_;
  RecordingGui* gui_ = nullptr;
  engine::Component* camera_ = nullptr;
};

TEST_F(ViewerScene, HoldsEverySpeciesTaggedDinoAndCyclesThroughThemAll) {
  const auto creatures = engine_->scene()->find_with_tag("Dino");
  ASSERT_EQ(creatures.size(), 26u);
  EXPECT_EQ(field("target").size(), 26u);
  EXPECT_EQ(field("fullname"), "Styracosaurus");

  std::set<std::string> models, titled;
  // The order of the tagged objects must match the camera's own order: at step i the panel has to
  // show the model name of creatures[i], or the click finds no button.
  for (size_t i = 0; i < creatures.size(); ++i) {
    const std::string model = creatures[i]->first_child() ? creatures[i]->first_child()->name : "";
    models.insert(model);
    const viewer::ViewerSpecies* row = viewer::find_viewer_species(model);
    // Species without a row in the table skip the panel checks; titled counts those that have one.
    if (row) {
      EXPECT_TRUE(creatures[i]->get_component(row->component)) << model;
      EXPECT_EQ(field("fullname"), std::string(row->fullname));
      EXPECT_FLOAT_EQ(field("distance").get<float>(), row->distance);
      titled.insert(model);
    }
    EXPECT_EQ(field("dino"), static_cast<int>(i));
    click(model);  // "Change Dino" shows the selected model's name
  }
  // Sets drop duplicates, so a size of 26 means that no two creatures share a model name.
  EXPECT_EQ(models.size(), 26u);
  EXPECT_EQ(titled.size(), 13u);
  // The 26th click moves the selection from 25 back to 0.
  EXPECT_EQ(field("dino"), 0);
}

// The pond's trigger is scene data and the pond's surface a generated model: they must agree.
TEST_F(ViewerScene, ThePondTriggerCoversTheWaterSurface) {
  engine::GameObject* water = engine_->scene()->find("Water");
  ASSERT_TRUE(water);
  auto* box = water->get_component<engine::BoxCollider>();
  ASSERT_TRUE(box && box->is_trigger);
  auto* surface = water->get_component_in_children<engine::MeshRenderer>();
  ASSERT_TRUE(surface);
  engine::Vec3 lo, hi;
  surface->world_bounds(lo, hi);
  // Only the centre goes through the transform. The half size is used as stored, so the comparison
  // presumes a Water object without scale or rotation.
  const engine::Vec3 c = water->transform_point(box->center), half = box->size * 0.5f;
  EXPECT_LE(c.x - half.x, lo.x);
  EXPECT_GE(c.x + half.x, hi.x);
  EXPECT_LE(c.z - half.z, lo.z);
  EXPECT_GE(c.z + half.z, hi.z);
  EXPECT_GE(c.y + half.y, hi.y);  // reaches the water level
  EXPECT_LT(c.y - half.y, hi.y - 0.5f);  // and below it, where bodies wade
}

TEST_F(ViewerScene, ResetWorldReloadsTheViewerScene) {
  // Leaves the starting camera mode first, so that the 0 at the end can only come from the reload.
  click("Cam Free");
  EXPECT_EQ(field("cammode"), 1);
  click("Reset World");
  EXPECT_EQ(engine_->active_scene_index(), 0);
  EXPECT_EQ(engine_->active_scene_name(), "Viewer");
  // The old pointer belongs to the scene that was replaced.
  camera_ = engine_->scene()->find("Main Camera")->get_component("camera_cs");
  ASSERT_TRUE(camera_);
  EXPECT_EQ(field("cammode"), 0);
}

}  // namespace
