// OpenGL render service: meshes, skinning, materials, render textures, lines, read-back.
#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <tuple>

#include "gl_renderer.h"
#include "shaders.h"

namespace engine::gl {

namespace {

// Mesh vertex arrays use slots 0 to 4; line color takes the next one, and the line vertex shader
// has to declare the same location.
constexpr int kLineColorAttrib = 5;

// On success the caller owns the shader object; on failure it is deleted here and the driver's
// log, cut to the buffer, is returned with the stage's name.
Result<unsigned> compile(unsigned type, const std::string& src) {
  unsigned s = glCreateShader(type);
  const char* text = src.c_str();
  glShaderSource(s, 1, &text, nullptr);
  glCompileShader(s);
  int ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    glDeleteShader(s);
    return Error{std::string(type == GL_VERTEX_SHADER ? "vertex shader: " : "fragment shader: ") + log};
  }
  return s;
}

// Both shader objects are released whatever the outcome. Deleting them while attached only marks
// them; GL frees them together with the program, so this can happen before the link status is
// read.
Result<unsigned> link(const std::string& vs_src, const std::string& fs_src) {
  auto vs = compile(GL_VERTEX_SHADER, vs_src);
  if (!vs) return vs;
  auto fs = compile(GL_FRAGMENT_SHADER, fs_src);
  if (!fs) {
    glDeleteShader(*vs);
    return fs;
  }
  unsigned p = glCreateProgram();
  glAttachShader(p, *vs);
  glAttachShader(p, *fs);
  glLinkProgram(p);
  glDeleteShader(*vs);
  glDeleteShader(*fs);
  int ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetProgramInfoLog(p, sizeof log, nullptr, log);
    glDeleteProgram(p);
    return Error{std::string("link: ") + log};
  }
  return p;
}

// Rows of an RGBA image in the other order (GL stores the bottom row first).
void flip_rows(std::vector<uint8_t>& rgba, int w, int h) {
  size_t row = static_cast<size_t>(w) * 4;
  std::vector<uint8_t> tmp(row);
  // Swaps from the outside in and stops at the middle: with h = 5, rows 0 and 4 and rows 1 and 3
  // change places and row 2 stays.
  for (int y = 0; y < h / 2; ++y) {
    uint8_t* a = &rgba[y * row];
    uint8_t* b = &rgba[(h - 1 - y) * row];
    std::memcpy(tmp.data(), a, row);
    std::memcpy(a, b, row);
    std::memcpy(b, tmp.data(), row);
  }
}

// Of the upper-left 3x3 part: negative when the matrix mirrors.
float determinant3(const Mat4& m) {
  // Expanded along the first row. Translation plays no part; may_cull and watch_near_plane use
  // only the sign.
  return m.at(0, 0) * (m.at(1, 1) * m.at(2, 2) - m.at(1, 2) * m.at(2, 1)) -
         m.at(0, 1) * (m.at(1, 0) * m.at(2, 2) - m.at(1, 2) * m.at(2, 0)) +
         m.at(0, 2) * (m.at(1, 0) * m.at(2, 1) - m.at(1, 1) * m.at(2, 0));
}

// "#shader vertex" / "#shader fragment" sections of a shader asset.
bool split_shader_file(const std::string& text, std::string& vs, std::string& fs) {
  std::istringstream in(text);
  std::string line;
  // Lines before the first marker go nowhere, since `into` is still null. A repeated marker
  // appends to the same section, and the result counts as valid only when both sections received
  // text.
  std::string* into = nullptr;
  while (std::getline(in, line)) {
    if (line.rfind("#shader vertex", 0) == 0) into = &vs;
    else if (line.rfind("#shader fragment", 0) == 0) into = &fs;
    else if (into) *into += line + "\n";
  }
  return !vs.empty() && !fs.empty();
}

}  // namespace

const char* mesh_vertex_shader() { return shaders::kMeshVertex; }

// The context has to be current before GlRenderer is constructed, because its constructor already
// creates GL objects, and the version query needs it too.
Result<std::unique_ptr<GlRenderSystem>> make_gl_renderer(std::shared_ptr<Context> context) {
  if (!context || !context->make_current()) return Error{"no current GL context"};
  int version = epoxy_gl_version();
  bool desktop = epoxy_is_desktop_gl();
  // epoxy reports a version as major * 10 + minor, so 33 means 3.3.
  if ((desktop && version < 33) || (!desktop && version < 30))
    return Error{"GL " + std::to_string(version / 10) + "." + std::to_string(version % 10) +
                 " is too old (need desktop 3.3 or GLES 3.0)"};
  auto r = std::make_unique<GlRenderer>(std::move(context));
  // Done after construction because a constructor could not return the error. On failure the
  // unique_ptr destroys the renderer, which frees what it has created so far.
  if (auto built = r->register_built_in_shaders(); !built) return Error{"built-in shader failed: " + built.error()};
  return std::unique_ptr<GlRenderSystem>(std::move(r));
}

// Registers the shaders that drawing looks up by name, and tells draws_opaque how each one forms
// its alpha: fixed at one, _Color times _MainTex, or not known, which counts as not opaque.
Status GlRenderer::register_built_in_shaders() {
  using Alpha = Program::Alpha;
  for (auto [name, vertex, fragment, alpha] :
       {std::tuple{"standard", shaders::kMeshVertex, shaders::kStandardFragment, Alpha::ColorTimesTexture},
        std::tuple{"unlit", shaders::kMeshVertex, shaders::kUnlitFragment, Alpha::ColorTimesTexture},
        std::tuple{"coloring", shaders::kMeshVertex, shaders::kColoringFragment, Alpha::One},
        std::tuple{"line", shaders::kLineVertex, shaders::kLineFragment, Alpha::Unknown},
        std::tuple{"quad", shaders::kQuadVertex, shaders::kQuadFragment, Alpha::Unknown}}) {
    if (auto built = register_shader(name, vertex, fragment); !built) return built;
    // Set after registration, since register_shader replaces the whole Program stored under the
    // name and would discard an earlier value.
    programs_[name].alpha = alpha;
  }
  return {};
}

