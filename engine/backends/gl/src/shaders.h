// Built-in programs. Sources carry no #version line: the renderer prefixes the desktop
// (330 core) or GLES (300 es) header, so every source stays in the common subset.
#pragma once

namespace engine::gl::shaders {

inline constexpr int kMaxJoints = 128;

// A vertex shader that names this macro in an #ifdef is built twice: as written for skinned
// meshes, and with it defined for meshes drawn without bones. The software rasterizer runs
// both sides of a branch on a uniform, so the skinning would cost every rigid vertex too.
inline constexpr const char* kRigidMacro = "RIGID";

inline constexpr const char* kMeshVertex = R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_uv;
layout(location = 3) in uvec4 a_joints;
layout(location = 4) in vec4 a_weights;
uniform mat4 u_model;
uniform mat4 u_view;
uniform mat4 u_proj;
out vec3 v_normal;
out vec2 v_uv;
out vec3 v_world;
#ifdef RIGID
void main() {
  vec4 world = u_model * vec4(a_position, 1.0);
  v_normal = mat3(u_model) * a_normal;
#else
uniform int u_skinned;
layout(std140) uniform Joints { mat4 u_joints[128]; };
void main() {
  mat4 skin = mat4(1.0);
  if (u_skinned != 0) {
    skin = a_weights.x * u_joints[a_joints.x] + a_weights.y * u_joints[a_joints.y] +
           a_weights.z * u_joints[a_joints.z] + a_weights.w * u_joints[a_joints.w];
  }
  vec4 world = u_model * (skin * vec4(a_position, 1.0));
  v_normal = mat3(u_model) * (mat3(skin) * a_normal);
#endif
  v_world = world.xyz;
  v_uv = a_uv;
  gl_Position = u_proj * (u_view * world);
}
)";

inline constexpr const char* kStandardFragment = R"(
in vec3 v_normal;
in vec2 v_uv;
in vec3 v_world;
uniform sampler2D _MainTex;
uniform vec4 _Color;
uniform vec3 u_light_dir;
uniform vec3 u_light_color;
uniform vec3 u_ambient;
out vec4 o_color;
void main() {
  vec4 base = texture(_MainTex, v_uv) * _Color;
  vec3 n = normalize(v_normal);
  float diffuse = abs(dot(n, -u_light_dir));
  o_color = vec4(base.rgb * (u_ambient + u_light_color * diffuse), base.a);
}
)";

inline constexpr const char* kUnlitFragment = R"(
in vec3 v_normal;
in vec2 v_uv;
in vec3 v_world;
uniform sampler2D _MainTex;
uniform vec4 _Color;
out vec4 o_color;
void main() { o_color = texture(_MainTex, v_uv) * _Color; }
)";

// Takes each point's color from the camera image where its page point shows on screen, lit
// like "standard" so the model keeps its shape.
// - _UvPints: rows are the page corners in world space (x, y, z, 1): 0 top-left, 1 bottom-left,
//   2 top-right, 3 bottom-right; a page point (u, v), v up, lies between them bilinearly.
// - _RenderingViewMatrix, _RenderingProjectMatrix: bring that point to the screen, where
//   _MainTex (the camera image as the screen shows it) is sampled.
// - _LookupMap (optional): per texel of texture-coordinate space, the page point to sample
//   instead, as an offset from the texel's own coordinate: x in red (high byte) and green,
//   y in blue (high byte) and alpha, each (offset * 65536 + 32768) in 16 bits. Read with
//   texelFetch, so neighbouring texels that point to different places never blend. A 1x1 map
//   (the renderer's stand-in for a missing texture) means none.
// - _PaperColor (optional): the paper's color as the camera sees it; the sampled colors are
//   divided by it, so the paper maps to white under any light. Absent, it is white: no change.
inline constexpr const char* kColoringFragment = R"(
in vec3 v_normal;
in vec2 v_uv;
in vec3 v_world;
uniform sampler2D _MainTex;
uniform mat4 _UvPints;
uniform mat4 _RenderingViewMatrix;
uniform mat4 _RenderingProjectMatrix;
uniform sampler2D _LookupMap;
uniform vec4 _PaperColor;
uniform vec3 u_light_dir;
uniform vec3 u_light_color;
uniform vec3 u_ambient;
out vec4 o_color;

vec2 page_on_screen(vec2 uv) {
  mat4 rows = transpose(_UvPints);
  vec4 bottom = mix(rows[1], rows[3], uv.x);
  vec4 top = mix(rows[0], rows[2], uv.x);
  vec4 page = vec4(mix(bottom, top, uv.y).xyz, 1.0);
  vec4 clip = _RenderingProjectMatrix * (_RenderingViewMatrix * page);
  return clip.w != 0.0 ? clip.xy / clip.w * 0.5 + 0.5 : vec2(0.5);
}

vec2 page_point(vec2 uv) {
  ivec2 size = textureSize(_LookupMap, 0);
  if (size.x < 2 || size.y < 2) return uv;
  ivec2 texel = clamp(ivec2(floor(uv * vec2(size))), ivec2(0), size - 1);
  vec4 c = floor(texelFetch(_LookupMap, texel, 0) * 255.0 + 0.5);
  return uv + (vec2(c.r * 256.0 + c.g, c.b * 256.0 + c.a) - 32768.0) / 65536.0;
}

void main() {
  vec3 base = texture(_MainTex, page_on_screen(page_point(v_uv))).rgb;
  base = clamp(base / max(_PaperColor.rgb, vec3(0.02)), 0.0, 1.0);
  vec3 n = normalize(v_normal);
  float diffuse = abs(dot(n, -u_light_dir));
  o_color = vec4(base * (u_ambient + u_light_color * diffuse), 1.0);
}
)";

// A textured rectangle over the whole viewport: camera backgrounds and region copies.
// u_uv_rect is the source region in texture coordinates (v up): offset xy, size zw.
inline constexpr const char* kQuadVertex = R"(
uniform vec4 u_uv_rect;
out vec2 v_uv;
void main() {
  vec2 corner = vec2(float(gl_VertexID & 1), float((gl_VertexID >> 1) & 1));
  v_uv = u_uv_rect.xy + corner * u_uv_rect.zw;
  gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";

inline constexpr const char* kQuadFragment = R"(
in vec2 v_uv;
uniform sampler2D u_texture;
out vec4 o_color;
void main() { o_color = texture(u_texture, v_uv); }
)";

inline constexpr const char* kLineVertex = R"(
layout(location = 0) in vec3 a_position;
layout(location = 5) in vec4 a_color;
uniform mat4 u_view;
uniform mat4 u_proj;
out vec4 v_color;
void main() {
  v_color = a_color;
  gl_Position = u_proj * (u_view * vec4(a_position, 1.0));
}
)";

inline constexpr const char* kLineFragment = R"(
in vec4 v_color;
out vec4 o_color;
void main() { o_color = v_color; }
)";

}  // namespace engine::gl::shaders
