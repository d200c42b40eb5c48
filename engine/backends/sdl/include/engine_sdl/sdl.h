// SDL2 window with a GL context; keyboard, mouse, wheel and touch into the engine's input;
// the host services (screen size, full screen, sleep timeout, web addresses) of a windowed run.
#pragma once

#include <memory>
#include <string>

#include "engine/engine.h"
#include "engine/platform.h"
#include "engine/result.h"
#include "engine_gl/gl.h"

namespace engine::sdl {

struct WindowOptions {
  std::string title = "dinoar";
  int width = 1280, height = 720;
  bool full_screen = false;
  bool hidden = false;
  // SDL's offscreen video driver (EGL pbuffer, no display server) instead of the desktop one.
  bool offscreen = false;
  // No window (and no GL context) unless a display shows it: without a display server SDL
  // falls back to its offscreen driver, whose context a caller that makes its own would drop.
  bool display_only = false;
};

class Window : public gl::Context {
 public:
  // Feeds pending events into the engine's input and platform; false once quitting was asked for.
  virtual bool poll(Engine& e) = 0;
  virtual void set_full_screen(bool on) = 0;
  virtual bool full_screen() const = 0;
  virtual void drawable_size(int& w, int& h) const = 0;
  // On SDL's offscreen or dummy driver: nothing shows on a screen.
  virtual bool offscreen() const = 0;
};

// Fails when no window or no GL 3.3 core context can be made.
Result<std::shared_ptr<Window>> create_window(const WindowOptions& options);

// Host services of a windowed run: the screen size follows the window, web addresses open
// with the desktop's opener.
std::unique_ptr<Platform> make_sdl_platform(std::shared_ptr<Window> window);

}  // namespace engine::sdl