// Requires a current context. Creates the objects that all draws share; the frame's own
// framebuffer waits for resize_frame, which knows the size.
GlRenderer::GlRenderer(std::shared_ptr<Context> context) : context_(std::move(context)) {
  gles_ = !epoxy_is_desktop_gl();
  // Goes in front of all shader sources, because #version must come first. The precision lines are
  // needed on GLES, where fragment shaders have no default float precision.
  header_ = gles_ ? "#version 300 es\nprecision highp float;\nprecision highp int;\n" : "#version 330 core\n";
  // Bound wherever a material names no texture, so that sampling gives one in all channels and
  // leaves a product unchanged.
  const uint8_t white[4] = {255, 255, 255, 255};
  glGenTextures(1, &white_);
  glBindTexture(GL_TEXTURE_2D, white_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  // The default minification filter expects mipmaps; with a single level the texture would be
  // incomplete and would not sample as white.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glGenBuffers(1, &joints_ubo_);
  glBindBuffer(GL_UNIFORM_BUFFER, joints_ubo_);
  glBufferData(GL_UNIFORM_BUFFER, sizeof(Mat4) * shaders::kMaxJoints, nullptr, GL_DYNAMIC_DRAW);
  // Binding point 0 is the one build_program gives a shader's "Joints" block, so one buffer serves
  // all skinned draws and is refilled before each.
  glBindBufferBase(GL_UNIFORM_BUFFER, 0, joints_ubo_);
  glGenVertexArrays(1, &line_vao_);
  glGenBuffers(1, &line_vbo_);
  glBindVertexArray(line_vao_);
  glBindBuffer(GL_ARRAY_BUFFER, line_vbo_);
  glEnableVertexAttribArray(0);
  // A line vertex is 7 floats, three of position and four of color: the stride is 28 bytes and the
  // color starts at byte 12. draw_lines must write the same layout.
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 7 * sizeof(float), nullptr);
  glEnableVertexAttribArray(kLineColorAttrib);
  glVertexAttribPointer(kLineColorAttrib, 4, GL_FLOAT, GL_FALSE, 7 * sizeof(float),
                        reinterpret_cast<void*>(3 * sizeof(float)));
  glBindVertexArray(0);
  // Has no attributes. Core profile GL refuses to draw without a bound vertex array, so draw_quad
  // binds this empty one.
  glGenVertexArrays(1, &quad_vao_);
  GpuResources::add(this);
}

// Every mesh and render texture in the maps is alive (a dying one is reported to every
// registered renderer and leaves them all), so their handles may be cleared here.
GlRenderer::~GlRenderer() {
  GpuResources::remove(this);
  // GL deletes names in whichever context is current, so ours has to be current before the first
  // delete.
  context_->make_current();
  for (auto& [t, g] : textures_) {
    glDeleteTextures(1, &g.tex);
    if (g.fbo) glDeleteFramebuffers(1, &g.fbo);
    if (g.depth) glDeleteRenderbuffers(1, &g.depth);
    // Only textures known to be alive are touched: render textures remove their entry when
    // they die, owned ones are checked, others may be gone.
    if (auto owner = g.owner.lock()) owner->device_handle = 0;
    else if (g.target && !g.owned) const_cast<Texture*>(t)->device_handle = 0;
  }
  for (auto& [m, g] : meshes_) {
    glDeleteVertexArrays(1, &g.vao);
    glDeleteBuffers(5, g.vbo);
    glDeleteBuffers(1, &g.ebo);
    const_cast<Mesh*>(m)->device_handle = 0;
  }
  for (auto& [n, p] : programs_) delete_program(p);
  glDeleteTextures(1, &white_);
  glDeleteBuffers(1, &joints_ubo_);
  glDeleteBuffers(1, &line_vbo_);
  glDeleteVertexArrays(1, &line_vao_);
  glDeleteVertexArrays(1, &quad_vao_);
  // The framebuffer, color texture and depth buffer are created together in resize_frame, so one
  // handle tells whether all three exist.
  if (frame_.fbo) {
    glDeleteFramebuffers(1, &frame_.fbo);
    glDeleteTextures(1, &frame_.color);
    glDeleteRenderbuffers(1, &frame_.depth);
  }
}

// Links a program and sorts its active uniforms: names starting with "u_" are set by the renderer,
// and the others are listed with type and location for bind_material to fill from the material.
Result<GlRenderer::Program> GlRenderer::build_program(const std::string& vertex, const std::string& fragment) {
  auto linked = link(vertex, fragment);
  if (!linked) return Error{linked.error()};
  unsigned id = *linked;
  Program p;
  p.id = id;
  int count = 0;
  glGetProgramiv(id, GL_ACTIVE_UNIFORMS, &count);
  for (int i = 0; i < count; ++i) {
    char buf[256];
    int len = 0, size = 0;
    unsigned type = 0;
    glGetActiveUniform(id, static_cast<unsigned>(i), sizeof buf, &len, &size, &type, buf);
    std::string uname(buf, static_cast<size_t>(len));
    int loc = glGetUniformLocation(id, uname.c_str());
    if (loc < 0 || uname.rfind("u_", 0) == 0) continue;  // block members and engine uniforms
    p.material_uniforms.push_back({uname, type, loc});
  }
  // A uniform the shader does not use has location -1, which glUniform calls ignore, so no caller
  // needs to test for it.
  p.u_model = glGetUniformLocation(id, "u_model");
  p.u_view = glGetUniformLocation(id, "u_view");
  p.u_proj = glGetUniformLocation(id, "u_proj");
  p.u_skinned = glGetUniformLocation(id, "u_skinned");
  p.u_light_dir = glGetUniformLocation(id, "u_light_dir");
  p.u_light_color = glGetUniformLocation(id, "u_light_color");
  p.u_ambient = glGetUniformLocation(id, "u_ambient");
  unsigned block = glGetUniformBlockIndex(id, "Joints");
  // Connects the block to the joint buffer bound at point 0 in the constructor. A shader without
  // the block is left as it is.
  if (block != GL_INVALID_INDEX) glUniformBlockBinding(id, block, 0);
  return p;
}

// Also frees the variant without bones. The handles inside `p` are not cleared, so the caller must
// drop or overwrite the entry afterwards.
void GlRenderer::delete_program(Program& p) {
  glDeleteProgram(p.id);
  if (p.rigid) glDeleteProgram(p.rigid->id);
}

Status GlRenderer::register_shader(const std::string& name, const std::string& vertex, const std::string& fragment) {
  auto built = build_program(header_ + vertex, header_ + fragment);
  if (!built) return Error{built.error()};
  Program p = std::move(*built);
  // A vertex shader that tests the macro is built a second time with it defined, for draws without
  // bones; draw_renderer picks between the two. The define follows the header because #version has
  // to stay first.
  if (vertex.find(std::string("#ifdef ") + shaders::kRigidMacro) != std::string::npos) {
    auto rigid = build_program(header_ + "#define " + shaders::kRigidMacro + "\n" + vertex, header_ + fragment);
    if (!rigid) {
      glDeleteProgram(p.id);
      return Error{"without bones: " + rigid.error()};
    }
    p.rigid = std::make_unique<Program>(std::move(*rigid));
  }
  // Reached only when all variants have been built, so a failing replacement leaves the program
  // already stored under this name in use.
  auto it = programs_.find(name);
  if (it != programs_.end()) delete_program(it->second);
  programs_[name] = std::move(p);
  failed_shaders_.erase(name);
  return {};
}

