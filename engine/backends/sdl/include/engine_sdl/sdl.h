// SDL2 window with a GL context; keyboard, mouse, wheel and touch into the engine's input;
// the host services (screen size, full screen, sleep timeout, quit) of a windowed run.
#pragma once

#include <memory>
#include <string>

#include "engine/engine.h"
#include "engine/platform.h"
#include "engine_gl/gl.h"

namespace engine::sdl {

struct WindowOptions {
  std::string title = "dinoar";
  int width = 1280, height = 720;
  bool full_screen = false;
  bool hidden = false;
  // SDL's offscreen video driver (EGL pbuffer, no display server) instead of the desktop one.
  bool offscreen = false;
};

class Window : public gl::Context {
 public:
  Window(void* window, void* gl_context, bool offscreen);
  ~Window() override;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Feeds pending events into the engine's input and platform; false once quitting was asked for.
  bool poll(Engine& e);
  void set_full_screen(bool on);
  bool full_screen() const;
  void drawable_size(int& w, int& h) const;
  bool offscreen() const { return offscreen_; }

  bool make_current() override;
  std::string describe() const override;
  void present(unsigned fbo, int w, int h) override;

 private:
  void* window_;
  void* gl_;
  bool offscreen_;
};

// nullptr with `error` when no window or no GL 3.3 core context can be made.
std::shared_ptr<Window> create_window(const WindowOptions& options, std::string& error);

// Host services of a windowed run; the screen size follows the window.
class SdlPlatform : public Platform {
 public:
  explicit SdlPlatform(std::shared_ptr<Window> window);
  bool full_screen() const override;
  void set_full_screen(bool on) override;
  void set_sleep_timeout(int seconds) override;

 private:
  std::shared_ptr<Window> window_;
};

}  // namespace engine::sdl
