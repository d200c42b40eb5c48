#include "viewer/camera.h"

#include "engine/engine.h"
#include "engine/render/render.h"
#include "viewer/creature_fields.h"
#include "viewer/species_table.h"

namespace viewer {

using engine::GameObject;
using engine::Quat;
using engine::Vec3;

namespace {
constexpr float kFreeTurn = 5;        // degrees per unit of mouse axis, both axes in free mode
constexpr float kChaseYawTurn = 10;   // degrees per unit of "Mouse X" in chase mode
constexpr float kChaseYawLag = 0.05f; // share of the yaw difference caught up per frame
constexpr float kZoomStep = 2;
constexpr int kMiddleButton = 2;
}  // namespace

void camera_cs::start() {
  if (target.empty()) target = engine().find_with_tag("Dino");
}

GameObject* camera_cs::selected() const {
  if (dino < 0 || static_cast<size_t>(dino) >= target.size()) return nullptr;
  return target[static_cast<size_t>(dino)];
}

std::string camera_cs::model_name() const {
  GameObject* creature = selected();
  GameObject* model = creature ? creature->first_child() : nullptr;
  return model ? model->name : std::string{};
}

// ---- per frame ----

void camera_cs::update() {
  if (target.empty()) return;
  count_frame();
  apply_zoom();
  if (GameObject* creature = selected()) place_camera(*creature);
}

void camera_cs::count_frame() {
  frame += 1;
  timer += engine().time().delta_time;
  if (timer > 1) {
    fps = frame;
    timer = 0;
    frame = 0;
  }
}

// Zooming in stops at the first step that reaches `distance`; zooming out is unbounded.
void camera_cs::apply_zoom() {
  float wheel = engine().input().axis("Mouse ScrollWheel");
  if (wheel > 0 && zoom < distance)
    zoom += kZoomStep;
  else if (wheel < 0)
    zoom -= kZoomStep;
}

void camera_cs::place_camera(GameObject& creature) {
  float s = creature.local_scale.x;
  distanceVector = Vec3(0, yadd * s, (zoom - distance) * s);
  switch (cammode) {
    case kFree: place_free(creature); break;
    case kChase: place_chase(creature); break;
    case kLock: game_object().look_at(creature.position(), Vec3::up()); break;
    default: break;
  }
}

void camera_cs::place_free(GameObject& creature) {
  const engine::Input& in = engine().input();
  if (in.mouse_button(kMiddleButton)) {
    x += in.axis("Mouse X") * kFreeTurn;
    y -= in.axis("Mouse Y") * kFreeTurn;
  }
  follow(creature, Quat::euler(y, x, 0));
}

// Only the yaw lags behind the creature; pitch follows the creature's angle about z.
void camera_cs::place_chase(GameObject& creature) {
  const engine::Input& in = engine().input();
  Vec3 angles = creature.euler_angles();
  bool dragging = in.mouse_button(kMiddleButton);
  if (dragging) {
    y -= in.axis("Mouse Y") * kFreeTurn;
    x += in.axis("Mouse X") * kChaseYawTurn;
  } else {
    x += kChaseYawLag * engine::mathf::delta_angle(x, angles.y);
  }
  follow(creature, Quat::euler(angles.z + y, x, 0));
}

void camera_cs::follow(GameObject& creature, Quat rotation) {
  GameObject& camera = game_object();
  camera.set_rotation(rotation);
  camera.set_position(creature.position() + rotation * distanceVector);
}

// ---- wireframe bracket ----

void camera_cs::on_pre_render(engine::Camera&) {
  if (auto* renderer = engine().system<engine::RenderSystem>()) renderer->wireframe = wireframe;
}

void camera_cs::on_post_render(engine::Camera&) {
  if (auto* renderer = engine().system<engine::RenderSystem>()) renderer->wireframe = false;
}

// ---- selection sync ----

engine::Component*& camera_cs::slot(int index) {
  // Declaration order of the species references.
  static constexpr engine::Component* camera_cs::*kSlots[] = {
      &camera_cs::arge,  &camera_cs::pachy, &camera_cs::igua,  &camera_cs::styra, &camera_cs::kent,
      &camera_cs::bary,  &camera_cs::carn,  &camera_cs::quet,  &camera_cs::galli, &camera_cs::proto,
      &camera_cs::dimo,  &camera_cs::oura,  &camera_cs::troo};
  return this->*kSlots[index];
}

// Reads a newly selected creature once; afterwards, while the panel is open, the working
// copy is written back every pass. Species without a row are never touched.
void camera_cs::sync_selection() {
  GameObject* creature = selected();
  if (!creature) return;
  const ViewerSpecies* row = find_viewer_species(model_name());
  if (!row) return;
  if (!load) {
    read_creature(*creature, *row);
    return;
  }
  if (!gui) return;
  if (engine::Component* component = slot(row->slot)) write_creature(*component);
}

void camera_cs::read_creature(GameObject& creature, const ViewerSpecies& row) {
  // An object named like a species but without its creature component is left alone.
  engine::Component* component = creature.get_component(row.component);
  if (!component) return;
  slot(row.slot) = component;
  yadd = row.yadd;
  distance = row.distance;
  fullname = std::string(row.fullname);
  read_field(*component, "infos", infos);
  read_field(*component, "AI", AI);
  read_field(*component, "BodySkin", body);
  read_field(*component, "EyesSkin", eyes);
  read_field(*component, "LodLevel", lod);
  read_field(*component, "scale", scale);
  load = true;
}

void camera_cs::write_creature(engine::Component& creature) {
  read_field(creature, "infos", infos);
  write_field(creature, "AI", AI);
  write_field(creature, "BodySkin", static_cast<int>(body));
  write_field(creature, "EyesSkin", static_cast<int>(eyes));
  write_field(creature, "LodLevel", static_cast<int>(lod));
  write_field(creature, "scale", scale);
}

}  // namespace viewer