// Built-in name, or a shader asset below the asset root; a shader that fails is logged once
// and drawn with "standard".
GlRenderer::Program* GlRenderer::program_for(const Material& m) {
  // Registered programs win over files. Otherwise the asset is loaded and registered under its own
  // path, so the next call ends here; a failure is remembered and the file is not read again.
  if (auto it = programs_.find(m.shader); it != programs_.end()) return &it->second;
  if (!failed_shaders_.count(m.shader)) {
    std::string error, vs, fs;
    auto file = engine().assets().resolve(m.shader);
    if (!file) {
      error = file.error();
    } else {
      std::ifstream in(*file);
      std::stringstream text;
      text << in.rdbuf();
      if (!split_shader_file(text.str(), vs, fs)) error = "expected \"#shader vertex\" and \"#shader fragment\" sections";
      else if (auto built = register_shader(m.shader, vs, fs)) return &programs_[m.shader];
      else error = built.error();
    }
    failed_shaders_[m.shader] = true;
    engine().log().line("shader " + m.shader + ": " + error + "; drawing with \"standard\"");
  }
  // Relies on "standard" having been registered, which make_gl_renderer does before it hands the
  // renderer out.
  return &programs_["standard"];
}

// Gives the texture new storage, with pixels when the CPU side has enough of them, and drops the
// framebuffer made for the old storage. Leaves the texture bound to the active unit.
void GlRenderer::upload(GpuTexture& g, const Texture& t) {
  glBindTexture(GL_TEXTURE_2D, g.tex);
  // All three conditions matter: too few bytes would make the copy below read past the end of the
  // pixels.
  bool sized = t.rgba.size() >= static_cast<size_t>(t.width) * t.height * 4 && t.width > 0 && t.height > 0;
  if (sized && !t.render_target) {
    std::vector<uint8_t> rows(t.rgba.begin(), t.rgba.begin() + static_cast<long>(t.width) * t.height * 4);
    flip_rows(rows, t.width, t.height);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t.width, t.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    g.opaque = true;
    // Stops at the first alpha that is not 255. draws_opaque relies on the flag to turn blending
    // off.
    for (size_t i = 3; i < rows.size() && g.opaque; i += 4) g.opaque = rows[i] == 255;
  } else {
    // Render targets and textures without enough pixels get storage with undefined content, so
    // they cannot be called opaque.
    g.opaque = false;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, std::max(t.width, 1), std::max(t.height, 1), 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, nullptr);
  }
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Stored clamped to 1, like the allocation; device_texture clamps before it compares. Without
  // that an empty texture would look resized on each use.
  g.w = std::max(t.width, 1);
  g.h = std::max(t.height, 1);
  g.version = t.version;
  // The depth buffer has the old size, so it goes along with the framebuffer; ensure_framebuffer
  // builds both again when they are next needed.
  if (g.depth) {
    glDeleteRenderbuffers(1, &g.depth);
    g.depth = 0;
  }
  if (g.fbo) {
    glDeleteFramebuffers(1, &g.fbo);
    g.fbo = 0;
  }
}

// Looks up the device copy by the texture's address and creates or refreshes it. `owner`, when
// given, lets the entry watch the texture's lifetime, which is how a reused address is noticed.
// The result is up to date with the size and version of `t`.
GlRenderer::GpuTexture& GlRenderer::device_texture(const Texture& t, const std::shared_ptr<Texture>* owner) {
  auto it = textures_.find(&t);
  if (it != textures_.end() && it->second.owned && it->second.owner.expired()) {
    // The address belongs to a new texture: the old one is gone.
    glDeleteTextures(1, &it->second.tex);
    if (it->second.fbo) glDeleteFramebuffers(1, &it->second.fbo);
    if (it->second.depth) glDeleteRenderbuffers(1, &it->second.depth);
    textures_.erase(it);
    it = textures_.end();
  }
  if (it == textures_.end()) {
    GpuTexture g;
    glGenTextures(1, &g.tex);
    g.target = t.render_target;
    if (owner && *owner) {
      g.owned = true;
      g.owner = *owner;
    }
    upload(g, t);
    const_cast<Texture&>(t).device_handle = g.tex;
    it = textures_.emplace(&t, g).first;
    return it->second;
  }
  GpuTexture& g = it->second;
  // An entry first made through a plain reference gains its owner here, so sweep_textures can then
  // keep it for as long as the texture lives.
  if (owner && *owner && !g.owned) {
    g.owned = true;
    g.owner = *owner;
  }
  bool resized = g.w != std::max(t.width, 1) || g.h != std::max(t.height, 1);
  // For a render target only a new size matters: its picture exists on the device, and uploading
  // for a new version would wipe it.
  if (resized || (!t.render_target && g.version != t.version)) upload(g, t);
  return g;
}

// Creates the framebuffer on first use. It is left bound only when it is created here, so callers
// bind the one they want afterwards. Only render targets get depth; other textures are just copied
// to or read from.
void GlRenderer::ensure_framebuffer(GpuTexture& g) {
  if (g.fbo) return;
  glGenFramebuffers(1, &g.fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, g.fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, g.tex, 0);
  if (g.target) {
    glGenRenderbuffers(1, &g.depth);
    glBindRenderbuffer(GL_RENDERBUFFER, g.depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, g.w, g.h);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, g.depth);
  }
}

unsigned GlRenderer::texture_name(const std::shared_ptr<Texture>& t) { return t ? device_texture(*t, &t).tex : white_; }

// Looks for the entry before touching the context, so a renderer that never used the texture does
// not switch contexts. When it did, its context stays current on return.
void GlRenderer::release_texture(Texture& t) {
  auto it = textures_.find(&t);
  if (it == textures_.end()) return;
  context_->make_current();
  glDeleteTextures(1, &it->second.tex);
  if (it->second.fbo) glDeleteFramebuffers(1, &it->second.fbo);
  if (it->second.depth) glDeleteRenderbuffers(1, &it->second.depth);
  textures_.erase(it);
  t.device_handle = 0;
}

void GlRenderer::release_mesh(Mesh& m) {
  auto it = meshes_.find(&m);
  // A mesh this renderer never drew has no entry, and its device_handle is left alone.
  if (it == meshes_.end()) return;
  context_->make_current();
  glDeleteVertexArrays(1, &it->second.vao);
  glDeleteBuffers(5, it->second.vbo);
  glDeleteBuffers(1, &it->second.ebo);
  meshes_.erase(it);
  m.device_handle = 0;
}

