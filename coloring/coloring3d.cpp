/*
 * Paints a model with the camera's picture of its page. Awake gathers the scene references and
 * subscribes to the camera texture, the target's found and lost events and the button. From the
 * first find on, update hands the material the page corners, camera matrices and live picture on
 * each frame, until a freeze swaps in a copied picture and stops the updates. The state lives in
 * freezed: empty before the first find, then false for live or true for frozen. Handlers rely on
 * the pointers that awake has checked, which wired_ records.
 */
#include "coloring/coloring3d.h"

#include <algorithm>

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
const std::string& paper_points_property() {
  static const std::string name = "_PaperPoints";
  return name;
}
const std::string& white_balance_property() {
  static const std::string name = "_WhiteBalance";
  return name;
}
const std::string& paper_color_property() {
  static const std::string name = "_PaperColor";
  return name;
}

// Paper counts where it is brighter than 8 % of full scale and within a quarter of the brightest point.
constexpr float kDarkestPaper = 0.08f;
constexpr float kPaperShare = 0.75f;

float brightest_channel(const engine::Color& c) { return std::max({c.r, c.g, c.b}); }

}  // namespace

// The page is 1 wide and 1 / aspect_ratio high, centred on the origin: a ratio of 2 gives h =
// 0.25. The order is top left, bottom left, top right, bottom right, and page_point depends on it.
std::array<Vec3, 4> local_page_corners(float aspect_ratio) {
  const float h = 0.5f / aspect_ratio;
  return {Vec3{-0.5f, h, 0}, Vec3{-0.5f, -h, 0}, Vec3{0.5f, h, 0}, Vec3{0.5f, -h, 0}};
}

Mat4 corner_rows(const Mat4& local_to_world, float aspect_ratio) {
  const std::array<Vec3, 4> local = local_page_corners(aspect_ratio);
  Mat4 m;
  for (int i = 0; i < 4; ++i) {
    const Vec3 w = local_to_world.transform_point(local[i]);
    // Row i holds corner i in world space, with 1 in the last column.
    m.at(i, 0) = w.x;
    m.at(i, 1) = w.y;
    m.at(i, 2) = w.z;
    m.at(i, 3) = 1;
  }
  return m;
}

// Blends the corners: uv.x runs from left to right along both edges, then uv.y from the bottom
// edge to the top. The uv (0.25, 1) lies a quarter of the way along the top edge.
Vec3 page_point(const Mat4& corners, engine::Vec2 uv) {
  auto row = [&](int i) { return Vec3{corners.at(i, 0), corners.at(i, 1), corners.at(i, 2)}; };
  const Vec3 top = row(0) + (row(2) - row(0)) * uv.x, bottom = row(1) + (row(3) - row(1)) * uv.x;
  return bottom + (top - bottom) * uv.y;
}

std::optional<engine::Color> paper_color(const tracking::CameraImageRenderer& camera_image, const Mat4& corners,
                                         const Mat4& view_projection, const Mat4& paper_points) {
  std::array<engine::Color, 8> seen;
  int count = 0;
  float brightest = 0;
  for (int i = 0; i < 8; ++i) {
    // Each matrix row packs two uv points, in columns 0 and 1 and in columns 2 and 3. Point 5 is
    // therefore read from row 2, columns 2 and 3.
    const engine::Vec2 uv{paper_points.at(i / 2, (i % 2) * 2), paper_points.at(i / 2, (i % 2) * 2 + 1)};
    const Vec3 p = page_point(corners, uv);
    const engine::Vec4 clip = view_projection * engine::Vec4{p.x, p.y, p.z, 1};
    if (clip.w <= 0) continue;  // behind the camera
    // Dividing by w gives -1 to 1 across the view, which is mapped to 0 to 1: a clip x / w of 0
    // becomes 0.5, the middle.
    const engine::Vec2 at{clip.x / clip.w * 0.5f + 0.5f, clip.y / clip.w * 0.5f + 0.5f};
    // The slot counts only when a color was read; otherwise the next point overwrites it.
    if (!camera_image.shown_color(at, seen[count])) continue;
    brightest = std::max(brightest, brightest_channel(seen[count]));
    ++count;
  }
  // Nothing visible or too dark a picture gives no answer, so the caller can keep its earlier
  // estimate.
  if (count == 0 || brightest <= kDarkestPaper) return std::nullopt;
  engine::Color sum{0, 0, 0, 0};
  int used = 0;
  for (int i = 0; i < count; ++i) {
    // With a brightest point of 0.8, points below 0.6 are dropped, which keeps shadowed or
    // colored-in spots out of the average. The brightest point passes its own test, so used is at
    // least 1 and the division below is defined.
    if (brightest_channel(seen[i]) < kPaperShare * brightest) continue;
    sum.r += seen[i].r, sum.g += seen[i].g, sum.b += seen[i].b;
    ++used;
  }
  return engine::Color{sum.r / used, sum.g / used, sum.b / used, 1};
}

// ---- set-up ----

std::string Coloring3D::missing_scene_data() {
  // More than a check: it also fills buttonText, imageTarget and material, and then returns the
  // first thing missing, or an empty string when all is there. The material is cloned even if a
  // later check fails.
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
  // Set only when every reference was found, so code behind a wired_ test may use them without
  // checking for null.
  wired_ = true;
  // The callbacks capture this, so each returned handle is kept for on_destroy to withdraw.
  texture_request_ = CameraRenderer->request_texture(
      [this](engine::Camera&, std::shared_ptr<engine::RenderTexture> t) { OnCameraTexture(std::move(t)); });
  found_listener_ = imageTarget->target_found.add([this] { OnTargetFound(); });
  lost_listener_ = imageTarget->target_lost.add([this] { OnTargetLost(); });
  click_listener_ = ButtonChange->add_listener([this] { OnButtonClick(); });
}

