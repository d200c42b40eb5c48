#include "coloring/coloring3d.h"

#include "engine/engine.h"
#include "engine/gui/ui.h"
#include "engine/reflect.h"
#include "engine/render/render.h"
#include "tracking/ar.h"

namespace coloring {

using engine::Mat4;
using engine::Vec3;

namespace {

// Property names, built once: the live update writes them every frame without allocating.
const std::string& corners_property() {
  static const std::string name = "_UvPints";
  return name;
}
const std::string& view_property() {
  static const std::string name = "_RenderingViewMatrix";
  return name;
}
const std::string& projection_property() {
  static const std::string name = "_RenderingProjectMatrix";
  return name;
}
const std::string& image_property() {
  static const std::string name = "_MainTex";
  return name;
}

}  // namespace

std::array<Vec3, 4> local_page_corners(float aspect_ratio) {
  const float h = 0.5f / aspect_ratio;
  return {Vec3{-0.5f, h, 0}, Vec3{-0.5f, -h, 0}, Vec3{0.5f, h, 0}, Vec3{0.5f, -h, 0}};
}

Mat4 corner_rows(const Mat4& local_to_world, float aspect_ratio) {
  const std::array<Vec3, 4> local = local_page_corners(aspect_ratio);
  Mat4 m;
  for (int i = 0; i < 4; ++i) {
    const Vec3 w = local_to_world.transform_point(local[i]);
    m.at(i, 0) = w.x;
    m.at(i, 1) = w.y;
    m.at(i, 2) = w.z;
    m.at(i, 3) = 1;
  }
  return m;
}

// ---- set-up ----

std::string Coloring3D::missing_scene_data() {
  engine::GameObject& self = game_object();
  if (ButtonChange) {
    engine::GameObject* label = ButtonChange->game_object().find_child("Text");
    buttonText = label ? label->get_component<engine::Text>() : nullptr;
  }
  imageTarget = self.get_component_in_parent<tracking::ImageTargetController>();
  engine::Renderer* renderer = self.get_component<engine::Renderer>();
  if (renderer && !renderer->materials.empty() && renderer->materials[0]) {
    // This object's own instance: nothing else that shares the material sees its properties.
    renderer->materials[0] = renderer->materials[0]->clone();
    material = renderer->materials[0];
  }
  if (!renderer) return "no mesh renderer on the object";
  if (!material) return "its mesh renderer has no material";
  if (!imageTarget) return "no image-target controller on the object or its ancestors";
  if (!ButtonChange) return "no ButtonChange button";
  if (!buttonText) return "ButtonChange " + ButtonChange->game_object().path() + " has no child \"Text\" with a text";
  if (!CameraRenderer) return "no CameraRenderer";
  return {};
}

void Coloring3D::awake() {
  const std::string missing = missing_scene_data();
  if (!missing.empty()) {
    if (has_engine()) engine().log().line(game_object().path() + ": Coloring3D: " + missing + "; the page's colors stay off");
    return;
  }
  wired_ = true;
  texture_request_ = CameraRenderer->request_texture(
      [this](engine::Camera&, std::shared_ptr<engine::RenderTexture> t) { OnCameraTexture(std::move(t)); });
  found_listener_ = imageTarget->target_found.add([this] { OnTargetFound(); });
  lost_listener_ = imageTarget->target_lost.add([this] { OnTargetLost(); });
  click_listener_ = ButtonChange->add_listener([this] { OnButtonClick(); });
}

// ---- live update ----

void Coloring3D::update() {
  if (!wired_ || !freezed.has_value() || *freezed) return;
  const tracking::TargetInfo* target = imageTarget->loaded_target();
  if (!target) return;
  material->set_matrix(corners_property(), corner_rows(imageTarget->game_object().local_to_world(), target->aspect_ratio()));
  if (engine::Camera* cam = engine::Camera::main(engine())) {
    material->set_matrix(view_property(), cam->world_to_camera());
    material->set_matrix(projection_property(), cam->gpu_projection(engine(), false));
  }
  material->set_texture(image_property(), renderTexture);
}

// ---- handlers ----

void Coloring3D::OnTargetFound() {
  if (!freezed.has_value()) {
    buttonText->text = kFreezeLabel;
    freezed = false;
  }
  ButtonChange->interactable = true;
}

void Coloring3D::OnTargetLost() { ButtonChange->interactable = false; }

void Coloring3D::OnButtonClick() {
  if (!freezed.has_value()) return;
  if (!*freezed) {
    freezed = true;
    buttonText->text = kThawLabel;
    release_frozen_copy();
    if (renderTexture) {
      freezedTexture = engine::RenderTexture::create(renderTexture->width, renderTexture->height, false);
      if (auto* rs = engine().system<engine::RenderSystem>()) rs->copy_texture(*renderTexture, *freezedTexture);
    }
    material->set_texture(image_property(), freezedTexture);
  } else {
    freezed = false;
    buttonText->text = kFreezeLabel;
    release_frozen_copy();
  }
}

void Coloring3D::OnCameraTexture(std::shared_ptr<engine::RenderTexture> texture) { renderTexture = std::move(texture); }

void Coloring3D::release_frozen_copy() {
  if (!freezedTexture) return;
  freezedTexture->release();
  freezedTexture.reset();
}

// ---- clean-up ----

// The controller, the button and the renderer outlive this call (a scene unloads its components
// before it frees any object), so the subscriptions are withdrawn: nothing calls a destroyed
// component later.
void Coloring3D::on_destroy() {
  release_frozen_copy();
  if (!wired_) return;
  wired_ = false;
  imageTarget->target_found.remove(found_listener_);
  imageTarget->target_lost.remove(lost_listener_);
  ButtonChange->remove_listener(click_listener_);
  CameraRenderer->cancel_texture_request(texture_request_);
}

// ---- scene type ----

void Coloring3D::register_type(engine::TypeRegistry& registry) {
  engine::TypeBuilder<Coloring3D>("Coloring3D")
      .field("CameraRenderer", &Coloring3D::CameraRenderer)
      .field("ButtonChange", &Coloring3D::ButtonChange)
      .read_only("material", &Coloring3D::material)
      .read_only("imageTarget", &Coloring3D::imageTarget)
      .read_only("buttonText", &Coloring3D::buttonText)
      .read_only("renderTexture", &Coloring3D::renderTexture)
      .property("freezed", [](const Coloring3D& c) { return c.freezed ? engine::Json(*c.freezed) : engine::Json(nullptr); })
      .read_only("freezedTexture", &Coloring3D::freezedTexture)
      .add(registry);
}

}  // namespace coloring