// Entries of dead textures go; so do entries of CPU textures seen only by reference, whose
// lifetime is unknown (they are uploaded again when used again).
void GlRenderer::sweep_textures() {
  for (auto it = textures_.begin(); it != textures_.end();) {
    // With an owner, an expired one means dead. Without an owner, render targets stay, because
    // their picture could not be uploaded again, and other textures go.
    bool dead = it->second.owned ? it->second.owner.expired() : !it->second.target;
    if (dead) {
      glDeleteTextures(1, &it->second.tex);
      if (it->second.fbo) glDeleteFramebuffers(1, &it->second.fbo);
      if (it->second.depth) glDeleteRenderbuffers(1, &it->second.depth);
      it = textures_.erase(it);
    } else {
      ++it;
    }
  }
}

// Uploads a mesh on first use and again when its version changes; otherwise the stored buffers are
// returned as they are. The element buffer receives the mesh's indices followed by the list
// regrouped by order_by_closed_parts. No vertex array is bound after an upload, so the caller
// binds it.
GlRenderer::GpuMesh& GlRenderer::device_mesh(const Mesh& m) {
  auto [it, fresh] = meshes_.try_emplace(&m);
  GpuMesh& g = it->second;
  if (!fresh && g.version == m.version) return g;
  if (fresh) {
    glGenVertexArrays(1, &g.vao);
    glGenBuffers(5, g.vbo);
    glGenBuffers(1, &g.ebo);
  }
  g.version = m.version;
  const size_t n = m.positions.size();
  glBindVertexArray(g.vao);
  // `slot` is both the buffer's place in g.vbo and the attribute location in the shader. A stride
  // of 0 means tightly packed.
  auto attrib = [&](int slot, const void* data, size_t bytes, int comps) {
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo[slot]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<long>(bytes), data, GL_STATIC_DRAW);
    glEnableVertexAttribArray(static_cast<unsigned>(slot));
    glVertexAttribPointer(static_cast<unsigned>(slot), comps, GL_FLOAT, GL_FALSE, 0, nullptr);
  };
  attrib(0, m.positions.data(), n * sizeof(Vec3), 3);
  // A stream is used only when it has one value per position; a shorter one would be read past its
  // end. Otherwise the array is switched off and a constant takes its place: an upward normal
  // here, zero texture coordinates below.
  if (m.normals.size() == n) attrib(1, m.normals.data(), n * sizeof(Vec3), 3);
  else { glDisableVertexAttribArray(1); glVertexAttrib3f(1, 0, 1, 0); }
  if (m.uvs.size() == n) attrib(2, m.uvs.data(), n * sizeof(Vec2), 2);
  else { glDisableVertexAttribArray(2); glVertexAttrib2f(2, 0, 0); }
  if (m.skinned()) {
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo[3]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<long>(n * sizeof(m.joints[0])), m.joints.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(3);
    // The integer form keeps joint numbers as integers; glVertexAttribPointer would hand the
    // shader floats.
    glVertexAttribIPointer(3, 4, GL_UNSIGNED_SHORT, 0, nullptr);
    attrib(4, m.weights.data(), n * sizeof(Vec4), 4);
  } else {
    glDisableVertexAttribArray(3);
    glDisableVertexAttribArray(4);
    // A mesh without bones gets joint 0 with weight 1 and no other influence.
    glVertexAttribI4ui(3, 0, 0, 0, 0);
    glVertexAttrib4f(4, 1, 0, 0, 0);
  }
  // Indices past the vertices would read outside the buffers: drop those triangles.
  std::vector<uint32_t> safe;
  const std::vector<uint32_t>* idx = &m.indices;
  if (std::any_of(m.indices.begin(), m.indices.end(), [n](uint32_t i) { return i >= n; })) {
    // Such triangles become 0, 0, 0, which covers nothing, and are not removed, so submesh offsets
    // still fit. With 4 vertices, (1, 2, 7) turns into (0, 0, 0).
    safe = m.indices;
    for (size_t i = 0; i + 2 < safe.size(); i += 3)
      if (safe[i] >= n || safe[i + 1] >= n || safe[i + 2] >= n) safe[i] = safe[i + 1] = safe[i + 2] = 0;
    idx = &safe;
  }
  std::vector<std::pair<uint32_t, uint32_t>> subs;
  for (const Mesh::SubMesh& s : m.submeshes) {
    if (s.first_index >= idx->size()) {
      // The empty range holds the place: draw_renderer finds a submesh's parts by the submesh's
      // own number.
      subs.emplace_back(0, 0);
      continue;
    }
    // Cuts a range at the end of the list: with 300 indices, first 240 and count 100 become first
    // 240 and count 60.
    subs.emplace_back(s.first_index, std::min<uint32_t>(s.index_count, static_cast<uint32_t>(idx->size()) - s.first_index));
  }
  if (subs.empty()) subs.emplace_back(0, static_cast<uint32_t>(idx->size()));
  // Only unskinned meshes are cut into chunks, since bones would move vertices out of the boxes
  // computed here.
  ClosedPartOrder order = order_by_closed_parts(m.positions, *idx, subs, !m.skinned());
  // Ranges in `parts` count from the start of the regrouped list, so this offset is added when
  // drawing. After 300 original indices, regrouped index 0 lies at byte 1200.
  g.parts_first = static_cast<uint32_t>(idx->size());
  g.parts = std::move(order.submeshes);
  const size_t own = idx->size() * sizeof(uint32_t), again = order.indices.size() * sizeof(uint32_t);
  // The vertex array bound above records this binding. It has to happen before
  // glBindVertexArray(0), or draws would find no index buffer.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ebo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<long>(own + again), nullptr, GL_STATIC_DRAW);
  glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, static_cast<long>(own), idx->data());
  glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, static_cast<long>(own), static_cast<long>(again), order.indices.data());
  glBindVertexArray(0);
  const_cast<Mesh&>(m).device_handle = g.vao;
  return g;
}

