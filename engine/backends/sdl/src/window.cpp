// SDL2 window, GL context and input events.
#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>

#include "engine/log.h"
#include "engine_sdl/sdl.h"

namespace engine::sdl {

namespace {

// Maps by offset inside each run, so the letters, Alpha1 to Alpha9 and F1 to F12 must stay
// consecutive in Key: SDL_SCANCODE_C is two past A and gives Key::A + 2. Zero is handled apart
// because SDL places it after 9. Scancodes name physical positions, so the result does not depend
// on the keyboard layout. Keypad digits become the same keys as the top row.
Key key_from_scancode(SDL_Scancode s) {
  if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z) return static_cast<Key>(static_cast<int>(Key::A) + (s - SDL_SCANCODE_A));
  if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_9) return static_cast<Key>(static_cast<int>(Key::Alpha1) + (s - SDL_SCANCODE_1));
  if (s == SDL_SCANCODE_0) return Key::Alpha0;
  if (s >= SDL_SCANCODE_KP_1 && s <= SDL_SCANCODE_KP_9) return static_cast<Key>(static_cast<int>(Key::Alpha1) + (s - SDL_SCANCODE_KP_1));
  if (s == SDL_SCANCODE_KP_0) return Key::Alpha0;
  if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F12) return static_cast<Key>(static_cast<int>(Key::F1) + (s - SDL_SCANCODE_F1));
  switch (s) {
    case SDL_SCANCODE_SPACE: return Key::Space;
    case SDL_SCANCODE_LSHIFT: return Key::LeftShift;
    case SDL_SCANCODE_RSHIFT: return Key::RightShift;
    case SDL_SCANCODE_LCTRL: return Key::LeftControl;
    case SDL_SCANCODE_RCTRL: return Key::RightControl;
    case SDL_SCANCODE_LALT: return Key::LeftAlt;
    case SDL_SCANCODE_RALT: return Key::RightAlt;
    case SDL_SCANCODE_ESCAPE: return Key::Escape;
    case SDL_SCANCODE_AC_BACK: return Key::Escape;  // the device's back key
    case SDL_SCANCODE_RETURN: return Key::Return;
    case SDL_SCANCODE_TAB: return Key::Tab;
    case SDL_SCANCODE_BACKSPACE: return Key::Backspace;
    case SDL_SCANCODE_UP: return Key::UpArrow;
    case SDL_SCANCODE_DOWN: return Key::DownArrow;
    case SDL_SCANCODE_LEFT: return Key::LeftArrow;
    case SDL_SCANCODE_RIGHT: return Key::RightArrow;
    default: return Key::None;
  }
}

// SDL counts left, middle, right from 1, while the engine's order here is left 0, right 1, middle
// 2. Other buttons give -1.
int mouse_button(uint8_t sdl_button) {
  switch (sdl_button) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    default: return -1;
  }
}

constexpr float kScrollPerNotch = 0.1f;

// Touches in pixels with the pointer's bottom-left origin.
void handle_finger(Engine& e, const SDL_TouchFingerEvent& f) {
  Input& in = e.input();
  float w = static_cast<float>(e.platform().screen_width()), h = static_cast<float>(e.platform().screen_height());
  // SDL gives finger positions as fractions of the window from the top left. On a screen 720 high,
  // f.y = 0.25 becomes 0.75 * 720 = 540 from the bottom.
  Vec2 pos{f.x * w, (1.0f - f.y) * h};
  std::vector<Touch> touches = in.touches();
  int id = static_cast<int>(f.fingerId);
  auto it = std::find_if(touches.begin(), touches.end(), [id](const Touch& t) { return t.id == id; });
  Touch::Phase phase = f.type == SDL_FINGERDOWN ? Touch::Phase::Began
                       : f.type == SDL_FINGERUP ? Touch::Phase::Ended
                                                : Touch::Phase::Moved;
  // A finger not yet in the list is added whatever its event, so a motion without a known start
  // enters as Moved.
  if (it == touches.end()) touches.push_back({id, pos, phase});
  else *it = {id, pos, phase};
  // The button stays down until the last finger lifts: with two fingers down, ending one still
  // leaves it pressed. This has to be worked out before the list is moved away below.
  bool any_down = std::any_of(touches.begin(), touches.end(), [](const Touch& t) { return t.phase != Touch::Phase::Ended; });
  in.set_touches(std::move(touches));
  // The first finger is also the pointer and the primary button ("Fire1").
  in.set_mouse_position(pos);
  in.set_mouse_button(0, any_down);
}

