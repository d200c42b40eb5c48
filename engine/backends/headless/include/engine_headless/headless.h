// The headless backend: every service without a window, GL, sound card or desktop. It
// renders nothing but runs the whole frame protocol, records GUI calls and sounds, and lets
// tests click buttons and drag sliders. Sim runs and component tests use it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/gui/gui.h"
#include "engine/platform.h"
#include "engine/render/render.h"

namespace engine::headless {

// Does everything a render service does except drawing: visibility, LOD choice, render calls.
// Texture copies work on the CPU pixels; camera background textures are not drawn.
class HeadlessRenderSystem : public RenderSystem {
 public:
  void copy_texture(const Texture& src, Texture& dst) override;
  void copy_texture_region(const Texture& src, Rect src_rect, Texture& dst) override;

 protected:
  void draw_camera(Camera& cam, const std::vector<Renderer*>& visible) override;
};

// Records every sound instead of playing it (tests, headless runs).
class CapturingAudioSystem : public AudioSystem {
 public:
  struct Played {
    const AudioSource* source = nullptr;
    std::string object;  // path of the source's object
    std::string clip;    // the clip's asset name
    float pitch = 1;
    float volume = 1;    // effective volume: source volume times the volume scale
    bool one_shot = true;
  };
  void play(const AudioSource& source, const std::shared_ptr<AudioClip>& clip, float pitch, float volume) override;
  void play_clip(const AudioSource& source) override;
  void stop(const AudioSource& source) override;
  std::vector<Played> played;
  size_t stops = 0;
};

// Records every call of each GUI pass instead of drawing, for tests and headless runs.
// A click (or a slider drag) set beforehand is delivered in the chosen pass of the next run.
class RecordingGui : public Gui {
 public:
  enum class Kind { Box, Label, Button, Slider };
  struct Call {
    Kind kind;
    Pass pass;
    Rect rect;
    std::string text;  // empty for sliders
    Color tint;
    float value = 0, lo = 0, hi = 0;  // sliders: the value passed in and the range
    bool result = false;              // buttons: clicked in this pass
  };

  void box(Rect r, const std::string& text) override;
  void label(Rect r, const std::string& text) override;
  bool button(Rect r, const std::string& text) override;
  float horizontal_slider(Rect r, float value, float lo, float hi) override;

  // Calls of the most recent gui() run (both passes), in order.
  const std::vector<Call>& calls() const { return calls_; }
  std::vector<Call> calls_in(Pass p) const;
  // First call of this kind and text in the given pass, or nullptr.
  const Call* find(Kind k, const std::string& text, Pass p = Pass::Repaint) const;

  // In the next gui() run, the first button in `pass` whose rectangle holds the centre of `r`
  // reports true; a click that hits no button is spent in that pass all the same.
  void click(Rect r, Pass pass = Pass::Repaint);
  // Likewise the first slider holding the centre of `r` returns `value`, clamped to its range.
  void drag_slider(Rect r, float value, Pass pass = Pass::Repaint);
  bool click_pending() const { return click_.has_value(); }

  // Headless runs with scripted input, as a drawing GUI answers a person: a button clicks when
  // the left button is released over the button it was pressed on; a slider pressed on follows
  // the pointer while the button is held, clamped to its ends when the pointer leaves it.
  bool follow_pointer = false;
  void gui() override;

 protected:
  void begin_pass(Pass p) override;
  void end_pass(Pass p) override;

 private:
  struct Pending {
    Vec2 point;
    Pass pass;
    float value = 0;
  };
  bool take(std::optional<Pending>& pending, Rect r);
  bool pointer_click(Rect r);
  std::optional<float> pointer_drag(Rect r, float lo, float hi);
  void record(Kind k, Rect r, const std::string& text);
  std::vector<Call> calls_;
  std::optional<Pending> click_, drag_;
  // The widget (by its rectangle) that the held left button was pressed on.
  std::optional<Rect> pressed_;
  bool press_ = false, release_ = false;
};

// Host without a desktop: records web addresses instead of opening them.
class HeadlessPlatform : public Platform {
 public:
  std::string last_url;

 protected:
  bool launch_opener(const std::string& url, Log& log) override;
};

}  // namespace engine::headless