// Makes the frame's framebuffer fit the given size. The object names are created once; later only
// their storage changes. A size of zero is raised to 1.
void GlRenderer::resize_frame(int w, int h) {
  w = std::max(w, 1);
  h = std::max(h, 1);
  if (frame_.fbo && frame_.w == w && frame_.h == h) return;
  if (!frame_.fbo) {
    glGenFramebuffers(1, &frame_.fbo);
    glGenTextures(1, &frame_.color);
    glGenRenderbuffers(1, &frame_.depth);
  }
  frame_.w = w;
  frame_.h = h;
  glBindTexture(GL_TEXTURE_2D, frame_.color);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glBindRenderbuffer(GL_RENDERBUFFER, frame_.depth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
  glBindFramebuffer(GL_FRAMEBUFFER, frame_.fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, frame_.color, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, frame_.depth);
}

void GlRenderer::begin_frame_draw() {
  context_->make_current();
  resize_frame(engine().platform().screen_width(), engine().platform().screen_height());
  glBindFramebuffer(GL_FRAMEBUFFER, frame_.fbo);
  glViewport(0, 0, frame_.w, frame_.h);
  // glClear obeys the scissor box and the depth mask, so both are put in a state that lets the
  // whole frame be cleared, whatever was drawn before.
  glDisable(GL_SCISSOR_TEST);
  glClearColor(0, 0, 0, 1);
  glClearDepthf(1);
  glDepthMask(GL_TRUE);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// The first enabled directional light on an active object wins, in the scene's traversal order.
// Intensity scales its color but not its ambient part; without such a light LightState's defaults
// apply.
GlRenderer::LightState GlRenderer::scene_light() {
  LightState s;
  bool found = false;
  engine().scene()->for_each_object([&](GameObject& o) {
    // The traversal is not broken off, so objects after the first match are skipped here.
    if (found || !o.active_in_hierarchy()) return;
    for (Light* l : o.get_components<Light>()) {
      if (!l->enabled() || l->type != Light::Type::Directional) continue;
      s.dir = normalize(o.forward());
      s.color = {l->color.r * l->intensity, l->color.g * l->intensity, l->color.b * l->intensity, 1};
      s.ambient = l->ambient;
      found = true;
      return;
    }
  });
  return s;
}

// Draws one camera's view into its target or the frame: clear, background, renderers in the order
// given, then lines. It sets the GL state it needs and resets polygon mode, culling and winding at
// the end, for the next draw.
void GlRenderer::draw_camera(Camera& cam, const std::vector<Renderer*>& visible) {
  context_->make_current();  // another renderer may have freed a copy of its own meanwhile
  Engine& e = engine();
  int tw = frame_.w, th = frame_.h;
  if (cam.target) {
    GpuTexture& g = device_texture(*cam.target);
    // Has to follow device_texture, which drops the framebuffer when the target has changed size.
    ensure_framebuffer(g);
    glBindFramebuffer(GL_FRAMEBUFFER, g.fbo);
    cam.target->released = false;
    tw = g.w;
    th = g.h;
  } else {
    glBindFramebuffer(GL_FRAMEBUFFER, frame_.fbo);
  }
  // The viewport is given in fractions of the target: x = 0.5 and w = 0.5 on 800 pixels give vx =
  // 400 and vw = 400. The size is at least one pixel.
  int vx = static_cast<int>(cam.viewport.x * tw), vy = static_cast<int>(cam.viewport.y * th);
  int vw = std::max(1, static_cast<int>(cam.viewport.w * tw)), vh = std::max(1, static_cast<int>(cam.viewport.h * th));
  glViewport(vx, vy, vw, vh);
  glScissor(vx, vy, vw, vh);
  // glClear ignores the viewport; the scissor box is what keeps the clear inside this camera's
  // part of the target.
  glEnable(GL_SCISSOR_TEST);
  glDepthMask(GL_TRUE);
  if (cam.clear == Camera::Clear::Skybox || cam.clear == Camera::Clear::SolidColor) {
    glClearColor(cam.background.r, cam.background.g, cam.background.b, cam.background.a);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  } else if (cam.clear == Camera::Clear::Depth) {
    glClear(GL_DEPTH_BUFFER_BIT);
  }
  glDisable(GL_SCISSOR_TEST);
  bool cleared = cam.clear == Camera::Clear::Skybox || cam.clear == Camera::Clear::SolidColor;
  // Comes before the state below because draw_quad switches depth test and blending off and does
  // not turn them on again. It writes no depth, so all geometry can cover it.
  if (cam.background_texture && cleared) draw_quad(texture_name(cam.background_texture), {0, 0, 1, 1});
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // GLES has no glPolygonMode, so wireframe shows only on desktop GL.
  if (!gles_) glPolygonMode(GL_FRONT_AND_BACK, wireframe ? GL_LINE : GL_FILL);

  Mat4 view = cam.world_to_camera();
  Mat4 proj = cam.gpu_projection(e, cam.target != nullptr);
  // Must run before the renderers are drawn, since may_cull reads the values stored here.
  watch_near_plane(view, proj);
  LightState light = scene_light();
  for (const Renderer* r : visible) draw_renderer(*r, view, proj, light);
  // The last opaque renderer may have left blending off, and lines can be translucent.
  glEnable(GL_BLEND);
  draw_lines(cam, view, proj);
  if (!gles_) glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glDisable(GL_CULL_FACE);
  glFrontFace(GL_CCW);
  glBindVertexArray(0);
}

// Stores what may_cull needs for this camera: a sphere around the near rectangle in world space,
// and whether projection and view reverse the winding of triangles on screen.
void GlRenderer::watch_near_plane(const Mat4& view, const Mat4& proj) {
  const Mat4 to_world = (proj * view).inverse();
  Vec3 corners[4];
  near_centre_ = {};
  for (int i = 0; i < 4; ++i) {
    // The two low bits of i choose the signs of x and y: i = 1 is (1, -1) and i = 2 is (-1, 1). z
    // = -1 is the near plane in GL clip space.
    corners[i] = to_world.transform_point({i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, -1.0f});
    near_centre_ = near_centre_ + corners[i] * 0.25f;
  }
  near_radius_ = 0;
  for (const Vec3& c : corners) near_radius_ = std::max(near_radius_, length(c - near_centre_));
  // A window triangle (0,0) (1,0) (0,1), taken back to view space: its normal by the right hand
  // against the direction towards the eye.
  const Mat4 to_view = proj.inverse();
  const Vec3 a = to_view.transform_point({0, 0, 0}), b = to_view.transform_point({1, 0, 0}),
             c = to_view.transform_point({0, 1, 0});
  // From a point on the far plane to one on the near plane. The result is true for an ordinary
  // projection and false for one that flips a single axis, such as y.
  const Vec3 towards_eye = to_view.transform_point({0, 0, -1}) - to_view.transform_point({0, 0, 1});
  view_ccw_faces_eye_ = dot(cross(b - a, c - a), towards_eye) > 0;
  view_mirrors_ = determinant3(view) < 0;
}

// Fills the listed uniforms of the program, which must be the one in use. A name missing from the
// material gets a default by type: identity, white, 0 or the white texture. A uniform of another
// type is left untouched.
void GlRenderer::bind_material(Program& p, const Material& m) {
  int unit = 0;
  for (const auto& u : p.material_uniforms) {
    switch (u.type) {
      case GL_FLOAT_MAT4: {
        auto it = m.matrices.find(u.name);
        glUniformMatrix4fv(u.location, 1, GL_FALSE, it != m.matrices.end() ? it->second.m : Mat4::identity().m);
        break;
      }
      case GL_FLOAT_VEC4: {
        Vec4 v{1, 1, 1, 1};
        // A color takes precedence over a vector of the same name; draws_opaque looks up _Color in
        // the same order.
        if (auto c = m.colors.find(u.name); c != m.colors.end()) v = {c->second.r, c->second.g, c->second.b, c->second.a};
        else if (auto vv = m.vectors.find(u.name); vv != m.vectors.end()) v = vv->second;
        glUniform4f(u.location, v.x, v.y, v.z, v.w);
        break;
      }
      case GL_FLOAT: {
        auto it = m.floats.find(u.name);
        glUniform1f(u.location, it != m.floats.end() ? it->second : 0.0f);
        break;
      }
      case GL_SAMPLER_2D: {
        auto it = m.textures.find(u.name);
        unsigned name = white_;
        // A first use uploads the texture, binding it to the active unit: make that its own.
        glActiveTexture(GL_TEXTURE0 + static_cast<unsigned>(unit));
        if (it != m.textures.end() && it->second) name = device_texture(*it->second, &it->second).tex;
        glBindTexture(GL_TEXTURE_2D, name);
        glUniform1i(u.location, unit);
        ++unit;
        break;
      }
      default:
        break;
    }
  }
  // Back to unit 0, so that a later bind does not replace the texture of the last sampler.
  glActiveTexture(GL_TEXTURE0);
}

// Draws the submeshes of one renderer. Opaque ones use the regrouped index list, with culling and
// chunks; the others use the mesh's own order, because blending depends on it.
void GlRenderer::draw_renderer(const Renderer& r, const Mat4& view, const Mat4& proj, const LightState& light) {
  const Mesh* mesh = r.render_mesh();
  if (!mesh || mesh->indices.empty()) return;
  GpuMesh& gm = device_mesh(*mesh);
  auto* skinned = dynamic_cast<const SkinnedMeshRenderer*>(&r);
  // Skinning needs a skinned renderer, joint data in the mesh and at least one bone; without any
  // of these the mesh is drawn rigid.
  bool skin = skinned && mesh->skinned() && !skinned->bones.empty();
  if (skin && skinned->bones.size() > static_cast<size_t>(shaders::kMaxJoints)) {
    // The joint block holds kMaxJoints matrices: larger skeletons draw in their bind pose.
    if (too_many_joints_.insert(mesh).second)
      engine().log().line(r.game_object().path() + ": " + std::to_string(skinned->bones.size()) +
                          " bones exceed the renderer's " + std::to_string(shaders::kMaxJoints) + "; drawn unskinned");
    skin = false;
  }
  if (skin) {
    // The joint buffer is shared, so it is filled right before this renderer's draws and holds its
    // matrices only until the next skinned one.
    skinned->joint_matrices(joint_scratch_);
    glBindBuffer(GL_UNIFORM_BUFFER, joints_ubo_);
    glBufferSubData(GL_UNIFORM_BUFFER, 0, static_cast<long>(joint_scratch_.size() * sizeof(Mat4)), joint_scratch_.data());
  }
  Mat4 model = r.game_object().local_to_world();
  glBindVertexArray(gm.vao);
  std::vector<Mesh::SubMesh> whole;
  const std::vector<Mesh::SubMesh>* subs = &mesh->submeshes;
  // A mesh without submeshes is drawn as one, just as device_mesh stored it, so parts[0] belongs
  // to it.
  if (subs->empty()) {
    whole.push_back({0, static_cast<uint32_t>(mesh->indices.size())});
    subs = &whole;
  }
  bool outward_ccw = true;
  const bool opaque = draws_opaque(r, subs->size());
  // outward_ccw is set only when may_cull returns true, and is read below only in that case.
  const bool cull = opaque && may_cull(r, model, outward_ccw);
  // Blending with alpha one gives the source color: opaque draws skip reading the frame.
  if (opaque) glDisable(GL_BLEND);
  else glEnable(GL_BLEND);
  for (size_t i = 0; i < subs->size(); ++i) {
    const Mesh::SubMesh& s = (*subs)[i];
    if (s.first_index >= mesh->indices.size()) continue;
    // The same limit as in device_mesh, needed again because the submesh list here is the mesh's
    // own.
    uint32_t count = std::min<uint32_t>(s.index_count, static_cast<uint32_t>(mesh->indices.size()) - s.first_index);
    // When there are fewer materials than submeshes the last one repeats: two materials on four
    // submeshes give 0, 1, 1, 1.
    const Material* mat = r.materials.empty() ? &default_material_ : r.material(std::min(i, r.materials.size() - 1));
    if (!mat) mat = &default_material_;
    Program* p = program_for(*mat);
    // Without bones the variant built with the macro is used, where the shader has one.
    if (!skin && p->rigid) p = p->rigid.get();
    glUseProgram(p->id);
    glUniformMatrix4fv(p->u_model, 1, GL_FALSE, model.m);
    glUniformMatrix4fv(p->u_view, 1, GL_FALSE, view.m);
    glUniformMatrix4fv(p->u_proj, 1, GL_FALSE, proj.m);
    glUniform1i(p->u_skinned, skin ? 1 : 0);
    glUniform3f(p->u_light_dir, light.dir.x, light.dir.y, light.dir.z);
    glUniform3f(p->u_light_color, light.color.r, light.color.g, light.color.b);
    glUniform3f(p->u_ambient, light.ambient.r, light.ambient.g, light.ambient.b);
    bind_material(*p, *mat);
    auto draw = [](uint32_t first, uint32_t n) {
      glDrawElements(GL_TRIANGLES, static_cast<int>(n), GL_UNSIGNED_INT,
                     reinterpret_cast<void*>(static_cast<uintptr_t>(first) * sizeof(uint32_t)));
    };
    if (opaque && i < gm.parts.size()) {
      // Opaque: the order of triangles does not show, so the regrouped list serves: closed
      // parts wound either way with their back faces culled (where allowed), then the open
      // rest; of a large rigid mesh only the chunks in view.
      const ClosedPartOrder::Ranges& parts = gm.parts[i];
      // w runs in the order of Winding, which is also the order of the ranges in the regrouped
      // list.
      for (int w = 0; w < 3; ++w) {
        if (parts.count[w] == 0) continue;
        if (!cull || w == static_cast<int>(Winding::Open)) {
          glDisable(GL_CULL_FACE);
        } else {
          glEnable(GL_CULL_FACE);
          // Outward parts show the winding outward_ccw tells, inward ones the opposite. If
          // outward_ccw is false, Outward gives GL_CW and Inward gives GL_CCW.
          glFrontFace(outward_ccw == (w == static_cast<int>(Winding::Outward)) ? GL_CCW : GL_CW);
        }
        // Chunk boxes are in mesh space, so the clip matrix has to include the model matrix.
        draw_chunks(gm, parts.chunks[w], proj * view * model);
      }
      glDisable(GL_CULL_FACE);
    } else {
      draw(s.first_index, count);
      ++stats_.draw_calls;
      stats_.triangles += count / 3;
    }
  }
}

// Chunks outside the view are left out; neighbours in view draw together.
void GlRenderer::draw_chunks(const GpuMesh& gm, const std::vector<ClosedPartOrder::Chunk>& chunks, const Mat4& clip) {
  auto draw = [&](uint32_t first, uint32_t n) {
    glDrawElements(GL_TRIANGLES, static_cast<int>(n), GL_UNSIGNED_INT,
                   reinterpret_cast<void*>(static_cast<uintptr_t>(gm.parts_first + first) * sizeof(uint32_t)));
    ++stats_.draw_calls;
    stats_.triangles += n / 3;
  };
  // A skinned mesh ends here too, since its windings are not cut; its box holds the unposed
  // vertices and must not be tested.
  if (chunks.size() == 1) {  // the renderer's bounds were tested already
    draw(chunks[0].first, chunks[0].count);
    return;
  }
  // The run of indices waiting to be drawn. A chunk that starts where the run ends extends it; any
  // other visible chunk draws it and starts a new one. Visible (0, 300), (300, 150) and (540, 60)
  // with (450, 90) hidden give the draws (0, 450) and (540, 60).
  uint32_t first = 0, count = 0;
  for (const ClosedPartOrder::Chunk& c : chunks) {
    if (!in_frustum(clip, c.lo, c.hi)) continue;
    if (count > 0 && first + count == c.first) {
      count += c.count;
      continue;
    }
    if (count > 0) draw(first, count);
    first = c.first;
    count = c.count;
  }
  // The last run has no chunk after it to trigger its draw.
  if (count > 0) draw(first, count);
}

// True when every submesh's material writes alpha one: then the order of the triangles and
// the faces hidden behind others do not show.
bool GlRenderer::draws_opaque(const Renderer& r, size_t submeshes) {
  // Picks materials exactly as draw_renderer does. One submesh that may be translucent makes the
  // whole renderer count as not opaque, since blending is switched per renderer.
  for (size_t i = 0; i < submeshes; ++i) {
    const Material* mat = r.materials.empty() ? &default_material_ : r.material(std::min(i, r.materials.size() - 1));
    if (!mat) mat = &default_material_;
    const Program* p = program_for(*mat);
    if (p->alpha == Program::Alpha::One) continue;
    if (p->alpha != Program::Alpha::ColorTimesTexture) return false;
    // _Color as bind_material finds it: a color, else a vector, else white.
    if (auto c = mat->colors.find("_Color"); c != mat->colors.end()) {
      if (c->second.a < 1.0f) return false;
    } else if (auto v = mat->vectors.find("_Color"); v != mat->vectors.end() && v->second.w < 1.0f) {
      return false;
    }
    // No texture means the white one, which is opaque. Otherwise device_texture uploads first
    // where needed, so the flag describes the current pixels.
    auto tex = mat->textures.find("_MainTex");
    if (tex != mat->textures.end() && tex->second && !device_texture(*tex->second, &tex->second).opaque) return false;
  }
  return true;
}

// Decides whether back faces of closed parts may be skipped, and if so which winding their outer
// side has on screen. Depends on watch_near_plane having run for the current camera.
bool GlRenderer::may_cull(const Renderer& r, const Mat4& model, bool& outward_ccw) const {
  if (wireframe) return false;  // lines of back faces show
  Vec3 lo, hi;
  r.world_bounds(lo, hi);
  // Where the near plane cuts a part or the eye is inside it, its inside shows.
  const Vec3 nearest{std::clamp(near_centre_.x, lo.x, hi.x), std::clamp(near_centre_.y, lo.y, hi.y),
                     std::clamp(near_centre_.z, lo.z, hi.z)};
  // `nearest` is the point of the bounds closest to the near rectangle's centre, and equals the
  // centre when that lies inside. With the centre at zero and a box from x = 2 to 4 around the x
  // axis, the distance is 2, so a radius of 0.1 allows culling.
  if (length(nearest - near_centre_) <= near_radius_) return false;
  // One mirroring turns the winding round and two cancel out. A mirrored model under an unmirrored
  // view gives true != true, so outward faces appear clockwise.
  outward_ccw = view_ccw_faces_eye_ != (view_mirrors_ != (determinant3(model) < 0));
  return true;
}

// Each line becomes a camera-facing strip, its width and color eased from start to end.
void GlRenderer::draw_lines(Camera& cam, const Mat4& view, const Mat4& proj) {
  Program& p = programs_["line"];
  // Program and buffers are bound at the first line found and stay bound for the rest, so a scene
  // without lines changes no state.
  bool bound = false;
  Vec3 eye = cam.game_object().position();
  engine().scene()->for_each_object([&](GameObject& o) {
    if (!o.active_in_hierarchy()) return;
    for (LineRenderer* lr : o.get_components<LineRenderer>()) {
      if (!lr->enabled() || lr->points.size() < 2) continue;
      // A copy, because points in local space are moved to world space below and the component
      // must keep its own.
      std::vector<Vec3> pts = lr->points;
      if (!lr->use_world_space)
        for (Vec3& q : pts) q = o.transform_point(q);
      float total = 0;
      for (size_t i = 1; i < pts.size(); ++i) total += length(pts[i] - pts[i - 1]);
      line_scratch_.clear();
      float run = 0;
      for (size_t i = 0; i < pts.size(); ++i) {
        if (i > 0) run += length(pts[i] - pts[i - 1]);
        // Eased by distance along the line, not by point number: points at x = 0, 1 and 4 get t =
        // 0, 0.25 and 1. A line of zero length keeps t = 0 and avoids dividing by it.
        float t = total > 0 ? run / total : 0;
        // Inner points take the direction from the previous to the next point, which evens out the
        // bend; the ends use their only neighbour.
        Vec3 dir = normalize(pts[std::min(i + 1, pts.size() - 1)] - pts[i > 0 ? i - 1 : 0]);
        // At right angles to both the line and the direction to the eye, and half the width
        // because the strip extends to both sides. Widths from 0.2 to 0.6 at t = 0.25 give 0.3, so
        // an offset of 0.15.
        Vec3 side = normalize(cross(dir, eye - pts[i])) * (0.5f * (lr->start_width + (lr->end_width - lr->start_width) * t));
        Color c{lr->start_color.r + (lr->end_color.r - lr->start_color.r) * t,
                lr->start_color.g + (lr->end_color.g - lr->start_color.g) * t,
                lr->start_color.b + (lr->end_color.b - lr->start_color.b) * t,
                lr->start_color.a + (lr->end_color.a - lr->start_color.a) * t};
        for (Vec3 v : {pts[i] - side, pts[i] + side})
          line_scratch_.insert(line_scratch_.end(), {v.x, v.y, v.z, c.r, c.g, c.b, c.a});
      }
      if (!bound) {
        glUseProgram(p.id);
        glUniformMatrix4fv(p.u_view, 1, GL_FALSE, view.m);
        glUniformMatrix4fv(p.u_proj, 1, GL_FALSE, proj.m);
        glBindVertexArray(line_vao_);
        glBindBuffer(GL_ARRAY_BUFFER, line_vbo_);
        bound = true;
      }
      glBufferData(GL_ARRAY_BUFFER, static_cast<long>(line_scratch_.size() * sizeof(float)), line_scratch_.data(),
                   GL_STREAM_DRAW);
      // Two vertices per point make a strip of 2 * (n - 1) triangles, the number added to the
      // statistics.
      glDrawArrays(GL_TRIANGLE_STRIP, 0, static_cast<int>(pts.size() * 2));
      ++stats_.draw_calls;
      stats_.triangles += (pts.size() - 1) * 2;
    }
  });
}

// Copies color only, stretching it when the sizes differ. Both textures need a framebuffer, since
// a blit reads from one and writes to another.
void GlRenderer::copy_texture(const Texture& src, Texture& dst) {
  context_->make_current();
  GpuTexture& s = device_texture(src);
  ensure_framebuffer(s);
  GpuTexture& d = device_texture(dst);
  ensure_framebuffer(d);
  // Bound only after both framebuffers exist: creating one binds it as GL_FRAMEBUFFER, which
  // replaces the read and the draw binding at once.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, s.fbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, d.fbo);
  // A blit is clipped by the scissor box, which could otherwise cut the copy.
  glDisable(GL_SCISSOR_TEST);
  bool same = s.w == d.w && s.h == d.h;
  glBlitFramebuffer(0, 0, s.w, s.h, 0, 0, d.w, d.h, GL_COLOR_BUFFER_BIT, same ? GL_NEAREST : GL_LINEAR);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (auto* rt = dynamic_cast<RenderTexture*>(&dst)) rt->released = false;
  // The device copy is now newer than any CPU pixels of dst, and its alpha unknown.
  d.version = dst.version;
  d.opaque = false;
}

// Fills the current viewport with the part `uv` of a texture, counted from the bottom left. Depth
// test and blending are off on return, while depth writes are on again.
void GlRenderer::draw_quad(unsigned texture, Rect uv) {
  Program& p = programs_["quad"];
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glDisable(GL_BLEND);
  glUseProgram(p.id);
  glUniform4f(glGetUniformLocation(p.id, "u_uv_rect"), uv.x, uv.y, uv.w, uv.h);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture);
  glUniform1i(glGetUniformLocation(p.id, "u_texture"), 0);
  glBindVertexArray(quad_vao_);
  // No vertex data is bound: the vertex shader has to form the four corners by itself.
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  glBindVertexArray(0);
  glDepthMask(GL_TRUE);
}

// Source rows are stored bottom first on the device, so the region's top-left origin flips.
void GlRenderer::copy_texture_region(const Texture& src, Rect r, Texture& dst) {
  context_->make_current();
  const GpuTexture& s = device_texture(src);
  GpuTexture& d = device_texture(dst);
  ensure_framebuffer(d);
  glBindFramebuffer(GL_FRAMEBUFFER, d.fbo);
  glViewport(0, 0, d.w, d.h);
  glDisable(GL_SCISSOR_TEST);
  float sw = static_cast<float>(s.w), sh = static_cast<float>(s.h);
  // The lower edge of the region becomes its start: with a height of 100, y = 10 and h = 20 give 1
  // - 30/100 = 0.7 and a height of 0.2, so 0.7 to 0.9 from the bottom.
  draw_quad(s.tex, {r.x / sw, 1 - (r.y + r.h) / sh, r.w / sw, r.h / sh});
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (auto* rt = dynamic_cast<RenderTexture*>(&dst)) rt->released = false;
  // Marks the CPU pixels as already taken over; otherwise the next device_texture call could
  // upload them over the copied region.
  d.version = dst.version;
  d.opaque = false;
}

// Reads the color of a framebuffer into `rgba`, resized to fit, with the top row first as CPU
// textures have it. Returns false when GL has an error recorded, and leaves the framebuffer bound.
static bool read_framebuffer(unsigned fbo, int w, int h, std::vector<uint8_t>& rgba) {
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  rgba.resize(static_cast<size_t>(w) * h * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  flip_rows(rgba, w, h);
  return glGetError() == GL_NO_ERROR;
}

bool GlRenderer::read_pixels(std::vector<uint8_t>& rgba, int& w, int& h) {
  // Before the first begin_frame_draw there is no frame, and the output arguments stay as they
  // were.
  if (!frame_.fbo) return false;
  context_->make_current();
  w = frame_.w;
  h = frame_.h;
  return read_framebuffer(frame_.fbo, w, h, rgba);
}

// Reads through a framebuffer because GLES has no call that returns a texture's pixels directly. A
// texture not yet on the device is uploaded first.
bool GlRenderer::read_texture(const Texture& t, std::vector<uint8_t>& rgba) {
  context_->make_current();
  GpuTexture& g = device_texture(t);
  ensure_framebuffer(g);
  return read_framebuffer(g.fbo, g.w, g.h, rgba);
}

// Shows the finished frame, then frees the device copies no longer needed. Both need this
// renderer's context current, and the sweep runs even when no frame has been drawn.
void GlRenderer::end_frame() {
  context_->make_current();
  if (frame_.fbo) context_->present(frame_.fbo, frame_.w, frame_.h);
  sweep_textures();
}

}  // namespace engine::gl
