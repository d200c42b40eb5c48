// The creature viewer's camera controller: collects the scene's creatures, keeps one
// selected, places the camera in free, chase or lock mode, counts frames per second,
// brackets its camera's rendering with the wireframe switch, and draws the control panel
// that edits a working copy of the selected creature's options.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/math.h"

namespace engine {
class Gui;
class TypeRegistry;
}  // namespace engine

namespace viewer {

struct ViewerSpecies;

class camera_cs : public engine::Component {
 public:
  static constexpr int kFree = 0, kChase = 1, kLock = 2;

  // Registers "camera_cs" with its fields: `target` settable from the scene, the rest
  // read-only (traces and tests).
  static void register_type(engine::TypeRegistry& registry);

  void start() override;
  void update() override;
  void on_gui() override;
  void on_pre_render(engine::Camera&) override;
  void on_post_render(engine::Camera&) override;

 private:
  // ---- fields, in declaration order ----
  // The creature component of each known species that was last selected.
  engine::Component* arge = nullptr;
  engine::Component* pachy = nullptr;
  engine::Component* igua = nullptr;
  engine::Component* styra = nullptr;
  engine::Component* kent = nullptr;
  engine::Component* bary = nullptr;
  engine::Component* carn = nullptr;
  engine::Component* quet = nullptr;
  engine::Component* galli = nullptr;
  engine::Component* proto = nullptr;
  engine::Component* dimo = nullptr;
  engine::Component* oura = nullptr;
  engine::Component* troo = nullptr;
  int32_t cammode = kFree;
  bool wireframe = false;
  bool gui = false;  // the panel is open
  float yadd = 0;
  float distance = 0;
  float zoom = 0;
  float x = 0;  // yaw
  float y = 0;  // pitch (free) or pitch added to the creature's angle about z (chase)
  engine::Vec3 distanceVector;
  float timer = 0;
  float frame = 0;
  float fps = 0;
  std::vector<engine::GameObject*> target;
  std::string fullname;
  std::string infos;
  int32_t lod = 0;
  int32_t body = 0;
  int32_t eyes = 0;
  int32_t dino = 0;
  float scale = 0;
  bool load = false;
  bool AI = false;

  // ---- per frame ----
  engine::GameObject* selected() const;
  void count_frame();
  void apply_zoom();
  void place_camera(engine::GameObject& creature);
  void place_free(engine::GameObject& creature);
  void place_chase(engine::GameObject& creature);
  void follow(engine::GameObject& creature, engine::Quat rotation);

  // ---- GUI pass ----
  engine::Component*& slot(int index);
  void sync_selection();
  void read_creature(engine::GameObject& creature, const ViewerSpecies& row);
  void write_creature(engine::Component& creature);
  void update_open_state();
  void draw_no_dino_box(engine::Gui& ui) const;
  void draw_panel(engine::Gui& ui);
  void draw_keys(engine::Gui& ui, engine::Rect screen) const;
  void draw_screen_controls(engine::Gui& ui);
  void draw_model_controls(engine::Gui& ui, engine::Rect screen);
  std::string model_name() const;
};

// Registers every component type of the viewer.
void register_viewer_types();

}  // namespace viewer
