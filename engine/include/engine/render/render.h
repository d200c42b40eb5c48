// Scene-side rendering types: meshes, materials, renderers, LOD groups, cameras, lights,
// line renderers, render textures, and the render service interface. The GL backend
// (engine/backends/gl) draws them; the headless one (engine/backends/headless) computes
// visibility and LOD choice without drawing.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/assets.h"
#include "engine/component.h"
#include "engine/engine.h"
#include "engine/result.h"

namespace engine {

struct Mesh : Asset {
  std::vector<Vec3> positions;
  std::vector<Vec3> normals;
  std::vector<Vec2> uvs;  // v grows upwards: (0, 0) is the bottom-left of a texture image
  std::vector<std::array<uint16_t, 4>> joints;  // skinned meshes
  std::vector<Vec4> weights;
  std::vector<uint32_t> indices;  // triangles
  struct SubMesh {
    uint32_t first_index = 0, index_count = 0;  // one per material
  };
  std::vector<SubMesh> submeshes;
  Vec3 bounds_min, bounds_max;
  uint32_t version = 0;
  uintptr_t device_handle = 0;  // owned by the renderer backend

  size_t triangle_count() const { return indices.size() / 3; }
  bool skinned() const { return !joints.empty() && joints.size() == positions.size() && weights.size() == positions.size(); }
  void recompute_bounds();
  void recompute_normals();
  ~Mesh() override;  // frees the device copy, if any
};

// Named properties map onto shader uniforms of the same names. Built-in shaders: "standard"
// (_MainTex times _Color, one directional light plus ambient), "unlit" (_MainTex times _Color)
// and "coloring" (samples _MainTex where the page point of each texture coordinate shows on
// screen: rows of _UvPints are the page corners top-left, bottom-left, top-right, bottom-right;
// then _RenderingViewMatrix and _RenderingProjectMatrix; divided by _PaperColor when set).
class Material : public Asset {
 public:
  std::string shader = "standard";  // "standard", "unlit", "coloring", or a shader asset path
  std::map<std::string, Mat4> matrices;
  std::map<std::string, std::shared_ptr<Texture>> textures;
  std::map<std::string, Color> colors;
  std::map<std::string, float> floats;
  std::map<std::string, Vec4> vectors;

  std::shared_ptr<Texture> main_texture() const;          // "_MainTex"
  void set_main_texture(std::shared_ptr<Texture> t) { textures["_MainTex"] = std::move(t); }
  Color color() const;                                     // "_Color", white by default
  void set_matrix(const std::string& n, const Mat4& m) { matrices[n] = m; }
  void set_texture(const std::string& n, std::shared_ptr<Texture> t) { textures[n] = std::move(t); }
  void set_vector(const std::string& n, Vec4 v) { vectors[n] = v; }
  void set_color(const std::string& n, Color c) { colors[n] = c; }
  void set_float(const std::string& n, float f) { floats[n] = f; }
  std::shared_ptr<Material> clone() const;
};

// Material files (JSON): {"shader": "coloring", "colors": {"_Color": [1, 1, 1, 1]},
// "floats": {"_Gloss": 0.2}, "vectors": {...}, "textures": {"_MainTex": "textures/page.png"}}.
// Texture paths are asset paths below the asset root. nullptr with "file: field: problem".
Result<std::shared_ptr<Material>> load_material_file(const std::filesystem::path& file, AssetStore& assets);
// Lets AssetStore::load<Material> (and scene fields naming materials) read material files.
void register_material_loader(AssetStore& assets);

class Renderer : public Component {
 public:
  // Per-object material instances (instancing a prefab clones the shared ones).
  std::vector<std::shared_ptr<Material>> materials;
  bool cast_shadows = true;
  Material* material(size_t i) const { return i < materials.size() ? materials[i].get() : nullptr; }
  // Seen by any camera in the last rendered frame (frustum test).
  bool is_visible() const { return visible_; }
  void set_visible(bool v) { visible_ = v; }
  // False while the object's LOD group shows another level.
  bool lod_shown = true;
  virtual const Mesh* render_mesh() const = 0;
  size_t triangle_count() const { const Mesh* m = render_mesh(); return m ? m->triangle_count() : 0; }
  // World-space bounds of the mesh; for skinned meshes the bind-pose box grown by the posed bones.
  // Inside a transform pass (Scene::TransformPass) they are computed once and kept for the pass,
  // so the LOD choice and culling share them.
  void world_bounds(Vec3& mn, Vec3& mx) const;

 protected:
  virtual void compute_world_bounds(Vec3& mn, Vec3& mx) const;

