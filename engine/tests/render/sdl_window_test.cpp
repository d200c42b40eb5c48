// The SDL window on SDL's offscreen driver: GL drawing and events into the engine's input.
#include <SDL.h>
#include <cstdlib>
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/gui/gui.h"
#include "engine/render/render.h"
#include "engine_sdl/sdl.h"

using namespace engine;

namespace {

// Runs the engine on an SDL window that needs no display. SetUp opens a 320 by 200 offscreen
// window and makes it the engine's platform, so screen size and sleep settings go through SDL. The
// input test queues SDL events with push, lets poll carry them into the engine's input, then reads
// that input back.
struct SdlFixture : testing::Test {
  Engine engine;
  std::shared_ptr<sdl::Window> window;
  void SetUp() override {
    sdl::WindowOptions o;
    o.width = 320;
    o.height = 200;
    o.offscreen = true;
    auto made = sdl::create_window(o);
    // GTEST_SKIP returns from SetUp and the test body is not run, so no test meets a null window.
    if (!made) GTEST_SKIP() << "no SDL offscreen window: " << made.error();
    window = *made;
    engine.set_platform(sdl::make_sdl_platform(window));
  }
  void push(SDL_Event ev) { SDL_PushEvent(&ev); }
};

TEST_F(SdlFixture, GlRendererDrawsIntoTheWindowContext) {
  auto r = gl::make_gl_renderer(window);
  ASSERT_TRUE(r) << r.error();
  auto* gl = r->get();
  engine.add_system(std::move(*r));
  Scene* s = engine.set_scene(std::make_unique<Scene>("t"));
  auto* cam = s->create_object("Camera")->add_component<Camera>();
  cam->clear = Camera::Clear::SolidColor;
  cam->background = {0, 1, 0, 1};
  window->poll(engine);
  engine.frame(0.02f);
  std::vector<uint8_t> px;
  int w = 0, h = 0;
  ASSERT_TRUE(gl->read_pixels(px, w, h));
  EXPECT_EQ(w, engine.platform().screen_width());
  // Byte 1 is the first pixel's green. The scene holds nothing but the camera, so the clear
  // color's 1.0 reads back as 255.
  EXPECT_EQ(px[1], 255);
}

TEST_F(SdlFixture, EventsReachTheEngineInput) {
  int sh = engine.platform().screen_height();
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.keysym.scancode = SDL_SCANCODE_W;
  push(key);
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.y = 1;
  wheel.wheel.preciseY = 1;
  push(wheel);
  SDL_Event move{};
  move.type = SDL_MOUSEMOTION;
  move.motion.x = 10;
  move.motion.y = 20;
  push(move);
  window->poll(engine);
  Input& in = engine.input();
  EXPECT_TRUE(in.key(Key::W));
  EXPECT_TRUE(in.key_down(Key::W));
  EXPECT_NEAR(in.axis("Mouse ScrollWheel"), 0.1f, 1e-6);
  EXPECT_NEAR(in.mouse_position().x, 10, 1e-4);
  EXPECT_NEAR(in.mouse_position().y, static_cast<float>(sh - 20), 1e-4);  // bottom-left origin

  // Begins a new input frame; another begin_frame below puts the release in a later frame than the
  // press.
  in.begin_frame();
  SDL_Event finger{};
  finger.type = SDL_FINGERDOWN;
  finger.tfinger.fingerId = 3;
  finger.tfinger.x = 0.5f;
  // SDL gives finger positions as fractions of the window, y from the top, so 0.25 is 0.75 of the
  // height from the bottom.
  finger.tfinger.y = 0.25f;
  push(finger);
  window->poll(engine);
  ASSERT_EQ(in.touches().size(), 1u);
  EXPECT_EQ(in.touches()[0].phase, Touch::Phase::Began);
  EXPECT_TRUE(in.button_down("Fire1"));  // a touch is the primary button ...
  EXPECT_NEAR(in.mouse_position().y, 0.75f * static_cast<float>(sh), 1e-3);  // ... and the pointer
  in.begin_frame();
  // The event keeps fingerId 3, so this lifts the finger that went down above.
  finger.type = SDL_FINGERUP;
  push(finger);
  window->poll(engine);
  EXPECT_TRUE(in.button_up("Fire1"));

  SDL_Event quit{};
  quit.type = SDL_QUIT;
  push(quit);
  EXPECT_FALSE(window->poll(engine));
  EXPECT_TRUE(engine.platform().quit_requested());
}

TEST_F(SdlFixture, SleepTimeoutNeverDisablesTheScreenSaver) {
  engine.platform().set_sleep_timeout(-1);
  EXPECT_FALSE(SDL_IsScreenSaverEnabled());
  engine.platform().set_sleep_timeout(30);
  EXPECT_TRUE(SDL_IsScreenSaverEnabled());
}

}  // namespace
