// The recording GUI: what a panel draws in each pass, and scripted clicks.
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/gui/gui.h"
#include "engine_headless/headless.h"

using namespace engine;
using engine::headless::RecordingGui;

namespace {

using Kind = RecordingGui::Kind;
using Pass = Gui::Pass;

class SmallPanel : public Component {
 public:
  int clicks = 0;
  float scale = 0.25f;
  void on_gui() override {
    Gui* g = engine().system<Gui>();
    g->box({0, 0, 240, 720}, "Rap");
    g->color = Color::yellow();
    g->label({5, 20, 1280, 720}, "KEYS:");
    if (g->button({60, 250, 120, 20}, "Fullscreen")) ++clicks;
    scale = g->horizontal_slider({100, 490, 120, 20}, scale, 0.05f, 0.5f);
  }
};

struct RecordingFixture : testing::Test {
  Engine engine;
  RecordingGui* gui = nullptr;
  SmallPanel* panel = nullptr;
  void SetUp() override {
    gui = static_cast<RecordingGui*>(engine.add_system(std::make_unique<RecordingGui>()));
    Scene* s = engine.set_scene(std::make_unique<Scene>("t"));
    panel = s->create_object("Viewer")->add_component<SmallPanel>();
  }
};

TEST_F(RecordingFixture, ListsEveryCallOfBothPassesWithRectangleTextAndTint) {
  engine.frame(0.02f);
  ASSERT_EQ(gui->calls().size(), 8u);
  auto repaint = gui->calls_in(Pass::Repaint);
  ASSERT_EQ(repaint.size(), 4u);
  EXPECT_EQ(repaint[0].kind, Kind::Box);
  EXPECT_EQ(repaint[0].rect, (Rect{0, 0, 240, 720}));
  EXPECT_EQ(repaint[0].text, "Rap");
  EXPECT_EQ(repaint[0].tint, Color::white());  // drawn before the tint is set in this pass
  EXPECT_EQ(repaint[1].kind, Kind::Label);
  EXPECT_EQ(repaint[1].tint, Color::yellow());
  EXPECT_EQ(repaint[2].kind, Kind::Button);
  EXPECT_EQ(repaint[2].text, "Fullscreen");
  EXPECT_EQ(repaint[3].kind, Kind::Slider);
  EXPECT_FLOAT_EQ(repaint[3].value, 0.25f);
  EXPECT_FLOAT_EQ(repaint[3].hi, 0.5f);
  // The layout pass lists the same calls, and the next run replaces the record.
  EXPECT_EQ(gui->calls_in(Pass::Layout).size(), 4u);
  engine.frame(0.02f);
  EXPECT_EQ(gui->calls().size(), 8u);
  EXPECT_NE(gui->find(Kind::Label, "KEYS:"), nullptr);
  EXPECT_EQ(gui->find(Kind::Label, "missing"), nullptr);
}

TEST_F(RecordingFixture, ClickOnAButtonRectangleReportsTrueOnce) {
  gui->click({60, 250, 120, 20});
  EXPECT_TRUE(gui->click_pending());
  engine.frame(0.02f);
  EXPECT_EQ(panel->clicks, 1);
  EXPECT_TRUE(gui->find(Kind::Button, "Fullscreen")->result);
  EXPECT_FALSE(gui->find(Kind::Button, "Fullscreen", Pass::Layout)->result);
  engine.frame(0.02f);
  EXPECT_EQ(panel->clicks, 1);
  // A click beside every button is spent without effect.
  gui->click({600, 600, 10, 10});
  engine.frame(0.02f);
  EXPECT_FALSE(gui->click_pending());
  engine.frame(0.02f);
  EXPECT_EQ(panel->clicks, 1);
  // A click aimed at the layout pass reports there.
  gui->click({60, 250, 120, 20}, Pass::Layout);
  engine.frame(0.02f);
  EXPECT_EQ(panel->clicks, 2);
  EXPECT_TRUE(gui->find(Kind::Button, "Fullscreen", Pass::Layout)->result);
}

TEST_F(RecordingFixture, SliderDragReturnsTheValueClampedToItsRange) {
  gui->drag_slider({100, 490, 120, 20}, 0.4f);
  engine.frame(0.02f);
  EXPECT_FLOAT_EQ(panel->scale, 0.4f);
  gui->drag_slider({100, 490, 120, 20}, 3.0f);
  engine.frame(0.02f);
  EXPECT_FLOAT_EQ(panel->scale, 0.5f);
  engine.frame(0.02f);
  EXPECT_FLOAT_EQ(panel->scale, 0.5f);
}

// As a drawing GUI does for a person: a click is a press and a release over the same button,
// and a slider pressed on follows the pointer past its ends, clamped.
TEST_F(RecordingFixture, FollowingThePointerClicksOnReleaseAndDragsSlidersPastTheirEnds) {
  gui->follow_pointer = true;
  const float h = static_cast<float>(engine.platform().screen_height());
  auto pointer = [&](float x, float y_from_top, bool held) {
    engine.input().set_mouse_position({x, h - y_from_top});
    engine.input().set_mouse_button(0, held);
    engine.frame(0.02f);
  };
  pointer(120, 260, true);  // pressed over "Fullscreen" (centre 120, 260 from the top)
  EXPECT_EQ(panel->clicks, 0);
  pointer(120, 260, true);  // held
  EXPECT_EQ(panel->clicks, 0);
  pointer(120, 260, false);  // released over it: the click
  EXPECT_EQ(panel->clicks, 1);
  pointer(120, 260, false);
  EXPECT_EQ(panel->clicks, 1);
  pointer(120, 260, true);  // pressed, then released elsewhere: no click
  pointer(400, 400, false);
  EXPECT_EQ(panel->clicks, 1);
  pointer(400, 260, true);  // pressed elsewhere, released over it: no click
  pointer(120, 260, false);
  EXPECT_EQ(panel->clicks, 1);

  // The slider (100, 490, 120 x 20) pressed at three quarters of its width, then dragged past both ends.
  pointer(100 + 90, 500, true);
  EXPECT_NEAR(panel->scale, 0.05f + 0.75f * 0.45f, 1e-5);
  pointer(900, 700, true);
  EXPECT_FLOAT_EQ(panel->scale, 0.5f);
  pointer(-50, 300, true);
  EXPECT_FLOAT_EQ(panel->scale, 0.05f);
  pointer(150, 500, false);  // released: the value stays
  pointer(190, 500, false);
  EXPECT_FLOAT_EQ(panel->scale, 0.05f);
  // Held down elsewhere and moved onto the slider: it does not follow.
  pointer(400, 400, true);
  pointer(190, 500, true);
  EXPECT_FLOAT_EQ(panel->scale, 0.05f);
  EXPECT_EQ(panel->clicks, 1);
}

}  // namespace