 private:
  bool visible_ = false;
  mutable uint64_t bounds_pass_ = 0;
  mutable Vec3 bounds_min_, bounds_max_;
};

class MeshRenderer : public Renderer {
 public:
  std::shared_ptr<Mesh> mesh;
  const Mesh* render_mesh() const override { return mesh.get(); }
};

class SkinnedMeshRenderer : public Renderer {
 public:
  std::shared_ptr<Mesh> mesh;
  std::vector<GameObject*> bones;       // joint order of the mesh
  std::vector<Mat4> inverse_bind;       // one per bone
  GameObject* root_bone = nullptr;
  const Mesh* render_mesh() const override { return mesh.get(); }
  // Joint matrices for the current pose (bone world * inverse bind), relative to this object.
  // A missing bone keeps its bind pose (identity).
  void joint_matrices(std::vector<Mat4>& out) const;

 protected:
  void compute_world_bounds(Vec3& mn, Vec3& mx) const override;
};

// Chooses one level of renderers by the object's height on screen.
class LODGroup : public Component {
 public:
  struct Level {
    float screen_height = 0;  // relative height above which this level is used (0..1)
    std::vector<Renderer*> renderers;
  };
  std::vector<Level> levels;
  // Forces a level; -1 hands the choice back to the runtime.
  void force_lod(int level) { forced_ = level; }
  int forced_lod() const { return forced_; }
  int current_lod() const { return current_; }
  void set_current_lod(int l) { current_ = l; }
  // Level the group would use for a relative screen height; -1 when below the last level (culled).
  int level_for_screen_height(float relative_height) const;
  // Shows the chosen level's renderers only (-1 hides all); sets current_lod.
  void apply(int level);
  // Height of the group's bounds on screen relative to the screen height, for a camera.
  float relative_screen_height(Engine& e, const Camera& cam) const;

 private:
  int forced_ = -1;
  int current_ = 0;
};

struct RenderTexture : Texture {
  static std::shared_ptr<RenderTexture> create(int w, int h, bool depth = true);
  void release();  // frees device memory; the object stays usable (recreated on next use)
  bool released = false;
  bool has_depth = true;
  ~RenderTexture() override;
};

// Device copies of meshes and textures. Every drawing backend registers itself while it lives,
// and several may live at once (two engines, each with its own context): a mesh or render
// texture that dies, or a render texture released, is reported to each of them, and each
// frees only the copies it made itself. Main thread only.
class GpuResources {
 public:
  virtual ~GpuResources() { remove(this); }
  virtual void release_texture(Texture& t) = 0;
  virtual void release_mesh(Mesh& m) = 0;
  // From the backend's constructor; remove() first thing in its destructor, before it frees
  // its copies, so nothing reaches a backend on its way out.
  static void add(GpuResources* r);
  static void remove(GpuResources* r);
  // Reports to every registered backend.
  static void release_everywhere(Texture& t);
  static void release_everywhere(Mesh& m);
};

// Clip-space convention of the graphics device.
struct DeviceConvention {
  bool depth_zero_to_one = false;       // clip z in [0, w] instead of [-w, w]
  bool render_targets_flipped = false;  // render textures stored with the top row first
};

struct Ray {
  Vec3 origin, direction;
};

// A pinhole lens in pixels of a width x height image (x right, y down, origin at the image's
// top-left corner): focal lengths fx, fy and principal point cx, cy.
struct PinholeLens {
  int width = 0, height = 0;
  float fx = 0, fy = 0, cx = 0, cy = 0;
};

// The part of a w x h image (pixels, top-left origin) that a vw x vh viewport shows when the
// image is scaled to cover the viewport and centred (aspect-fill, centred crop).
Rect aspect_fill_crop(float w, float h, float vw, float vh);

// GL projection (view space looking down -Z) of a lens whose image is aspect-filled into a
// vw x vh viewport: a point the lens images at pixel (u, v) lands where that pixel of the
// image shows in the viewport.
Mat4 lens_projection(const PinholeLens& lens, float vw, float vh, float near_z, float far_z);

class Camera : public Component {
 public:
  enum class Clear { Skybox, SolidColor, Depth, Nothing };
  float field_of_view = 60;  // vertical, degrees
  float near_clip = 0.3f;
  float far_clip = 1000;
  Clear clear = Clear::Skybox;
  Color background{0.19f, 0.30f, 0.47f, 1};
  float depth = 0;            // cameras render in ascending depth
  Rect viewport{0, 0, 1, 1};  // normalized
  std::shared_ptr<RenderTexture> target;  // null: the screen
  // When set, the projection follows this lens (its image aspect-filled into the viewport)
  // instead of field_of_view.
  std::optional<PinholeLens> lens;
  // When set, drawn over the whole viewport after a Skybox or SolidColor clear, behind
  // everything the camera draws (bottom-left texel at the viewport's bottom-left).
  std::shared_ptr<Texture> background_texture;

  // The first enabled camera tagged "MainCamera" (else the first camera) of the active scene.
  static Camera* main(Engine& e);
  // The camera rendering right now (between its before- and after-render calls), else nullptr.
  static Camera* current();
  static void set_current(Camera* c);

