// The display choice of a run: a window, offscreen GL or headless, each with its services.
#include <cstdlib>
#include <gtest/gtest.h>

#include "display.h"
#include "engine/engine.h"
#include "engine/gui/gui.h"
#include "engine/render/render.h"
#include "engine_headless/headless.h"

using namespace app;
using engine::Camera;
using engine::Engine;
using engine::Gui;
using engine::RenderSystem;
using engine::Scene;
using engine::headless::HeadlessPlatform;
using engine::headless::HeadlessRenderSystem;
using engine::headless::RecordingGui;

namespace {

// The window size options matter here although no window opens: the headless platform takes its
// screen width from them, so the game code sees 640 pixels.
TEST(Display, FallsBackToHeadlessWithOneLogLine) {
  Engine e;
  DisplayOptions o;
  o.wanted = Display::Headless;
  o.window.width = 640;
  o.window.height = 480;
  InstalledDisplay d = install_display(e, o);
  EXPECT_EQ(d.kind, Display::Headless);
  // Exactly one line is expected, so any other message logged while the display is installed makes
  // this test fail.
  EXPECT_EQ(e.log().recent().size(), 1u);
  EXPECT_NE(e.system<HeadlessRenderSystem>(), nullptr);
  EXPECT_NE(e.system<RecordingGui>(), nullptr);
  EXPECT_EQ(e.platform().screen_width(), 640);
}

// Runs where an X server is reachable (for example under xvfb-run).
TEST(Display, WindowUnderAnXServer) {
  // The null test comes first because getenv returns null for an unset variable. An empty value
  // counts as no server too.
  if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY")) GTEST_SKIP() << "DISPLAY is not set";
  Engine e;
  DisplayOptions o;
  o.window.width = 200;
  o.window.height = 100;
  o.window.hidden = true;
  InstalledDisplay d = install_display(e, o);
  // front() on an empty log is undefined, so the failure message looks at empty() before quoting
  // the first log line.
  ASSERT_EQ(d.kind, Display::Window) << (e.log().recent().empty() ? "" : e.log().recent().front());
  ASSERT_TRUE(d.window);
  Scene* s = e.set_scene(std::make_unique<Scene>("t"));
  auto* cam = s->create_object("Camera")->add_component<Camera>();
  cam->clear = Camera::Clear::SolidColor;
  cam->background = {0, 0, 1, 1};
  d.window->poll(e);
  e.frame(0.02f);
  std::vector<uint8_t> px;
  int w = 0, h = 0;
  ASSERT_TRUE(e.system<RenderSystem>()->read_pixels(px, w, h));
  EXPECT_EQ(w, 200);
  // px[2] is the blue byte of the first pixel. The camera clears to {0, 0, 1, 1}, so full blue
  // reads back as 255.
  EXPECT_EQ(px[2], 255);
}

TEST(Display, OffscreenGlWithoutAWindow) {
  Engine e;
  DisplayOptions o;
  o.wanted = Display::Offscreen;
  InstalledDisplay d = install_display(e, o);
  // Asking for offscreen GL may end in headless when the machine has no GL. That is a skip, with
  // the logged reason, and not a failure.
  if (d.kind == Display::Headless) GTEST_SKIP() << "no GL here: " << e.log().recent().front();
  EXPECT_EQ(d.kind, Display::Offscreen);
  ASSERT_NE(e.system<RenderSystem>(), nullptr);
  EXPECT_TRUE(e.system<RenderSystem>()->draws());
  EXPECT_EQ(e.system<RecordingGui>(), nullptr);
  EXPECT_NE(e.system<Gui>(), nullptr);
}

// Runs without a desktop record the addresses they are asked to open instead of opening them.
TEST(Display, RunsWithoutAWindowRecordWebAddresses) {
  for (Display wanted : {Display::Headless, Display::Offscreen}) {
    Engine e;
    DisplayOptions o;
    o.wanted = wanted;
    install_display(e, o);
    // Offscreen runs draw with GL but still sit on the headless platform, which is why one cast
    // serves both choices.
    auto* platform = dynamic_cast<HeadlessPlatform*>(&e.platform());
    ASSERT_NE(platform, nullptr) << display_name(wanted);
    EXPECT_TRUE(e.open_url("https://example.org/help"));
    EXPECT_EQ(platform->last_url, "https://example.org/help");
    // A file: address is refused. The unchanged last_url on the next line shows that the refused
    // address was not passed on to the platform.
    EXPECT_FALSE(e.open_url("file:///etc/passwd"));
    EXPECT_EQ(platform->last_url, "https://example.org/help");
  }
}

}  // namespace
