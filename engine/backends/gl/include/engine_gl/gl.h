// OpenGL 3.3 core (shaders in the GLES 3.0 subset) render service, and an offscreen context.
#pragma once

#include <memory>
#include <string>

#include "engine/render/render.h"
#include "engine/result.h"

namespace engine::gl {

// A GL context that some owner keeps alive; made current before the renderer is created.
class Context {
 public:
  virtual ~Context() = default;
  virtual bool make_current() = 0;
  virtual std::string describe() const = 0;
  // Shows a finished frame: windows blit `fbo` (w x h) to the screen and swap; offscreen does nothing.
  virtual void present(unsigned fbo, int w, int h) { (void)fbo; (void)w; (void)h; }
};

// Mesa's surfaceless EGL platform: no window system needed. The error says why it is unavailable.
// `gles` asks for an OpenGL ES 3.0 context instead of desktop GL 3.3 core.
Result<std::unique_ptr<Context>> create_offscreen_context(bool gles = false);

// The built-in programs' vertex shader (skinning; outputs v_normal, v_uv, v_world), for
// programs that draw meshes the way the built-in ones do.
const char* mesh_vertex_shader();

// The GL render service as overlays (the GUI) and callers adding shaders see it.
class GlRenderSystem : public RenderSystem, public GpuResources {
 public:
  // Adds (or replaces) a named program. Vertex inputs: a_position (0), a_normal (1), a_uv (2),
  // a_joints (3), a_weights (4); engine uniforms u_model, u_view, u_proj, u_skinned, the Joints
  // block, u_light_dir, u_light_color, u_ambient. Every other uniform is a material property.
  virtual Status register_shader(const std::string& name, const std::string& vertex, const std::string& fragment) = 0;

  // For overlays: the framebuffer that holds the frame, its size, and a texture's GL name.
  virtual unsigned frame_framebuffer() const = 0;
  virtual int frame_width() const = 0;
  virtual int frame_height() const = 0;
  virtual unsigned texture_name(const std::shared_ptr<Texture>& t) = 0;
  virtual bool gles() const = 0;
  virtual const std::shared_ptr<Context>& context() const = 0;
  // The #version (and precision) lines every program source is prefixed with.
  virtual const std::string& shader_header() const = 0;
  // Meshes and textures this renderer holds a device copy of.
  virtual size_t device_copies() const = 0;
};

// Creates the GL renderer on a current context; fails when the context is missing or too old.
Result<std::unique_ptr<GlRenderSystem>> make_gl_renderer(std::shared_ptr<Context> context);

}  // namespace engine::gl
