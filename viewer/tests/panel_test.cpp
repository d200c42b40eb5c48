// The control panel: what it draws, how it opens and closes, what its controls change, and
// how the working copy reaches the selected creature.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "viewer/tests/viewer_fixture.h"

namespace viewer::testing {
namespace {

using engine::Color;
using engine::Rect;

constexpr Color kWhite = Color::white();
constexpr Color kYellow{1, 235.0f / 255.0f, 4.0f / 255.0f, 1};
const std::string kRule(57, '-');

GuiCall text_label(float y, const std::string& text) { return {"label", {5, y, 1280, 720}, text, kYellow}; }
GuiCall button(float x, float y, const std::string& text) { return {"button", {x, y, 120, 20}, text, kYellow}; }

class ViewerPanel : public ViewerWorld {};

TEST_F(ViewerPanel, DrawsEveryControlAtItsRectangleWithItsText) {
  auto* galli = add_creature("galli_cs", "Galli");
  galli->infos = "5120 triangles";
  galli->EyesSkin = 3;
  galli->scale = 0.3f;
  start();
  open_panel();

  std::vector<GuiCall> expected = {
      {"box", {0, 0, 240, 720}, "Gallimimus", kWhite},
      text_label(20, "KEYS:"),
      text_label(30, kRule),
      text_label(40, "Middle Mouse = Camera/Zoom"),
      text_label(60, "Right Mouse = Spine move"),
      text_label(80, "Left Mouse = Attack/Rise"),
      text_label(100, "W,A,S,D = Moves"),
      text_label(120, "LeftShift = Run/Landing/Fly Down"),
      text_label(140, "Space = Steps/Jump/Takeoff/Fly Up"),
      text_label(160, "Ctrl = Steps/Attack pose"),
      text_label(180, "E = Growl"),
      text_label(200, "Num 1-9 = Idles/Eat/Drink/Sit/Sleep/Die"),
      text_label(220, "SCREEN:"),
      text_label(230, kRule),
      {"label", {5, 250, 55, 20}, "Fps 0", kYellow},
      button(60, 250, "Fullscreen"),
      button(60, 270, "Cam Free"),
      button(60, 290, "Wireframe : OFF"),
      button(60, 310, "Reset World"),
      text_label(360, "MODEL:"),
      text_label(370, kRule),
      text_label(390, "5120 triangles"),
      button(100, 390, "LOD_Auto"),
      text_label(430, "Dino AI"),
      button(100, 430, "False"),
      text_label(450, "Body skin"),
      button(100, 450, "Skin 0"),
      text_label(470, "Eyes skin"),
      button(100, 470, "Type 3"),
      text_label(490, "Model Scale"),
      {"slider", {100, 490, 120, 20}, std::to_string(0.3f), kYellow},
      text_label(510, "Change Dino"),
      button(100, 510, "Galli"),
  };
  EXPECT_EQ(repaint(), expected);
  const auto slider = gui_->calls_in(engine::Gui::Pass::Repaint).at(30);
  EXPECT_FLOAT_EQ(slider.lo, 0.05f);
  EXPECT_FLOAT_EQ(slider.hi, 0.5f);
  EXPECT_EQ(pass_calls(*gui_, engine::Gui::Pass::Layout), expected);
}

TEST_F(ViewerPanel, ShowsOnlyTheMessageBoxWhenThereIsNoCreature) {
  start();
  mouse_at(2);  // the mouse is not tested without creatures
  frame();
  std::vector<GuiCall> expected = {
      {"box", {440, 360, 400, 25}, "No dino found, please drag a dino prefab in your scene", kYellow}};
  EXPECT_EQ(repaint(), expected);
  EXPECT_FALSE(bfield(*camera_, "gui"));

  engine_.platform().set_screen_size(1001, 601);  // odd sizes: integer halves
  frame();
  EXPECT_EQ(repaint().at(0).rect, (Rect{300, 300, 400, 25}));
}

TEST_F(ViewerPanel, OpensAtTheLeftEdgeAndClosesRightOfTheColumn) {
  add_creature("galli_cs", "Galli");
  start();
  struct Step {
    float mouse_x;
    bool open;
  };
  const Step steps[] = {{600, false}, {5, false}, {3, true}, {200, true}, {240, true},
                        {241, false}, {200, false}, {4.9f, true}, {5, true}};
  for (const auto& s : steps) {
    mouse_at(s.mouse_x);
    frame();
    EXPECT_EQ(bfield(*camera_, "gui"), s.open) << "mouse at x " << s.mouse_x;
    EXPECT_EQ(repaint().size(), s.open ? 33u : 0u) << "mouse at x " << s.mouse_x;
  }
}

// Clicking a button changes the value at once; its own text changes from the next pass.
TEST_F(ViewerPanel, ButtonsCycleTheirValuesAndShowTheNewTextInTheNextPass) {
  auto* galli = add_creature("galli_cs", "Galli");
  galli->EyesSkin = 14;
  galli->BodySkin = 1;
  start();
  open_panel();

  struct Case {
    Rect rect;
    std::vector<std::string> texts;  // shown before each click, the last after the final one
  };
  const Case cases[] = {
      {{60, 270, 120, 20}, {"Cam Free", "Cam Chase", "Cam Lock", "Cam Free"}},
      {{60, 290, 120, 20}, {"Wireframe : OFF", "Wireframe : ON", "Wireframe : OFF"}},
      {{100, 390, 120, 20}, {"LOD_Auto", "LOD_0", "LOD_1", "LOD_2", "LOD_Auto"}},
      {{100, 430, 120, 20}, {"False", "True", "False"}},
      {{100, 450, 120, 20}, {"Skin 1", "Skin 2", "Skin 0", "Skin 1"}},
      {{100, 470, 120, 20}, {"Type 14", "Type 15", "Type 0", "Type 1"}},
  };
  for (const auto& c : cases) {
    for (size_t i = 0; i + 1 < c.texts.size(); ++i) {
      ASSERT_EQ(button_text(*gui_, c.rect), c.texts[i]);
      click(c.texts[i]);
      EXPECT_EQ(button_text(*gui_, c.rect), c.texts[i]);  // the clicking pass drew the old text
      frame();
      EXPECT_EQ(button_text(*gui_, c.rect, engine::Gui::Pass::Layout), c.texts[i + 1]);
    }
  }
  EXPECT_EQ(ifield(*camera_, "cammode"), 0);
  EXPECT_EQ(ifield(*camera_, "lod"), -1);
  EXPECT_EQ(ifield(*camera_, "eyes"), 1);
}

TEST_F(ViewerPanel, FullscreenTogglesTheScreenModeAndResetWorldLoadsTheFirstScene) {
  add_creature("galli_cs", "Galli");
  start();
  open_panel();
  click("Fullscreen");
  EXPECT_TRUE(engine_.platform().full_screen());
  click("Fullscreen");
  EXPECT_FALSE(engine_.platform().full_screen());

  auto dir = std::filesystem::temp_directory_path() / ("viewer_reset_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "scenes");
  std::ofstream(dir / "scenes/first.json") << R"({"name": "First", "objects": [{"name": "Ground"}]})";
  engine_.assets().add_root(dir);
  engine_.scene_list().entries = {{"First", "scenes/first.json"}, {"Viewer", "scenes/viewer.json"}};

  click("Reset World");
  EXPECT_TRUE(engine_.scene_load_pending());
  frame();
  EXPECT_EQ(engine_.active_scene_index(), 0);
  EXPECT_EQ(engine_.active_scene_name(), "First");
  std::filesystem::remove_all(dir);
}

// The first pass reads the creature whether the panel is open or not; afterwards only an
// open panel writes the working copy back, one pass after a control changed it.
TEST_F(ViewerPanel, EditsReachTheCreatureOnlyWhileThePanelIsOpen) {
  auto* galli = add_creature("galli_cs", "Galli");
  galli->BodySkin = 1;
  galli->scale = 0.3f;
  galli->infos = "900 triangles";
  start();
  frame();
  EXPECT_TRUE(bfield(*camera_, "load"));
  EXPECT_EQ(ifield(*camera_, "body"), 1);
  EXPECT_FLOAT_EQ(ffield(*camera_, "scale"), 0.3f);
  EXPECT_EQ(sfield(*camera_, "fullname"), "Gallimimus");
  EXPECT_EQ(sfield(*camera_, "infos"), "900 triangles");

  // Closed: changes made on the creature stay.
  galli->BodySkin = 2;
  galli->infos = "800 triangles";
  frame();
  EXPECT_EQ(galli->BodySkin, 2);
  EXPECT_EQ(sfield(*camera_, "infos"), "900 triangles");

  // Opening writes the whole working copy in the very pass that opens it, and copies infos.
  mouse_at(2);
  engine_.call_on_gui();  // one GUI pass on its own
  EXPECT_EQ(galli->BodySkin, 1);
  EXPECT_EQ(sfield(*camera_, "infos"), "800 triangles");
  frame();

  click("Skin 1");
  EXPECT_EQ(galli->BodySkin, 1);  // the click came after this pass's write
  frame();
  EXPECT_EQ(galli->BodySkin, 2);

  drag_scale_slider(0.45f);
  frame();  // the slider moves
  frame();  // the sync writes the scale
  EXPECT_FLOAT_EQ(galli->scale, 0.45f);
  frame();  // the creature applies it
  EXPECT_FLOAT_EQ(galli->game_object().local_scale.x, 0.45f);

  drag_scale_slider(0.9f);  // beyond the slider's range
  frame();
  frame();
  EXPECT_FLOAT_EQ(galli->scale, 0.5f);

  click("False");
  frame();
  EXPECT_TRUE(galli->AI);

  // Closing stops the writing; the creature keeps the last values written.
  mouse_at(300);
  frame();
  galli->AI = false;
  galli->LodLevel = 2;
  frames(3);
  EXPECT_FALSE(galli->AI);
  EXPECT_EQ(galli->LodLevel, 2);
  EXPECT_EQ(galli->BodySkin, 2);
}

TEST_F(ViewerPanel, ChangeDinoSelectsTheNextCreatureAndRereadsIt) {
  auto* galli = add_creature("galli_cs", "Galli");
  auto* pachy = add_creature("pachy_cs", "Pachy");
  auto* dimo = add_creature("dimo_cs", "Dimo");
  pachy->EyesSkin = 7;
  dimo->LodLevel = 1;
  start();
  open_panel();

  struct Step {
    std::string button;  // the model name shown before the click
    int dino;
    std::string fullname;
    float yadd, distance;
  };
  const Step steps[] = {{"Galli", 1, "Pachycephalosaurus", 10, 15},
                        {"Pachy", 2, "Dimorphodon", 2, 5},
                        {"Dimo", 0, "Gallimimus", 7, 10}};
  for (const auto& s : steps) {
    click(s.button);
    EXPECT_EQ(ifield(*camera_, "dino"), s.dino);
    EXPECT_FALSE(bfield(*camera_, "load"));
    frame();
    EXPECT_TRUE(bfield(*camera_, "load"));
    EXPECT_EQ(sfield(*camera_, "fullname"), s.fullname);
    EXPECT_FLOAT_EQ(ffield(*camera_, "yadd"), s.yadd);
    EXPECT_FLOAT_EQ(ffield(*camera_, "distance"), s.distance);
  }
  EXPECT_EQ(pachy->EyesSkin, 7);
  EXPECT_EQ(dimo->LodLevel, 1);
  EXPECT_EQ(object_names(field(*camera_, "pachy")), (Names{"Pachy creature"}));
  EXPECT_EQ(object_names(field(*camera_, "dimo")), (Names{"Dimo creature"}));
  EXPECT_EQ(object_names(field(*camera_, "galli")), (Names{"Galli creature"}));
  (void)galli;
}

TEST_F(ViewerPanel, ChangeDinoWithASingleCreatureRereadsIt) {
  auto* galli = add_creature("galli_cs", "Galli");
  start();
  open_panel();
  click("Galli");
  EXPECT_EQ(ifield(*camera_, "dino"), 0);
  EXPECT_FALSE(bfield(*camera_, "load"));
  galli->EyesSkin = 9;  // read back by the next pass instead of being overwritten
  frame();
  EXPECT_EQ(ifield(*camera_, "eyes"), 9);
  frame();
  EXPECT_EQ(galli->EyesSkin, 9);
}

// A species without a row is selected and followed, but none of its settings are read or
// written; the panel keeps the last species' title and the camera its height and distance.
TEST_F(ViewerPanel, ASpeciesWithoutARowIsNeverReadOrWritten) {
  add_creature("galli_cs", "Galli");
  auto* rex = add_creature("rex_cs", "Rex", {5, 0, 5});
  rex->AI = true;
  rex->BodySkin = 2;
  rex->EyesSkin = 5;
  rex->LodLevel = 1;
  rex->scale = 0.4f;
  rex->infos = "77 triangles";
  start();
  open_panel();
  click("Galli");
  frames(2);
  click("Skin 0");
  click("False");
  drag_scale_slider(0.1f);
  frames(3);

  EXPECT_TRUE(rex->AI);
  EXPECT_EQ(rex->BodySkin, 2);
  EXPECT_EQ(rex->EyesSkin, 5);
  EXPECT_EQ(rex->LodLevel, 1);
  EXPECT_FLOAT_EQ(rex->scale, 0.4f);
  EXPECT_FALSE(bfield(*camera_, "load"));
  EXPECT_EQ(sfield(*camera_, "fullname"), "Gallimimus");
  EXPECT_EQ(repaint().at(0).text, "Gallimimus");
  EXPECT_EQ(button_text(*gui_, {100, 510, 120, 20}), "Rex");
  EXPECT_EQ(sfield(*camera_, "infos"), "");

  // Followed with the Gallimimus offset (free mode, no rotation): 7 up, 10 back, times 0.4.
  expect_near(camera_object_->position(), engine::Vec3(5, 7 * 0.4f, 5 - 10 * 0.4f));
}

TEST_F(ViewerPanel, AFirstSelectedSpeciesWithoutARowLeavesTheTitleEmpty) {
  add_creature("rex_cs", "Rex", {1, 2, 3});
  start();
  open_panel();
  EXPECT_EQ(repaint().at(0), (GuiCall{"box", {0, 0, 240, 720}, "", kWhite}));
  frame();
  expect_near(camera_object_->position(), engine::Vec3(1, 2, 3));  // yadd and distance still 0
}

}  // namespace
}  // namespace viewer::testing
