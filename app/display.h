// Which display a run gets: a window with GL, else offscreen GL, else headless.
#pragma once

#include <memory>
#include <string>

#include "engine/engine.h"
#include "engine_sdl/sdl.h"

namespace app {

enum class Display {
  Headless,   // no window, no GL, no sound card (tests, sim)
  Offscreen,  // GL without a window (screenshots); falls back to headless
  Window,     // a real window; falls back to offscreen, then headless
};

const char* display_name(Display d);

struct DisplayOptions {
  Display wanted = Display::Window;
  engine::sdl::WindowOptions window;  // size also sets the screen size of offscreen and headless runs
  std::string font_file;              // for the ImGui GUI; empty: the default font
};

struct InstalledDisplay {
  Display kind = Display::Headless;            // what the run got
  std::shared_ptr<engine::sdl::Window> window;  // windowed runs: poll it every frame
  std::string description;
};

// Adds the platform, the render service, the UI system and the GUI to `e`. Tries what is
// wanted and falls back: a window, then EGL surfaceless, then SDL's offscreen driver; when no
// GL context can be made it installs the headless services, logging one line.
InstalledDisplay install_display(engine::Engine& e, const DisplayOptions& options);

}  // namespace app
