// Choice of display backend for a run.
#include "engine_sdl/display.h"

#include "engine/gui/gui.h"
#include "engine/render/render.h"
#include "engine/gui/ui.h"
#include "engine_gl/gl.h"
#include "engine_imgui/imgui_gui.h"

namespace engine::sdl {

const char* display_kind_name(DisplayKind k) {
  switch (k) {
    case DisplayKind::Window: return "window";
    case DisplayKind::Offscreen: return "offscreen";
    case DisplayKind::Headless: return "headless";
  }
  // Reached only by a value outside the enumerators, such as one made by a cast. With no default
  // label, a compiler can warn when a new kind has no name here.
  return "?";
}

namespace {

// An empty context means that every attempt failed. The window is set only when it shows on a
// display; an SDL window on the offscreen driver is handed on as a plain context.
struct GlChoice {
  std::shared_ptr<gl::Context> context;
  std::shared_ptr<Window> window;
  DisplayKind kind = DisplayKind::Headless;
};

GlChoice choose_context(const DisplayOptions& o, std::string& reasons) {
  GlChoice c;
  std::string error;
  if (o.windowed) {
    if (auto w = create_window(o.window, error); w && !w->offscreen()) {
      c.window = w;
      c.context = w;
      c.kind = DisplayKind::Window;
      return c;
    }
    // The fallback text covers a window that was made but landed on an offscreen driver; this
    // function's hold on it ends with the if statement above.
    reasons += (error.empty() ? std::string("no display for a window") : error) + "; ";
    error.clear();
  }
  if (auto ctx = gl::create_offscreen_context(error)) {
    c.context = std::move(ctx);
    c.kind = DisplayKind::Offscreen;
    return c;
  }
  reasons += error + "; ";
  error.clear();
  WindowOptions off = o.window;
  off.offscreen = true;
  off.hidden = true;
  if (auto w = create_window(off, error)) {
    c.context = w;
    c.kind = DisplayKind::Offscreen;
    return c;
  }
  reasons += error;
  return c;
}

}  // namespace

Display install_display(Engine& e, const DisplayOptions& o) {
  Display d;
  std::string reasons;
  if (o.allow_gl) {
    GlChoice c = choose_context(o, reasons);
    std::string error;
    std::unique_ptr<gl::GlRenderSystem> renderer;
    // A context alone is not enough: when no renderer can be made from it, control falls through
    // to the headless setup at the end.
    if (c.context) renderer = gl::make_gl_renderer(c.context, error);
    if (renderer) {
      d.kind = c.kind;
      d.window = c.window;
      d.description = c.context->describe();
      if (c.window) e.set_platform(std::make_unique<SdlPlatform>(c.window));
      else e.platform().set_screen_size(o.window.width, o.window.height);
      // Taken before the move below empties the unique_ptr; the renderer itself stays at its
      // address, so the GUI can still be built on it.
      gl::GlRenderSystem& gl_renderer = *renderer;
      e.add_system(std::move(renderer));
      e.add_system(std::make_unique<UiSystem>());
      e.add_system(imgui::make_imgui_gui(gl_renderer, o.font_file));
      return d;
    }
    if (!error.empty()) reasons += "; " + error;
  } else {
    reasons = "GL not wanted";
  }
  e.log().line("no GL context (" + reasons + "): running headless");
  e.platform().set_screen_size(o.window.width, o.window.height);
  e.add_system(std::make_unique<HeadlessRenderSystem>());
  e.add_system(std::make_unique<UiSystem>());
  e.add_system(std::make_unique<RecordingGui>());
  d.description = "headless";
  return d;
}

}  // namespace engine::sdl
