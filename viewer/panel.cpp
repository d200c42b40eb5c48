// The viewer's control panel: a 240-pixel column at the left edge, drawn in every GUI pass.
#include <string>

#include "engine/engine.h"
#include "engine/gui/gui.h"
#include "viewer/camera.h"

namespace viewer {

using engine::Color;
using engine::Rect;

namespace {

constexpr float kPanelWidth = 240;
// The gap between the two limits stops flicker: x 4.9 opens the panel, 5 to 240 leaves it as it
// is, 241 closes it.
constexpr float kOpenBelowX = 5;
constexpr float kCloseAboveX = 240;
const std::string kRule(57, '-');

// Labels at x 5 span the whole screen so their text is never clipped.
Rect label_rect(float y, Rect screen) { return {5, y, screen.w, screen.h}; }
Rect screen_button(float y) { return {60, y, 120, 20}; }
Rect model_button(float y) { return {100, y, 120, 20}; }

// The cast drops the fraction, so 59.9 shows as "59".
std::string whole_number(float v) { return std::to_string(static_cast<long long>(v)); }

const char* cam_mode_text(int mode) {
  switch (mode) {
    case camera_cs::kFree: return "Cam Free";
    case camera_cs::kChase: return "Cam Chase";
    case camera_cs::kLock: return "Cam Lock";
    default: return "";
  }
}

// Cycles -1, 0, 1, 2 and back to -1, where -1 is the automatic level.
int next_lod(int lod) { return lod < 2 ? lod + 1 : -1; }
int next_body(int body) { return body < 2 ? body + 1 : 0; }
int next_eyes(int eyes) { return eyes < 15 ? eyes + 1 : 0; }

}  // namespace

// The order matters. The open state is settled first, so the pass that opens the panel already
// syncs as open. Drawing comes last, so an edit made by a control reaches the creature in the next
// pass's sync. Without targets, the open state stays untouched.
void camera_cs::on_gui() {
  auto* ui = engine().system<engine::Gui>();
  if (!ui) return;
  if (target.empty()) {
    draw_no_dino_box(*ui);
    return;
  }
  update_open_state();
  sync_selection();
  if (gui) draw_panel(*ui);
}

void camera_cs::draw_no_dino_box(engine::Gui& ui) const {
  const engine::Platform& platform = engine().platform();
  int sw = platform.screen_width(), sh = platform.screen_height();
  ui.color = Color::yellow();
  // The halves are integer divisions: a 1001-pixel width gives 500 - 200 = 300.
  ui.box(Rect(static_cast<float>(sw / 2 - 200), static_cast<float>(sh / 2), 400, 25),
         "No dino found, please drag a dino prefab in your scene");
}

// Opens at the left edge, closes well to the right of the column; between, it keeps its state.
void camera_cs::update_open_state() {
  float mouse_x = engine().input().mouse_position().x;
  if (mouse_x < kOpenBelowX)
    gui = true;
  else if (mouse_x > kCloseAboveX)
    gui = false;
}

void camera_cs::draw_panel(engine::Gui& ui) {
  const engine::Platform& platform = engine().platform();
  Rect screen(0, 0, static_cast<float>(platform.screen_width()), static_cast<float>(platform.screen_height()));
  // Drawn before the colour is set, so the box keeps the colour the pass came with while
  // everything after it is yellow.
  ui.box(Rect(0, 0, kPanelWidth, screen.h), fullname);
  ui.color = Color::yellow();
  draw_keys(ui, screen);
  draw_screen_controls(ui);
  draw_model_controls(ui, screen);
}

void camera_cs::draw_keys(engine::Gui& ui, Rect screen) const {
  // Built once, on the first call. The stored c_str() pointers stay valid because kRule is a
  // constant that is never modified.
  static const std::pair<float, const char*> kKeyLabels[] = {
      {20, "KEYS:"},
      {30, kRule.c_str()},
      {40, "Middle Mouse = Camera/Zoom"},
      {60, "Right Mouse = Spine move"},
      {80, "Left Mouse = Attack/Rise"},
      {100, "W,A,S,D = Moves"},
      {120, "LeftShift = Run/Landing/Fly Down"},
      {140, "Space = Steps/Jump/Takeoff/Fly Up"},
      {160, "Ctrl = Steps/Attack pose"},
      {180, "E = Growl"},
      {200, "Num 1-9 = Idles/Eat/Drink/Sit/Sleep/Die"},
      {220, "SCREEN:"},
      {230, kRule.c_str()},
  };
  for (const auto& [y_pos, text] : kKeyLabels) ui.label(label_rect(y_pos, screen), text);
}

void camera_cs::draw_screen_controls(engine::Gui& ui) {
  ui.label(Rect(5, 250, 55, 20), "Fps " + whole_number(fps));
  if (ui.button(screen_button(250), "Fullscreen")) {
    engine::Platform& platform = engine().platform();
    platform.set_full_screen(!platform.full_screen());
  }
  // The text is chosen before the click is handled, so the new mode's name appears from the next
  // pass. The modulo keeps the mode within 0 to 2, the range cam_mode_text has names for.
  if (ui.button(screen_button(270), cam_mode_text(cammode))) cammode = (cammode + 1) % 3;
  if (ui.button(screen_button(290), wireframe ? "Wireframe : ON" : "Wireframe : OFF")) wireframe = !wireframe;
  if (ui.button(screen_button(310), "Reset World")) engine().load_scene(0);
}

void camera_cs::draw_model_controls(engine::Gui& ui, Rect screen) {
  ui.label(label_rect(360, screen), "MODEL:");
  ui.label(label_rect(370, screen), kRule);
  ui.label(label_rect(390, screen), infos);
  if (ui.button(model_button(390), lod == -1 ? std::string("LOD_Auto") : "LOD_" + std::to_string(lod)))
    lod = next_lod(lod);
  ui.label(label_rect(430, screen), "Dino AI");
  if (ui.button(model_button(430), AI ? "True" : "False")) AI = !AI;
  ui.label(label_rect(450, screen), "Body skin");
  if (ui.button(model_button(450), "Skin " + std::to_string(body))) body = next_body(body);
  ui.label(label_rect(470, screen), "Eyes skin");
  if (ui.button(model_button(470), "Type " + std::to_string(eyes))) eyes = next_eyes(eyes);
  ui.label(label_rect(490, screen), "Model Scale");
  // Assigned in every pass, dragged or not. A drag past the end stops at the limit: 0.9 gives 0.5.
  scale = ui.horizontal_slider(model_button(490), scale, 0.05f, 0.5f);
  ui.label(label_rect(510, screen), "Change Dino");
  if (ui.button(model_button(510), model_name())) {
    // With three targets the index runs 0, 1, 2, 0; with one it stays 0. The list can't be empty
    // here, since on_gui returns earlier in that case.
    dino = static_cast<size_t>(dino) + 1 < target.size() ? dino + 1 : 0;
    // Makes the next sync read the creature's settings into the working copy. Left true, the
    // previous creature's values would be written over the new one's.
    load = false;
  }
}

}  // namespace viewer