// ---- live update ----

void Coloring3D::update() {
  // Nothing is written before the first find. While frozen, the material keeps the corners and
  // matrices that belong to the copied picture.
  if (!wired_ || !freezed.has_value() || *freezed) return;
  const tracking::TargetInfo* target = imageTarget->loaded_target();
  if (!target) return;
  const Mat4 corners = corner_rows(imageTarget->game_object().local_to_world(), target->aspect_ratio());
  material->set_matrix(corners_property(), corners);
  engine::Camera* cam = engine::Camera::main(engine());
  Mat4 view, projection;
  // Without a main camera the old matrices stay, but the corners and the picture are still
  // updated.
  if (cam) {
    view = cam->world_to_camera();
    projection = cam->gpu_projection(engine(), false);
    material->set_matrix(view_property(), view);
    material->set_matrix(projection_property(), projection);
  }
  // Written on each live frame, which also puts the live picture back in place of the frozen copy
  // after a thaw.
  material->set_texture(image_property(), renderTexture);
  // The product takes world points to clip space, with the view applied first.
  if (cam) update_paper_color(corners, projection * view);
}

// Only materials that name their paper points take part; with the white balance off the
// paper counts as white, so switching it off shows the colors as the camera sees them.
void Coloring3D::update_paper_color(const Mat4& corners, const Mat4& view_projection) {
  auto points = material->matrices.find(paper_points_property());
  if (points == material->matrices.end()) return;
  auto balance = material->floats.find(white_balance_property());
  // A material without the balance value counts as switched off.
  const bool on = balance != material->floats.end() && balance->second >= 0.5f;
  if (on) {
    // When no paper color can be read, paper_ keeps the last one, so the tint does not jump while
    // the page is hidden or dark.
    if (std::optional<engine::Color> seen = paper_color(*CameraRenderer, corners, view_projection, points->second))
      paper_ = *seen;
  }
  material->set_color(paper_color_property(), on ? paper_ : engine::Color::white());
}

// ---- handlers ----

// One freeze button can serve several pages. A page found for the first time while the
// button's other pages are frozen joins them: it takes this frame's colors and freezes them,
// so the label ("Thaw") and every page agree and the next click thaws them all together.
void Coloring3D::OnTargetFound() {
  // Only the first find sets the state. A page found again stays live or frozen as it was and
  // merely makes the button usable.
  if (!freezed.has_value()) {
    freezed = false;
    if (another_page_frozen()) {
      // The order matters: update runs only while freezed is false, and it must write this frame's
      // corners and matrices before freeze stops further updates.
      update();
      freeze();
    } else {
      buttonText->text = kFreezeLabel;
    }
  }
  ButtonChange->interactable = true;
}

// Losing the page leaves the freeze state and the picture as they are.
void Coloring3D::OnTargetLost() { ButtonChange->interactable = false; }

void Coloring3D::OnButtonClick() {
  // The button may be shared, so a click can arrive before this page was ever found; it is then
  // ignored.
  if (!freezed.has_value()) return;
  if (*freezed) thaw();
  else freeze();
}

void Coloring3D::freeze() {
  freezed = true;
  buttonText->text = kThawLabel;
  release_frozen_copy();
  if (renderTexture) {
    // The copy has the size of the live texture and is separate from it, so later camera pictures
    // cannot change the frozen one. If no texture has arrived yet, freezedTexture stays null and
    // the material gets that.
    freezedTexture = engine::RenderTexture::create(renderTexture->width, renderTexture->height, false);
    if (auto* rs = engine().system<engine::RenderSystem>()) rs->copy_texture(*renderTexture, *freezedTexture);
  }
  material->set_texture(image_property(), freezedTexture);
}

void Coloring3D::thaw() {
  // Clearing the flag lets the next update run, and that rebinds the live picture.
  freezed = false;
  buttonText->text = kFreezeLabel;
  release_frozen_copy();
}

bool Coloring3D::another_page_frozen() const {
  const engine::Scene* scene = has_engine() ? engine().scene() : nullptr;
  if (!scene) return false;
  bool frozen = false;
  scene->for_each_object([&](engine::GameObject& o) {
    // Counts only wired components on the same button, so pages with a button of their own do not
    // affect each other.
    for (const Coloring3D* c : o.get_components<Coloring3D>())
      if (c != this && c->wired_ && c->ButtonChange == ButtonChange && c->freezed.value_or(false)) frozen = true;
  });
  return frozen;
}

// Only stores the texture; the next live update or freeze picks it up.
void Coloring3D::OnCameraTexture(std::shared_ptr<engine::RenderTexture> texture) { renderTexture = std::move(texture); }

void Coloring3D::release_frozen_copy() {
  // May be called with no copy held, as happens on the first freeze.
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
  // An unwired component never subscribed, and its pointers may be null, so it must stop here.
  // Clearing wired_ also makes a second call harmless.
  if (!wired_) return;
  wired_ = false;
  imageTarget->target_found.remove(found_listener_);
  imageTarget->target_lost.remove(lost_listener_);
  ButtonChange->remove_listener(click_listener_);
  CameraRenderer->cancel_texture_request(texture_request_);
}

// ---- scene type ----

void Coloring3D::register_type(engine::TypeRegistry& registry) {
  // Here freezed reads as null before the first find and as true or false after it; fields marked
  // read_only are filled at run time.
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