// Owns the SDL window and its GL context, and releases both in the destructor; copying is deleted
// because a copy would release them twice.
class SdlWindow final : public Window {
 public:
  SdlWindow(SDL_Window* window, SDL_GLContext gl_context, bool offscreen)
      : window_(window), gl_(gl_context), offscreen_(offscreen) {}
  ~SdlWindow() override;
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  bool poll(Engine& e) override;
  void set_full_screen(bool on) override;
  bool full_screen() const override;
  void drawable_size(int& w, int& h) const override;
  bool offscreen() const override { return offscreen_; }

  bool make_current() override;
  std::string describe() const override;
  void present(unsigned fbo, int w, int h) override;

 private:
  SDL_Window* window_;
  SDL_GLContext gl_;
  bool offscreen_;
};

class SdlPlatform final : public Platform {
 public:
  explicit SdlPlatform(std::shared_ptr<Window> window);
  bool full_screen() const override;
  void set_full_screen(bool on) override;
  void set_sleep_timeout(int seconds) override;

 protected:
  bool launch_opener(const std::string& url, Log& log) override;

 private:
  // Shared, so the window lives at least as long as the platform that forwards to it.
  std::shared_ptr<Window> window_;
};

}  // namespace

SdlWindow::~SdlWindow() {
  // The context goes first, while the window it was made for still exists.
  SDL_GL_DeleteContext(gl_);
  SDL_DestroyWindow(window_);
  // The video subsystem stays up for the rest of the process: shutting it down unloads the
  // GL driver, and the next window would load it again.
}

bool SdlWindow::make_current() {
  if (SDL_GL_GetCurrentContext() == gl_) return true;
  return SDL_GL_MakeCurrent(window_, gl_) == 0;
}

std::string SdlWindow::describe() const {
  return std::string("SDL ") + (SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "?") + " window";
}

// Pixels, not window units: on a high-density display this can be larger than the size the window
// was created with.
void SdlWindow::drawable_size(int& w, int& h) const { SDL_GL_GetDrawableSize(window_, &w, &h); }

// Copies the renderer's framebuffer to the window and shows it. The GL calls act on the current
// context, so make_current must have succeeded before.
void SdlWindow::present(unsigned fbo, int w, int h) {
  int dw = 0, dh = 0;
  drawable_size(dw, dh);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  // Stretches the whole image over the whole drawable, with no bars to keep the aspect ratio:
  // 1280x720 onto 2560x1440 doubles both sides.
  glBlitFramebuffer(0, 0, w, h, 0, 0, dw, dh, GL_COLOR_BUFFER_BIT, GL_LINEAR);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  SDL_GL_SwapWindow(window_);
}

