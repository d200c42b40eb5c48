// Choice of display backend for a run.
#include "display.h"

#include "engine/gui/ui.h"
#include "engine_gl/gl.h"
#include "engine_headless/headless.h"
#include "engine_imgui/imgui.h"

namespace app {

using engine::Error;
using engine::Result;

const char* display_name(Display d) {
  switch (d) {
    case Display::Window: return "window";
    case Display::Offscreen: return "offscreen";
    case Display::Headless: return "headless";
  }
  return "?";
}

namespace {

// In a successful choice context is set, while window is set only when there is a visible window
// to poll.
struct GlChoice {
  std::shared_ptr<engine::gl::Context> context;
  std::shared_ptr<engine::sdl::Window> window;
  Display kind = Display::Headless;
};

// The first GL context that can be made, or every reason why none could.
Result<GlChoice> choose_context(const DisplayOptions& o) {
  std::string reasons;
  if (o.wanted == Display::Window) {
    engine::sdl::WindowOptions on_display = o.window;
    on_display.display_only = true;
    auto w = engine::sdl::create_window(on_display);
    // One object serves as both context and window. A window that came out offscreen is not
    // accepted here, and the next choices are tried.
    if (w && !(*w)->offscreen()) return GlChoice{*w, *w, Display::Window};
    reasons += (w ? std::string("no display for a window") : w.error()) + "; ";
  }
  auto offscreen = engine::gl::create_offscreen_context();
  if (offscreen) return GlChoice{std::move(*offscreen), nullptr, Display::Offscreen};
  reasons += offscreen.error() + "; ";
  engine::sdl::WindowOptions off = o.window;
  off.offscreen = true;
  off.hidden = true;
  auto w = engine::sdl::create_window(off);
  // The hidden window lives on as the context; window stays null, so the run is treated as having
  // none.
  if (w) return GlChoice{*w, nullptr, Display::Offscreen};
  return Error{reasons + w.error()};
}

// Installs the GL services on the chosen context; the reason when the context cannot draw.
Result<InstalledDisplay> install_gl(engine::Engine& e, const DisplayOptions& o) {
  auto choice = choose_context(o);
  if (!choice) return Error{choice.error()};
  // Both steps that can fail come before the engine is touched, so after an error install_display
  // can still put the headless services on it.
  auto renderer = engine::gl::make_gl_renderer(choice->context);
  if (!renderer) return Error{renderer.error()};
  InstalledDisplay d{choice->kind, choice->window, choice->context->describe()};
  if (d.window) {
    e.set_platform(engine::sdl::make_sdl_platform(d.window));  // its screen size follows the window
  } else {
    e.set_platform(std::make_unique<engine::headless::HeadlessPlatform>());
    // No window supplies a size here, so the wanted window size becomes the screen size.
    e.platform().set_screen_size(o.window.width, o.window.height);
  }
  // Taken before the move: the object stays where it is and the engine owns it from then on, while
  // the GUI still needs a reference to it.
  engine::gl::GlRenderSystem& gl_renderer = **renderer;
  e.add_system(std::move(*renderer));
  e.add_system(std::make_unique<engine::UiSystem>());
  e.add_system(engine::imgui::make_imgui_gui(gl_renderer, o.font_file));
  return d;
}

}  // namespace

InstalledDisplay install_display(engine::Engine& e, const DisplayOptions& o) {
  std::string reasons = "GL not wanted";
  if (o.wanted != Display::Headless) {
    auto gl = install_gl(e, o);
    if (gl) return std::move(*gl);
    reasons = gl.error();
  }
  // Reached when headless was wanted or when GL failed. The systems are added in the same order as
  // in install_gl: renderer, UI, GUI.
  e.log().line("no GL context (" + reasons + "): running headless");
  e.set_platform(std::make_unique<engine::headless::HeadlessPlatform>());
  e.platform().set_screen_size(o.window.width, o.window.height);
  e.add_system(std::make_unique<engine::headless::HeadlessRenderSystem>());
  e.add_system(std::make_unique<engine::UiSystem>());
  e.add_system(std::make_unique<engine::headless::RecordingGui>());
  return {Display::Headless, nullptr, "headless"};
}

}  // namespace app
