// Built-in programs. Sources carry no #version line: the renderer prefixes the desktop
// (330 core) or GLES (300 es) header, so every source stays in the common subset.
#pragma once

namespace engine::gl::shaders {

inline constexpr int kMaxJoints = 128;

inline constexpr const char* kMeshVertex = R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_uv;
layout(location = 3) in uvec4 a_joints;
layout(location = 4) in vec4 a_weights;
uniform mat4 u_model;
uniform mat4 u_view;
uniform mat4 u_proj;
uniform int u_skinned;
layout(std140) uniform Joints { mat4 u_joints[128]; };
out vec3 v_normal;
out vec2 v_uv;
out vec3 v_world;
void main() {
  mat4 skin = mat4(1.0);
  if (u_skinned != 0) {
    skin = a_weights.x * u_joints[a_joints.x] + a_weights.y * u_joints[a_joints.y] +
           a_weights.z * u_joints[a_joints.z] + a_weights.w * u_joints[a_joints.w];
  }
  vec4 world = u_model * (skin * vec4(a_position, 1.0));
  v_world = world.xyz;
  v_normal = mat3(u_model) * (mat3(skin) * a_normal);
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

// Takes each point's color from the camera image where its page point shows on screen.
// Rows of _UvPints are the page corners: 0 top-left, 1 bottom-left, 2 top-right, 3 bottom-right;
// texture coordinate (u, v) lies between them, v up.
inline constexpr const char* kColoringFragment = R"(
in vec3 v_normal;
in vec2 v_uv;
in vec3 v_world;
uniform sampler2D _MainTex;
uniform mat4 _UvPints;
uniform mat4 _RenderingViewMatrix;
uniform mat4 _RenderingProjectMatrix;
out vec4 o_color;
void main() {
  mat4 rows = transpose(_UvPints);
  vec4 bottom = mix(rows[1], rows[3], v_uv.x);
  vec4 top = mix(rows[0], rows[2], v_uv.x);
  vec4 page = vec4(mix(bottom, top, v_uv.y).xyz, 1.0);
  vec4 clip = _RenderingProjectMatrix * (_RenderingViewMatrix * page);
  vec2 screen = clip.w != 0.0 ? clip.xy / clip.w * 0.5 + 0.5 : vec2(0.5);
  o_color = vec4(texture(_MainTex, screen).rgb, 1.0);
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