void SdlWindow::set_full_screen(bool on) {
  SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

bool SdlWindow::full_screen() const {
  return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

bool SdlWindow::poll(Engine& e) {
  Input& in = e.input();
  int w = 0, h = 0;
  drawable_size(w, h);
  // A zero size is skipped, so the engine keeps its last usable one. It is set before the events
  // are read because finger positions are scaled by it.
  if (w > 0 && h > 0) e.platform().set_screen_size(w, h);
  int ww = 0, wh = 0;
  SDL_GetWindowSize(window_, &ww, &wh);
  // Mouse events come in window units, the engine works in pixels. With a window 720 high and a
  // drawable 1440 high, sy is 2, and an event at y = 100 lands at 1440 - 200 = 1240 from the
  // bottom.
  float sx = ww > 0 ? static_cast<float>(w) / ww : 1, sy = wh > 0 ? static_cast<float>(h) / wh : 1;
  SDL_Event ev;
  while (SDL_PollEvent(&ev)) {
    switch (ev.type) {
      case SDL_QUIT:
        e.platform().request_quit();
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        // Auto-repeat is dropped, so holding a key counts as one press.
        if (!ev.key.repeat) in.set_key(key_from_scancode(ev.key.keysym.scancode), ev.type == SDL_KEYDOWN);
        break;
      case SDL_MOUSEMOTION:
        if (ev.motion.which == SDL_TOUCH_MOUSEID) break;  // touches arrive as finger events
        in.set_mouse_position({ev.motion.x * sx, static_cast<float>(h) - ev.motion.y * sy});
        // SDL's y grows downwards, hence the changed sign.
        in.add_mouse_motion(ev.motion.xrel * sx, -ev.motion.yrel * sy);
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        if (ev.button.which == SDL_TOUCH_MOUSEID) break;
        in.set_mouse_position({ev.button.x * sx, static_cast<float>(h) - ev.button.y * sy});
        in.set_mouse_button(mouse_button(ev.button.button), ev.type == SDL_MOUSEBUTTONDOWN);
        break;
      case SDL_MOUSEWHEEL:
        if (ev.wheel.which == SDL_TOUCH_MOUSEID) break;
        // One notch gives 0.1. A flipped wheel reports the opposite sign, which is turned back
        // here.
        in.add_scroll((ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f) * ev.wheel.preciseY * kScrollPerNotch);
        break;
      case SDL_FINGERDOWN:
      case SDL_FINGERUP:
      case SDL_FINGERMOTION:
        handle_finger(e, ev.tfinger);
        break;
      case SDL_WINDOWEVENT:
        // Keys let go while another window has the focus send no release here and would otherwise
        // stay held.
        if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST) in.release_all();
        break;
      default:
        break;
    }
  }
  // Checked after the queue is drained, so events that follow a quit are still delivered. A quit
  // requested elsewhere through the platform ends the run too.
  return !e.platform().quit_requested();
}

Result<std::shared_ptr<Window>> create_window(const WindowOptions& o) {
  // SDL reads this hint when its video subsystem starts, so it must be set before that. It is
  // reset on both the failing and the normal path, or later desktop windows would get the
  // offscreen driver as well.
  if (o.offscreen) SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // The driver name is looked at only once video is up, since before that SDL returns null for it.
  if (SDL_WasInit(SDL_INIT_VIDEO) && o.offscreen != (std::string(SDL_GetCurrentVideoDriver()) == "offscreen"))
    SDL_QuitSubSystem(SDL_INIT_VIDEO);  // another video driver is wanted
  if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    // The message is copied first, because later SDL calls may replace it.
    Error error{std::string("SDL video: ") + SDL_GetError()};
    if (o.offscreen) SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    return error;
  }
  std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  // Judged by the driver that actually started, not by the request: SDL can end up on one of these
  // without being asked.
  bool offscreen = driver == "offscreen" || driver == "dummy";
  if (o.offscreen) SDL_ResetHint(SDL_HINT_VIDEODRIVER);
  if (offscreen && o.display_only) return Error{"no display for a window"};
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);  // the renderer draws into its own framebuffer
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (o.hidden || offscreen) flags |= SDL_WINDOW_HIDDEN;
  if (o.full_screen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_Window* w = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, o.width, o.height, flags);
  if (!w) return Error{std::string("SDL window: ") + SDL_GetError()};
  SDL_GLContext ctx = SDL_GL_CreateContext(w);
  if (!ctx) {
    Error error{std::string("GL 3.3 core context: ") + SDL_GetError()};
    SDL_DestroyWindow(w);
    return error;
  }
  // Waiting for the vertical blank makes sense only when a screen shows the frames.
  SDL_GL_SetSwapInterval(offscreen ? 0 : 1);
  return std::shared_ptr<Window>(std::make_shared<SdlWindow>(w, ctx, offscreen));
}

SdlPlatform::SdlPlatform(std::shared_ptr<Window> window) : window_(std::move(window)) {
  int w = 0, h = 0;
  window_->drawable_size(w, h);
  // Gives the platform a real screen size before the first poll.
  if (w > 0 && h > 0) set_screen_size(w, h);
}

bool SdlPlatform::full_screen() const { return window_->full_screen(); }
// Both are needed: the window changes what is shown, the base class is told of the request.
void SdlPlatform::set_full_screen(bool on) {
  window_->set_full_screen(on);
  Platform::set_full_screen(on);
}

void SdlPlatform::set_sleep_timeout(int seconds) {
  Platform::set_sleep_timeout(seconds);
  // Only -1 holds the screen saver off; any other timeout hands control back to the system.
  if (seconds == -1) SDL_DisableScreenSaver();
  else SDL_EnableScreenSaver();
}

bool SdlPlatform::launch_opener(const std::string& url, Log& log) {
  // SDL's URL opener hands the address, as one argument, to the desktop's (or phone's) opener;
  // no shell is involved.
  if (SDL_OpenURL(url.c_str()) == 0) return true;
  log.line("cannot open " + url + ": " + SDL_GetError());
  return false;
}

std::unique_ptr<Platform> make_sdl_platform(std::shared_ptr<Window> window) {
  return std::make_unique<SdlPlatform>(std::move(window));
}

}  // namespace engine::sdl
