// The GL renderer behind make_gl_renderer: device copies of meshes and textures, programs,
// the frame's framebuffer.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "closed_parts.h"
#include "engine_gl/gl.h"

namespace engine::gl {

class GlRenderer final : public GlRenderSystem {
 public:
  explicit GlRenderer(std::shared_ptr<Context> context);
  Status register_built_in_shaders();
  ~GlRenderer() override;

  void copy_texture(const Texture& src, Texture& dst) override;
  void copy_texture_region(const Texture& src, Rect src_rect, Texture& dst) override;
  bool read_pixels(std::vector<uint8_t>& rgba, int& w, int& h) override;
  bool read_texture(const Texture& t, std::vector<uint8_t>& rgba) override;
  bool draws() const override { return true; }
  void end_frame() override;

  void release_texture(Texture& t) override;
  void release_mesh(Mesh& m) override;

  Status register_shader(const std::string& name, const std::string& vertex, const std::string& fragment) override;
  unsigned frame_framebuffer() const override { return frame_.fbo; }
  int frame_width() const override { return frame_.w; }
  int frame_height() const override { return frame_.h; }
  unsigned texture_name(const std::shared_ptr<Texture>& t) override;
  bool gles() const override { return gles_; }
  const std::shared_ptr<Context>& context() const override { return context_; }
  const std::string& shader_header() const override { return header_; }
  size_t device_copies() const override { return textures_.size() + meshes_.size(); }

 protected:
  void begin_frame_draw() override;
  void draw_camera(Camera& cam, const std::vector<Renderer*>& visible) override;

 private:
  struct Program {
    unsigned id = 0;
    struct Uniform {
      std::string name;
      unsigned type;
      int location;
    };
    std::vector<Uniform> material_uniforms;
    int u_model = -1, u_view = -1, u_proj = -1, u_skinned = -1, u_light_dir = -1, u_light_color = -1,
        u_ambient = -1;
    std::unique_ptr<Program> rigid;  // the same program for meshes drawn without bones
    // Where the output alpha comes from: _Color's alpha times _MainTex's, always one (opaque),
    // or unknown (a program registered from outside).
    enum class Alpha { ColorTimesTexture, One, Unknown } alpha = Alpha::Unknown;
  };
  struct GpuTexture {
    unsigned tex = 0, fbo = 0, depth = 0;
    int w = 0, h = 0;
    uint32_t version = 0;
    bool target = false;
    bool owned = false;  // `owner` was known when the entry was made
    bool opaque = false;  // every texel's alpha is one (known for uploaded pixels only)
    std::weak_ptr<Texture> owner;
  };
  struct GpuMesh {
    unsigned vao = 0, ebo = 0;
    unsigned vbo[5] = {};
    uint32_t version = 0;
    // After the mesh's own indices (from `parts_first` on): each submesh's triangles again,
    // closed parts first, for draws with back faces culled.
    uint32_t parts_first = 0;
    std::vector<ClosedPartOrder::Ranges> parts;
  };
  struct FrameTarget {
    unsigned fbo = 0, color = 0, depth = 0;
    int w = 0, h = 0;
  };
  struct LightState {
    Vec3 dir{0, 0, 1};
    Color color{0, 0, 0, 1};
    Color ambient{0.35f, 0.35f, 0.4f, 1};
  };

  Result<Program> build_program(const std::string& vertex, const std::string& fragment);
  void delete_program(Program& p);
  Program* program_for(const Material& m);
  GpuTexture& device_texture(const Texture& t, const std::shared_ptr<Texture>* owner = nullptr);
  void upload(GpuTexture& g, const Texture& t);
  void ensure_framebuffer(GpuTexture& g);
  GpuMesh& device_mesh(const Mesh& m);
  void resize_frame(int w, int h);
  LightState scene_light();
  void draw_renderer(const Renderer& r, const Mat4& view, const Mat4& proj, const LightState& light);
  void bind_material(Program& p, const Material& m);
  void watch_near_plane(const Mat4& view, const Mat4& proj);
  void draw_chunks(const GpuMesh& gm, const std::vector<ClosedPartOrder::Chunk>& chunks, const Mat4& clip);
  bool draws_opaque(const Renderer& r, size_t submeshes);
  // Whether back faces of `r`'s closed parts may be culled by `cam` (the near plane clear of
  // its bounds), and which window winding faces the camera on their outside.
  bool may_cull(const Renderer& r, const Mat4& model, bool& outward_ccw) const;
  void draw_lines(Camera& cam, const Mat4& view, const Mat4& proj);
  // Draws `texture` (region `uv`, texture coordinates) over the bound viewport, no depth.
  void draw_quad(unsigned texture, Rect uv);
  void sweep_textures();

  std::shared_ptr<Context> context_;
  std::string header_;
  bool gles_ = false;
  std::map<std::string, Program> programs_;
  std::map<std::string, bool> failed_shaders_;
  std::set<const Mesh*> too_many_joints_;  // logged once each
  std::map<const Texture*, GpuTexture> textures_;
  std::map<const Mesh*, GpuMesh> meshes_;
  FrameTarget frame_;
  unsigned white_ = 0;
  unsigned joints_ubo_ = 0;
  unsigned line_vao_ = 0, line_vbo_ = 0;
  unsigned quad_vao_ = 0;  // no attributes: the quad's corners come from the vertex index
  std::vector<Mat4> joint_scratch_;
  std::vector<float> line_scratch_;
  Material default_material_;
  // The camera being drawn: near-plane sphere (centre, radius) in world space, and whether a
  // counter-clockwise window triangle faces the eye in view space.
  Vec3 near_centre_;
  float near_radius_ = 0;
  bool view_ccw_faces_eye_ = true;
  bool view_mirrors_ = false;
};

}  // namespace engine::gl
