// Live coloring of a tracked page: Coloring3D sits on a model object below the page's
// image-target object and hands the model's material, every frame while live, the page's
// corners in world space, the main camera's view and projection and the camera image, so the
// coloring shader paints the model with the colors the camera sees on the page. The freeze
// button swaps the camera image for a private copy and stops the updates; a second click
// thaws.
//
// Beside the camera image the material gets the paper's color: a material with
// "_PaperPoints" (eight page points on clean paper, rows of u, v, u, v) and "_WhiteBalance" 1
// has "_PaperColor" set every live frame to the color the camera sees there, and the coloring
// shader divides by it so the paper maps to white under any light. Frozen, it keeps its last
// live value like the rest.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "engine/component.h"
#include "engine/math.h"

namespace engine {
class Button;
class Material;
struct RenderTexture;
class Text;
class TypeRegistry;
}  // namespace engine

namespace tracking {
class CameraImageRenderer;
class ImageTargetController;
}  // namespace tracking

namespace coloring {

// Labels of the freeze button; the same words in every language.
inline constexpr const char* kFreezeLabel = "Freeze";
inline constexpr const char* kThawLabel = "Thaw";

// Page corners in the controller's local frame, rows of "_UvPints" in this order:
// C0 top-left, C1 bottom-left, C2 top-right, C3 bottom-right of a page 1 wide and 1/aspect high.
std::array<engine::Vec3, 4> local_page_corners(float aspect_ratio);
// The "_UvPints" matrix: row i is (Wi.x, Wi.y, Wi.z, 1) for the corners carried to world space.
engine::Mat4 corner_rows(const engine::Mat4& local_to_world, float aspect_ratio);
// The world point of the page point `uv` (texture coordinates, v up): bilinear between the
// corner rows, as the coloring shader finds it.
engine::Vec3 page_point(const engine::Mat4& corners, engine::Vec2 uv);

// The paper's color as the camera image shows it at the eight page points of `paper_points`
// (rows of u, v, u, v): each point goes through `view_projection` to the viewport and is
// sampled there; the points within a quarter of the brightest one are averaged, so a shadow or
// a finger over a few of them does not count. None when no point lies in the camera image or
// the brightest is too dark to tell (8 % of full scale at most).
std::optional<engine::Color> paper_color(const tracking::CameraImageRenderer& camera_image, const engine::Mat4& corners,
                                         const engine::Mat4& view_projection, const engine::Mat4& paper_points);

class Coloring3D : public engine::Component {
 public:
  // Set by the scene.
  tracking::CameraImageRenderer* CameraRenderer = nullptr;
  engine::Button* ButtonChange = nullptr;
  // Set up from the scene graph.
  std::shared_ptr<engine::Material> material;
  tracking::ImageTargetController* imageTarget = nullptr;
  engine::Text* buttonText = nullptr;
  // The live camera image; belongs to the tracking layer.
  std::shared_ptr<engine::RenderTexture> renderTexture;
  // Unset until the page is first found; false: live; true: frozen.
  std::optional<bool> freezed;
  // The frozen copy of the camera image; belongs to this component.
  std::shared_ptr<engine::RenderTexture> freezedTexture;

  // Set-up (when created), live update (every frame), clean-up (when destroyed).
  void awake() override;
  void update() override;
  void on_destroy() override;

  // Handlers of the controller's events, the button's click and the renderer's texture.
  void OnTargetFound();
  void OnTargetLost();
  void OnButtonClick();
  void OnCameraTexture(std::shared_ptr<engine::RenderTexture> texture);

  // True when set-up found everything the scene must provide.
  bool wired() const { return wired_; }

  static void register_type(engine::TypeRegistry& registry);

 private:
  // What the scene left out, or empty when the component can run.
  std::string missing_scene_data();
  void release_frozen_copy();
  void freeze();
  void thaw();
  // True when another Coloring3D that this one's button drives is frozen.
  bool another_page_frozen() const;
  // "_PaperColor" from this frame's camera image, when the material asks for white balance.
  void update_paper_color(const engine::Mat4& corners, const engine::Mat4& view_projection);

  bool wired_ = false;
  engine::Color paper_ = engine::Color::white();  // the last estimate; kept while a frame gives none
  int found_listener_ = 0, lost_listener_ = 0, click_listener_ = 0, texture_request_ = 0;
};

}  // namespace coloring
