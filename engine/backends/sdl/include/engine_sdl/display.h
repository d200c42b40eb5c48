// Assembles the display services of a run: a window with GL, else offscreen GL, else headless.
#pragma once

#include <memory>
#include <string>

#include "engine/engine.h"
#include "engine_sdl/sdl.h"

namespace engine::sdl {

enum class DisplayKind { Window, Offscreen, Headless };

struct DisplayOptions {
  WindowOptions window;     // size also sets the screen size of offscreen and headless runs
  bool windowed = true;     // false: no window even when a display exists (sim, tests)
  bool allow_gl = true;     // false: headless at once
  std::string font_file;    // for the ImGui GUI; empty: the default font
};

struct Display {
  DisplayKind kind = DisplayKind::Headless;
  std::shared_ptr<Window> window;  // windowed runs: poll it every frame
  std::string description;
};

// Adds the platform (windowed runs), the render service, the UI system and the GUI to `e`.
// Tries a window, then EGL surfaceless, then SDL's offscreen driver; when no GL context can
// be made it installs the headless render service and the recording GUI, logging one line.
Display install_display(Engine& e, const DisplayOptions& options);

const char* display_kind_name(DisplayKind k);

}  // namespace engine::sdl