  float aspect(Engine& e) const;
  // Pixel size of the viewport on the surface the camera draws on.
  Vec2 viewport_size(Engine& e) const;
  // World to camera space: camera looks down -Z (right-handed view space, as GL expects).
  Mat4 world_to_camera() const;
  Mat4 projection(Engine& e) const;  // GL convention
  // Projection converted to the device's clip-space convention; `into_texture` flips Y where
  // the device stores render targets upside down.
  Mat4 gpu_projection(Engine& e, bool into_texture) const;
  // Pixel (origin bottom-left) to a world ray.
  Ray screen_point_to_ray(Engine& e, Vec2 pixel) const;
  Vec3 world_to_screen_point(Engine& e, Vec3 world) const;  // x, y pixels (bottom-left), z depth
};

class Light : public Component {
 public:
  enum class Type { Directional, Point } type = Type::Directional;
  Color color = Color::white();
  float intensity = 1;
  Color ambient{0.35f, 0.35f, 0.4f, 1};
};

class LineRenderer : public Component {
 public:
  std::vector<Vec3> points;
  float start_width = 0.1f, end_width = 0.1f;
  Color start_color = Color::white(), end_color = Color::white();
  bool use_world_space = true;
  std::shared_ptr<Material> material;
};

struct RenderStats {
  int cameras = 0;
  int draw_calls = 0;
  size_t triangles = 0;  // drawn (or, headless, that would be drawn) in the last frame
};

// The render service. Implementations: GL (windowed/offscreen), headless (no drawing).
// render() runs the frame protocol for every camera in depth order: current camera set,
// before-render calls, LOD choice and frustum test, draw, after-render calls.
class RenderSystem : public System {
 public:
  bool wireframe = false;  // global switch, honoured per camera while it renders
  // Copies src into dst on the device (sizes may differ: scaled).
  virtual void copy_texture(const Texture& src, Texture& dst) = 0;
  // Copies the region `src_rect` of src (pixels, top-left origin, fractions allowed) into the
  // whole of dst, scaled with bilinear filtering.
  virtual void copy_texture_region(const Texture& src, Rect src_rect, Texture& dst) = 0;
  // Reads back the last frame the main camera drew (RGBA, top row first); false when not drawing.
  virtual bool read_pixels(std::vector<uint8_t>& rgba, int& w, int& h) { (void)rgba; (void)w; (void)h; return false; }
  // Reads a texture's device pixels (RGBA, top row first); false when not drawing.
  virtual bool read_texture(const Texture& t, std::vector<uint8_t>& rgba) { (void)t; (void)rgba; return false; }
  virtual bool draws() const { return false; }
  virtual DeviceConvention convention() const { return {}; }
  // Writes what read_pixels returns as a PNG; fails when there is nothing to write or the file cannot be.
  Status save_screenshot(const std::filesystem::path& file);

  void render() override;
  const RenderStats& stats() const { return stats_; }
  // A destroyed renderer leaves its LOD group; a destroyed group shows all its renderers.
  void on_component_destroyed(Component& c) override;
  // Skinned renderers forget destroyed bones (a missing bone keeps its bind pose).
  void on_object_destroyed(GameObject& o) override;
  void on_scene_unloading(Scene&) override {
    unloading_ = true;
    forget_lists();
  }
  void on_scene_loaded(Scene&) override {
    unloading_ = false;
    forget_lists();
  }

  // Enabled cameras on active objects of the active scene, ascending depth (stable).
  static std::vector<Camera*> cameras_in_order(Engine& e);
  // Every enabled renderer on an active object, in scene order.
  static std::vector<Renderer*> active_renderers(Engine& e);
  // What Camera::main answers, from this service's own lists.
  Camera* main_camera();
  // Frustum test of world-space bounds against a view-projection matrix (GL clip space).
  static bool in_frustum(const Mat4& view_proj, Vec3 mn, Vec3 mx);

 protected:
  // Draws one camera's visible renderers; called between its before- and after-render calls.
  virtual void draw_camera(Camera& cam, const std::vector<Renderer*>& visible) = 0;
  virtual void begin_frame_draw() {}
  virtual void end_frame_draw() {}
  RenderStats stats_;

 private:
  void choose_lods(Camera& cam);
  // Renderers, cameras and LOD groups of the scene in scene order, active or not; rebuilt when
  // the scene's structure changes.
  void refresh_lists();
  void forget_lists();
  std::vector<Camera*> live_cameras_in_order();
  bool unloading_ = false;  // the whole scene goes: nothing to keep consistent
  const Scene* listed_scene_ = nullptr;
  uint64_t listed_version_ = 0;
  std::vector<Renderer*> renderers_;
  std::vector<Camera*> cameras_;
  std::vector<LODGroup*> lod_groups_;
  std::vector<Renderer*> live_renderers_, visible_;  // scratch of render()
};

class TypeRegistry;
// Registers Camera, Light, MeshRenderer, SkinnedMeshRenderer, LineRenderer and LODGroup.
void register_render_types(TypeRegistry& registry);

}  // namespace engine
