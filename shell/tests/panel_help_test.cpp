// The help panel: drag thresholds with truncation, clamping at the ends, one page per glide
// while held, the glide's ease and its exact end, and the page dots' colours.
#include "shell/panel_help.h"
#include "shell_fixture.h"

namespace shell::testing {
namespace {

using engine::Vec2;

struct PanelHelpTest : ShellTest {
  static constexpr int kPages = 3;
  PanelHelp* panel = nullptr;
  engine::RectTransform* strip = nullptr;

  void load(int start_page = 0, int movement = 1000) {
    Json dots = Json::array(), refs = Json::array();
    for (int i = 0; i < kPages; ++i) {
      dots.push_back(obj(10 + i, "Dot" + std::to_string(i), {{{"type", "RectTransform"}}, {{"type", "Image"}}}));
      refs.push_back({{"ref", 10 + i}});
    }
    scenes({{"Help", scene_of({obj(1, "Canvas", {{{"type", "Canvas"}}},
                                   {{"children",
                                     {obj(2, "Strip", {{{"type", "RectTransform"},
                                                        {"anchored_position", {-movement * start_page, 0}}}}),
                                      obj(3, "Dots", {{{"type", "RectTransform"}}}, {{"children", dots}}),
                                      obj(4, "Help", {{{"type", "PanelHelp"}, {"_imageIndicator", refs},
                                                       {"_contePanelHelp", {{"ref", 2}}},
                                                       {"_colorCurrentIndicator", {1, 0.5, 0, 1}},
                                                       {"_animationMovement", movement},
                                                       {"_currentIndicator", start_page}}})}}})})}});
    start("Help");
    panel = component<PanelHelp>("Canvas/Help");
    strip = component<engine::RectTransform>("Canvas/Strip");
  }
  void pointer(float x, float y, bool held) {
    engine->input().set_mouse_position({x, y});
    engine->input().set_mouse_button(0, held);
  }
  // Frames until the glide ends (at most `limit`); the number run.
  int settle(int limit = 400) {
    for (int i = 1; i <= limit; ++i) {
      frames(1);
      if (!panel->_playAnimation) return i;
    }
    return -1;
  }
  // Press at x = 500, move by (dx, dy) while held, release, let the strip settle.
  void drag(float dx, float dy = 0) {
    pointer(500, 300, true);
    frames(1);
    pointer(500 + dx, 300 + dy, true);
    frames(1);
    pointer(500 + dx, 300 + dy, false);
    frames(1);
    settle();
    frames(1);
  }
  engine::Color dot(int i) { return component<engine::Image>("Canvas/Dots/Dot" + std::to_string(i))->color; }
};

TEST_F(PanelHelpTest, OnlyDragsOfMoreThan200WholePixelsTurnAPage) {
  struct Case {
    float dx;
    int page;  // from page 1
  };
  for (const Case c : {Case{200, 1}, Case{200.9f, 1}, Case{201, 0}, Case{-200, 1}, Case{-200.9f, 1}, Case{-201, 2},
                       Case{450, 0}, Case{0, 1}}) {
    SCOPED_TRACE(c.dx);
    reset();
    load(1);
    drag(c.dx);
    EXPECT_EQ(panel->_currentIndicator, c.page);
    EXPECT_EQ(strip->anchored_position, (Vec2{-1000.0f * c.page, 0}));
  }
}

TEST_F(PanelHelpTest, VerticalMovementNeverTurnsAPage) {
  load(1);
  drag(0, 600);
  drag(150, -600);
  EXPECT_EQ(panel->_currentIndicator, 1);
  EXPECT_FALSE(panel->_playAnimation);
}

TEST_F(PanelHelpTest, AtTheEndsThePageStaysAndTheStripSettlesAtOnce) {
  for (auto [page, dx] : {std::pair{0, 300.0f}, std::pair{kPages - 1, -300.0f}}) {
    SCOPED_TRACE(page);
    reset();
    load(page);
    pointer(500, 300, true);
    frames(1);
    pointer(500 + dx, 300, true);
    frames(1);
    EXPECT_TRUE(panel->_playAnimation);
    EXPECT_EQ(panel->_currentIndicator, page);
    pointer(500 + dx, 300, false);
    frames(1);
    EXPECT_FALSE(panel->_playAnimation) << "already on its target: one exact placement ends the glide";
    EXPECT_EQ(strip->anchored_position, (Vec2{-1000.0f * page, 0}));
  }
}

TEST_F(PanelHelpTest, AHeldDragTurnsOnePagePerGlideUntilTheLastPage) {
  load(0);
  pointer(500, 300, true);
  frames(1);
  pointer(100, 300, true);  // 400 pixels to the left, and held there
  std::vector<int> pages;
  std::vector<Vec2> strip_when_turning;
  int last = panel->_currentIndicator;
  for (int f = 0; f < 300; ++f) {
    const Vec2 before = strip->anchored_position;
    frames(1);
    if (panel->_currentIndicator != last) {
      pages.push_back(panel->_currentIndicator);
      strip_when_turning.push_back(before);
      last = panel->_currentIndicator;
    }
  }
  EXPECT_EQ(pages, (std::vector<int>{1, 2}));
  // Each turn came after the previous glide had placed the strip exactly on its page.
  ASSERT_EQ(strip_when_turning.size(), 2u);
  EXPECT_EQ(strip_when_turning[0], (Vec2{0, 0}));
  EXPECT_EQ(strip_when_turning[1], (Vec2{-1000, 0}));
  EXPECT_EQ(strip->anchored_position, (Vec2{-2000, 0}));
}

TEST_F(PanelHelpTest, InputDuringAGlideIsIgnoredAndAReleaseIsNoticedAtTheFirstIdleFrame) {
  load(0);
  pointer(500, 300, true);
  frames(1);
  pointer(250, 300, true);
  frames(1);
  ASSERT_EQ(panel->_currentIndicator, 1);
  ASSERT_TRUE(panel->_playAnimation);
  // During the glide: the pointer goes far right and is released; nothing turns.
  pointer(1200, 300, true);
  frames(3);
  pointer(1200, 300, false);
  frames(3);
  EXPECT_EQ(panel->_currentIndicator, 1);
  EXPECT_EQ(panel->_initPositionTouch.x, 500) << "the press start stays recorded through the glide";
  ASSERT_GT(settle(), 0);
  EXPECT_EQ(panel->_initPositionTouch.x, 500) << "the glide's last frame does not read the pointer";
  frames(1);
  EXPECT_EQ(panel->_initPositionTouch, (engine::Vec3{0, 0, 0})) << "cleared in the first idle frame";
  EXPECT_EQ(panel->_currentIndicator, 1);
}

TEST_F(PanelHelpTest, TheGlideEasesByFrameTimeAndEndsOnTheExactPage) {
  load(1);
  pointer(500, 300, true);
  frames(1);
  pointer(100, 300, true);
  frames(1);  // turns to page 2; the glide starts next frame
  pointer(100, 300, false);
  std::vector<float> xs;
  std::vector<float> distances_before;
  while (panel->_playAnimation && xs.size() < 500) {
    distances_before.push_back(std::abs(strip->anchored_position.x + 2000));
    frames(1);
    xs.push_back(strip->anchored_position.x);
  }
  ASSERT_FALSE(panel->_playAnimation);
  // 12 % of the remaining distance per frame of 0.02 s.
  EXPECT_FLOAT_EQ(xs[0], -1000 - 1000 * 0.12f);
  EXPECT_FLOAT_EQ(xs[1], xs[0] + (-2000 - xs[0]) * 0.12f);
  EXPECT_EQ(xs.back(), -2000.0f) << "settles at -(1000 x 2) exactly";
  // The end test reads the position before the frame's move.
  EXPECT_LT(distances_before.back(), 2.0f);
  EXPECT_GE(distances_before[distances_before.size() - 2], 2.0f);

  // Long frames cannot overshoot: the ease is limited to the whole distance.
  reset();
  load(0);
  pointer(500, 300, true);
  frames(1, 0.25f);
  pointer(100, 300, false);
  frames(1, 0.25f);  // release and turn in the same frame: the pointer was held at its start
  EXPECT_EQ(panel->_currentIndicator, 0) << "a release before the move turns nothing";
  pointer(500, 300, true);
  frames(1, 0.25f);
  pointer(100, 300, true);
  frames(1, 0.25f);
  pointer(100, 300, false);
  frames(1, 0.25f);
  EXPECT_EQ(strip->anchored_position, (Vec2{-1000, 0}));
  EXPECT_TRUE(panel->_playAnimation) << "reached in one step, ended in the next";
  frames(1, 0.25f);
  EXPECT_FALSE(panel->_playAnimation);
}

TEST_F(PanelHelpTest, TheCurrentPagesDotTakesTheHighlightAndTheOthersWhite) {
  load(1);
  const engine::Color hi{1, 0.5f, 0, 1}, white = engine::Color::white();
  EXPECT_EQ(dot(0), white);
  EXPECT_EQ(dot(1), hi) << "coloured at creation";
  EXPECT_EQ(dot(2), white);
  drag(-300);
  EXPECT_EQ(dot(1), white);
  EXPECT_EQ(dot(2), hi);
}

TEST_F(PanelHelpTest, WithoutAStripOrDotsItDoesNothingAndSaysSo) {
  scenes({{"Help", scene_of({obj(1, "Help", {{{"type", "PanelHelp"}, {"_contePanelHelp", {{"ref", 99}}},
                                              {"_imageIndicator", {{{"ref", 98}}}}}})})}});
  start("Help");
  EXPECT_EQ(log_lines_with("Help/PanelHelp/_contePanelHelp").size(), 1u) << "the loader names the missing strip";
  pointer(500, 300, true);
  frames(1);
  pointer(100, 300, true);
  frames(5);
  pointer(100, 300, false);
  frames(5);
  EXPECT_EQ(component<PanelHelp>("Help")->_currentIndicator, 0);
}

}  // namespace
}  // namespace shell::testing
