// The GL renderer on an offscreen context: pixels read back from real draws.
#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

#include "engine/engine.h"
#include "engine/gui/gui.h"
#include "engine/render/render.h"
#include "engine/gui/ui.h"
#include "engine_gl/gl.h"
#include "engine_imgui/imgui.h"
#include "engine_headless/headless.h"

using namespace engine;
using engine::headless::HeadlessRenderSystem;

namespace {

// Makes a cube reaching half units from its centre, with four vertices per face so that normals
// and texture coordinates are not shared between faces. The cross product of u and v is f, so the
// first three corners of a face turn around the outward direction. The culling tests rely on this
// closed, outward winding.
std::shared_ptr<Mesh> cube(float half) {
  auto m = std::make_shared<Mesh>();
  // 6 faces, 4 vertices each.
  const Vec3 n[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (const Vec3& f : n) {
    // u must not be parallel to the face normal, or the cross product would be zero. For the four
    // side faces it is world up.
    Vec3 u = std::fabs(f.y) > 0.5f ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
    Vec3 v = cross(f, u);
    uint32_t base = static_cast<uint32_t>(m->positions.size());
    for (int i = 0; i < 4; ++i) {
      float a = (i & 1) ? 1.0f : -1.0f, b = (i & 2) ? 1.0f : -1.0f;
      m->positions.push_back((f + u * a + v * b) * half);
      m->normals.push_back(f);
      // a runs along u, which points up on the side faces, so the second coordinate grows upwards
      // there. The upright texture test depends on it.
      m->uvs.push_back({(b + 1) / 2, (a + 1) / 2});
    }
    m->indices.insert(m->indices.end(), {base, base + 1, base + 2, base + 1, base + 3, base + 2});
  }
  m->recompute_bounds();
  return m;
}

std::shared_ptr<Material> unlit(Color c) {
  auto m = std::make_shared<Material>();
  m->shader = "unlit";
  m->set_color("_Color", c);
  return m;
}

// One engine with a GL renderer, and a camera at z = -5 looking along +Z over a black background.
// Where no offscreen context or renderer can be made, the tests are skipped, not failed. The raw
// pointers refer to objects that the engine owns.
struct GlFixture : testing::Test {
  static constexpr int kW = 160, kH = 120;
  Engine engine;
  Scene* scene = nullptr;
  Camera* cam = nullptr;
  gl::GlRenderSystem* gl = nullptr;

  void SetUp() override {
    auto ctx = gl::create_offscreen_context();
    if (!ctx) GTEST_SKIP() << "no offscreen GL context: " << ctx.error();
    auto r = gl::make_gl_renderer(std::move(*ctx));
    if (!r) GTEST_SKIP() << "no usable GL renderer: " << r.error();
    // The pointer is taken before the renderer is moved into the engine; afterwards r no longer
    // holds it.
    gl = r->get();
    engine.add_system(std::move(*r));
    engine.platform().set_screen_size(kW, kH);
    scene = engine.set_scene(std::make_unique<Scene>("t"));
    GameObject* c = scene->create_object("Camera");
    c->tag = "MainCamera";
    c->local_position = {0, 0, -5};
    cam = c->add_component<Camera>();
    cam->clear = Camera::Clear::SolidColor;
    cam->background = Color::black();
  }

  // Each call makes its own mesh and material, so a test can change the returned renderer's shader
  // or texture without touching another cube.
  MeshRenderer* add_cube(Vec3 at, Color c, float half = 0.5f) {
    GameObject* o = scene->create_object("Cube");
    o->local_position = at;
    auto* r = o->add_component<MeshRenderer>();
    r->mesh = cube(half);
    r->materials = {unlit(c)};
    return r;
  }

  // Runs one engine frame and reads the screen back as four bytes per pixel, top row first. The
  // size checks matter because the at helper computes its index from kW.
  std::vector<uint8_t> frame() {
    engine.frame(0.02f);
    std::vector<uint8_t> px;
    int w = 0, h = 0;
    EXPECT_TRUE(gl->read_pixels(px, w, h));
    EXPECT_EQ(w, kW);
    EXPECT_EQ(h, kH);
    return px;
  }
  // Counts y from the top, while world_to_screen_point counts from the bottom, so callers turn a
  // screen y into kH - 1 - y; a screen y of 60 is row 59. The result points into px and is good
  // only as long as that vector lives.
  static const uint8_t* at(const std::vector<uint8_t>& px, int x, int y) { return &px[(static_cast<size_t>(y) * kW + x) * 4]; }
  // Counts pixels whose red, green and blue add up to more than 30. Alpha is left out, since the
  // black background may be opaque.
  static int count_lit(const std::vector<uint8_t>& px) {
    int n = 0;
    for (size_t i = 0; i < px.size(); i += 4) n += (px[i] + px[i + 1] + px[i + 2]) > 30;
    return n;
  }
};

TEST_F(GlFixture, ColoredCubeShowsWhereTheCameraLooks) {
  add_cube({1, 0, 0}, {1, 0, 0});  // right of centre: world +X is screen right
  auto px = frame();
  // Screen point of the cube centre, converted to rows from the top.
  Vec3 s = cam->world_to_screen_point(engine, {1, 0, 0});
  int x = static_cast<int>(s.x), y = kH - 1 - static_cast<int>(s.y);
  EXPECT_GT(x, kW / 2);
  EXPECT_EQ(at(px, x, y)[0], 255);
  EXPECT_EQ(at(px, x, y)[1], 0);
  EXPECT_EQ(at(px, 5, 5)[0], 0);              // background at a corner
  EXPECT_EQ(at(px, kW / 4, kH / 2)[0], 0);    // left of centre: nothing
  // The count covers the whole cube, including the triangles that face away from the camera.
  EXPECT_EQ(gl->stats().triangles, 12u);
}

TEST_F(GlFixture, LitCubeUsesTheDirectionalLightAndAmbient) {
  auto* r = add_cube({0, 0, 0}, {1, 1, 1});
  r->materials[0]->shader = "standard";
  // This frame is taken before any Light exists, so it shows the default ambient alone.
  auto dark = frame();
  GameObject* l = scene->create_object("Sun");
  l->add_component<Light>()->ambient = {0.1f, 0.1f, 0.1f, 1};
  l->local_rotation = Quat::identity();  // shines along +Z, onto the face the camera sees
  auto lit = frame();
  EXPECT_GT(at(lit, kW / 2, kH / 2)[0], 240);
  EXPECT_LT(at(dark, kW / 2, kH / 2)[0], 120);  // default ambient only
}

TEST_F(GlFixture, WireframeCoversFarFewerPixels) {
  add_cube({0, 0, 0}, {0, 1, 0}, 1.2f);
  int solid = count_lit(frame());
  gl->wireframe = true;
  int wire = count_lit(frame());
  gl->wireframe = false;
  EXPECT_GT(solid, 1000);
  // The solid and wireframe frames show the same cube from the same place, so the drawing mode
  // alone accounts for the drop to under a quarter of the pixels.
  EXPECT_LT(wire * 4, solid);
  EXPECT_GT(wire, 0);
}

// The viewer's pattern: a camera's own component switches wireframe on before it renders and
// off after, so only that camera draws lines.
class WireframeWhileRendering : public Component {
 public:
  // The flag belongs to the shared render system, not to a camera, so it has to be switched back
  // after rendering or the cameras drawn later would use it too.
  void on_pre_render(Camera&) override { engine().system<RenderSystem>()->wireframe = true; }
  void on_post_render(Camera&) override { engine().system<RenderSystem>()->wireframe = false; }
};

TEST_F(GlFixture, WireframeBracketedByOneCameraStaysWithThatCamera) {
  add_cube({0, 0, 0}, {0, 1, 0}, 1.2f);
  GameObject* other = scene->create_object("Other");
  // The second camera stands where the first does and its target has the screen's size, so the two
  // lit counts can be compared directly.
  other->local_position = {0, 0, -5};
  auto* c2 = other->add_component<Camera>();
  c2->clear = Camera::Clear::SolidColor;
  c2->background = Color::black();
  c2->target = RenderTexture::create(kW, kH);
  c2->depth = 1;
  other->add_component<WireframeWhileRendering>();
  int on_screen = count_lit(frame());
  std::vector<uint8_t> rt;
  ASSERT_TRUE(gl->read_texture(*c2->target, rt));
  EXPECT_GT(on_screen, 1000);
  EXPECT_LT(count_lit(rt) * 4, on_screen);
  // The flag must be back to false once the frame is over, or the next frame would start in
  // wireframe.
  EXPECT_FALSE(gl->wireframe);
}

TEST_F(GlFixture, ForcedLodChangesTheDrawnTriangles) {
  GameObject* o = scene->create_object("Model");
  auto* g = o->add_component<LODGroup>();
  std::vector<Renderer*> levels;
  for (int i = 0; i < 3; ++i) {
    GameObject* child = scene->create_object("lod", o);
    auto* r = child->add_component<MeshRenderer>();
    r->mesh = cube(0.5f);
    // The cube has 36 indices; taking off 0, 12 and 24 leaves 36, 24 and 12. The three levels
    // differ in their triangle count, so the statistics tell which one was drawn.
    r->mesh->indices.resize(r->mesh->indices.size() - static_cast<size_t>(i) * 12);  // 12, 8, 4 triangles
    r->materials = {unlit({1, 1, 1})};
    levels.push_back(r);
  }
  // Each level pairs a threshold with its renderers, from near to far. The last threshold is 0, so
  // that level takes whatever falls below 0.2, as this cube does from five units away.
  g->levels = {{0.5f, {levels[0]}}, {0.2f, {levels[1]}}, {0.0f, {levels[2]}}};
  frame();
  EXPECT_EQ(gl->stats().triangles, 4u);  // 5 units away: the far level
  g->force_lod(0);
  frame();
  EXPECT_EQ(gl->stats().triangles, 12u);
  EXPECT_TRUE(levels[0]->is_visible());
  EXPECT_FALSE(levels[2]->is_visible());
  // -1 ends the forcing and gives the choice back to the distance, so the far level returns.
  g->force_lod(-1);
  frame();
  EXPECT_EQ(gl->stats().triangles, 4u);
}

TEST_F(GlFixture, RenderTextureCopyEqualsItsSource) {
  add_cube({0, 0, 0}, {0.2f, 0.6f, 1.0f});
  auto rt = RenderTexture::create(64, 48);
  cam->target = rt;
  frame();
  auto copy = RenderTexture::create(64, 48, false);
  gl->copy_texture(*rt, *copy);
  std::vector<uint8_t> a, b;
  ASSERT_TRUE(gl->read_texture(*rt, a));
  ASSERT_TRUE(gl->read_texture(*copy, b));
  EXPECT_EQ(a, b);
  // Row 24, column 32 is the middle of the 64 x 48 texture, and + 2 picks blue, which is full in
  // the cube's colour. Without this check, two empty images would also compare equal.
  EXPECT_NE(a[(24 * 64 + 32) * 4 + 2], 0);  // the cube is in the texture
  // A CPU texture copies with its rows in order.
  auto cpu = Texture::solid(8, 4, 0, 0, 0);
  // The first eight texels are the top row. Only that row is red, so a copy that turned the image
  // upside down would not match.
  for (int x = 0; x < 8; ++x) cpu->rgba[x * 4] = 200;  // top row red
  auto dst = RenderTexture::create(8, 4, false);
  gl->copy_texture(*cpu, *dst);
  ASSERT_TRUE(gl->read_texture(*dst, b));
  EXPECT_EQ(b, cpu->rgba);
  // Releasing must both mark the texture and clear its device handle, so that nothing can go on
  // using the freed one.
  copy->release();
  EXPECT_TRUE(copy->released);
  EXPECT_EQ(copy->device_handle, 0u);
}

TEST_F(GlFixture, NamedMaterialMatrixReachesTheShader) {
  auto built = gl->register_shader("matrix_probe", R"(
layout(location = 0) in vec3 a_position;
uniform mat4 u_model;
uniform mat4 u_view;
uniform mat4 u_proj;
void main() { gl_Position = u_proj * u_view * u_model * vec4(a_position, 1.0); }
)",
                                  R"(
uniform mat4 _Probe;
out vec4 o_color;
void main() { o_color = vec4(_Probe[0][0], _Probe[1][1], _Probe[3][2], 1.0); }
)");
  ASSERT_TRUE(built) << built.error();
  auto* r = add_cube({0, 0, 0}, {1, 1, 1});
  Mat4 m;
  // GLSL indexes a matrix by column and then row. The two diagonal values look the same either way
  // round; the third sits off the diagonal, so a transposed upload would lose it.
  m.at(0, 0) = 0.25f;
  m.at(1, 1) = 0.5f;
  m.at(2, 3) = 0.75f;  // row 2, column 3: _Probe[3][2] in GLSL
  r->materials[0]->shader = "matrix_probe";
  r->materials[0]->set_matrix("_Probe", m);
  auto px = frame();
  const uint8_t* c = at(px, kW / 2, kH / 2);
  // The expected bytes are the entries times 255: 0.25 gives 63.75, 0.5 gives 127.5 and 0.75 gives
  // 191.25. The tolerance of 1 allows for either rounding.
  EXPECT_NEAR(c[0], 64, 1);
  EXPECT_NEAR(c[1], 128, 1);
  EXPECT_NEAR(c[2], 191, 1);
}

// The coloring shader takes each point's color from the camera image where its page point
// shows on screen: a page quad seen by the camera shows the image behind it unchanged.
TEST_F(GlFixture, ColoringShaderSamplesTheCameraImageAtThePagePoint) {
  // The page is 1 wide and 2h = 1.33 high, so its width is 0.75 of its height.
  const float h = 0.5f / 0.75f;  // aspect 0.75
  // Ambient light only, at full strength: the lit color is the sampled one.
  auto* flat = scene->create_object("Flat light")->add_component<Light>();
  flat->intensity = 0;
  flat->ambient = Color::white();
  GameObject* o = scene->create_object("Page");
  auto* r = o->add_component<MeshRenderer>();
  auto quad = std::make_shared<Mesh>();
  quad->positions = {{-0.5f, -h, 0}, {0.5f, -h, 0}, {-0.5f, h, 0}, {0.5f, h, 0}};
  quad->uvs = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  quad->indices = {0, 1, 2, 1, 3, 2};
  quad->recompute_bounds();
  r->mesh = quad;
  auto m = std::make_shared<Material>();
  m->shader = "coloring";
  // Each row holds one corner as a point with w = 1, so the matrices below can be applied to it
  // directly.
  Mat4 corners;  // rows: top-left, bottom-left, top-right, bottom-right
  const Vec3 c[4] = {{-0.5f, h, 0}, {-0.5f, -h, 0}, {0.5f, h, 0}, {0.5f, -h, 0}};
  for (int i = 0; i < 4; ++i) {
    corners.at(i, 0) = c[i].x;
    corners.at(i, 1) = c[i].y;
    corners.at(i, 2) = c[i].z;
    corners.at(i, 3) = 1;
  }
  m->set_matrix("_UvPints", corners);
  // Both matrices come from the camera that draws the page, so a page point projects to the very
  // spot where it appears on screen.
  m->set_matrix("_RenderingViewMatrix", cam->world_to_camera());
  m->set_matrix("_RenderingProjectMatrix", cam->gpu_projection(engine, false));
  // The camera image as the screen shows it: left half red, right half blue, top half green.
  auto image = Texture::solid(kW, kH, 0, 0, 255);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      uint8_t* p = &image->rgba[(static_cast<size_t>(y) * kW + x) * 4];
      // Red replaces blue on the left, and green is added on top. The quarters end up yellow at
      // the top left, cyan at the top right, red at the bottom left and blue at the bottom right,
      // so a flip in either direction changes what is sampled.
      if (x < kW / 2) p[0] = 255, p[2] = 0;
      if (y < kH / 2) p[1] = 255;
    }
  m->set_main_texture(image);
  r->materials = {m};
  auto px = frame();
  // Finds the pixel where a world point shows, turning the upward screen y into a row from the
  // top.
  auto pixel = [&](Vec3 world) {
    Vec3 sp = cam->world_to_screen_point(engine, world);
    return at(px, static_cast<int>(sp.x), kH - 1 - static_cast<int>(sp.y));
  };
  EXPECT_GT(pixel({-0.3f, 0.3f, 0})[0], 200);
  EXPECT_GT(pixel({-0.3f, 0.3f, 0})[1], 200);
  // Green is in the top half of the image only, so any green here would mean that the image was
  // sampled upside down.
  EXPECT_LT(pixel({-0.3f, -0.3f, 0})[1], 50);
  EXPECT_GT(pixel({0.3f, -0.3f, 0})[2], 200);
  EXPECT_LT(pixel({0.3f, -0.3f, 0})[0], 50);
}

TEST_F(GlFixture, MainTextureIsSampledUpright) {
  auto* r = add_cube({0, 0, 0}, {1, 1, 1}, 1.5f);
  auto tex = Texture::solid(4, 4, 0, 0, 255);
  // The first 8 of the 16 texels are the top two rows of the 4 x 4 texture; the rest stay blue.
  for (int i = 0; i < 8; ++i) tex->rgba[i * 4 + 0] = 255, tex->rgba[i * 4 + 2] = 0;  // top half red
  r->materials[0]->set_main_texture(tex);
  auto px = frame();
  // Texture coordinate v grows upwards on the face the camera sees.
  EXPECT_GT(at(px, kW / 2, kH / 2 - 25)[0], 200);
  EXPECT_GT(at(px, kW / 2, kH / 2 + 25)[2], 200);
}

// Closed meshes are drawn with their back faces culled. Whatever their winding, mirroring or
// target, the near face of a closed box still hides a box inside it; from inside a box, or with
// the near plane cutting it, its walls still show; an open sheet shows from either side.
TEST_F(GlFixture, CullingBackFacesHidesNothingThatShows) {
  // Swapping two corners of each triangle reverses its winding and leaves the positions alone. The
  // mesh is changed in place, so each case passes a newly made one.
  auto flip = [](std::shared_ptr<Mesh> m) {
    for (size_t i = 0; i + 2 < m->indices.size(); i += 3) std::swap(m->indices[i + 1], m->indices[i + 2]);
    return m;
  };
  auto sheet = [] {
    auto m = std::make_shared<Mesh>();
    m->positions = {{-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}, {1, 1, 0}};
    m->indices = {0, 1, 2, 1, 3, 2};
    m->recompute_bounds();
    return m;
  };
  // A scale with one negative axis mirrors the box and so reverses its winding on screen; with
  // flipped indices as well, the two cancel out. Near the camera, the inner sides of the walls are
  // what can be seen, so culling them would leave the centre black.
  struct Case {
    const char* name;
    std::shared_ptr<Mesh> outer;
    Vec3 scale{1, 1, 1};
    float camera_z = -5;
    bool inner = true;  // a green box inside, which must not show
    bool into_texture = false;
  } cases[] = {
      {"box", cube(1)},
      {"box wound inwards", flip(cube(1))},
      {"mirrored box", cube(1), {-1, 1, 1}},
      {"mirrored box wound inwards", flip(cube(1)), {1, -1, 1}},
      {"box drawn into a texture", cube(1), {1, 1, 1}, -5, true, true},
      {"box around the camera", cube(1), {1, 1, 1}, 0, false},
      {"box cut by the near plane", cube(1), {1, 1, 1}, -1.1f, false},
      {"sheet", sheet(), {1, 1, 1}, -5, false},
      {"sheet from behind", flip(sheet()), {1, 1, 1}, -5, false},
  };
  for (Case& c : cases) {
    // A new scene replaces the one from SetUp. The scene and cam members must be set again,
    // because add_cube and the target check below use them.
    scene = engine.set_scene(std::make_unique<Scene>("culling"));
    GameObject* eye = scene->create_object("Camera");
    eye->local_position = {0, 0, c.camera_z};
    cam = eye->add_component<Camera>();
    cam->clear = Camera::Clear::SolidColor;
    cam->background = Color::black();
    if (c.into_texture) cam->target = RenderTexture::create(kW, kH);
    GameObject* o = scene->create_object("Outer");
    o->local_scale = c.scale;
    auto* r = o->add_component<MeshRenderer>();
    r->mesh = c.outer;
    r->materials = {unlit({1, 0, 0})};
    // The outer box is red on both its near and far walls, so losing the near wall alone would not
    // change the colour. The green box between them would show in that case.
    if (c.inner) add_cube({0, 0, 0}, {0, 1, 0}, 0.3f);
    auto px = frame();
    if (c.into_texture) {
      // frame reads the screen, but this camera drew into its target. The pixels are replaced with
      // the texture's, which has the same size, so the same index finds the centre.
      ASSERT_TRUE(gl->read_texture(*cam->target, px)) << c.name;
    }
    const uint8_t* centre = at(px, kW / 2, kH / 2);
    EXPECT_GT(centre[0], 200) << c.name;
    EXPECT_LT(centre[1], 50) << c.name;
  }
}

// A large rigid mesh reaching far past the view draws only the chunks in view, and fills the
// view as before.
TEST_F(GlFixture, LargeMeshOutsideTheViewIsLeftOutByChunks) {
  // A flat sheet of 64 x 64 squares, 1.25 units each, reaching from -40 to 40 on both axes. The
  // camera is five units away and sees a small part of its middle.
  auto m = std::make_shared<Mesh>();
  const int n = 64;
  for (int y = 0; y <= n; ++y)
    for (int x = 0; x <= n; ++x) m->positions.push_back({x * 1.25f - 40, y * 1.25f - 40, 0});
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      // A row holds n + 1 = 65 vertices, so the first square uses 0 and 1 with 65 and 66 above
      // them.
      uint32_t a = static_cast<uint32_t>(y * (n + 1) + x), b = a + 1, c = a + n + 1, d = c + 1;
      m->indices.insert(m->indices.end(), {a, b, c, b, d, c});
    }
  m->recompute_bounds();
  auto* r = scene->create_object("Sheet")->add_component<MeshRenderer>();
  r->mesh = m;
  r->materials = {unlit({1, 0, 0})};
  auto px = frame();
  // The four corners and the centre must be red; a chunk left out though it is in view would leave
  // a black hole.
  for (auto [x, y] : {std::pair{0, 0}, std::pair{kW - 1, 0}, std::pair{0, kH - 1}, std::pair{kW - 1, kH - 1},
                      std::pair{kW / 2, kH / 2}})
    EXPECT_GT(at(px, x, y)[0], 200) << x << ", " << y;
  EXPECT_GT(gl->stats().triangles, 0u);
  // The sheet has 8192 triangles, so fewer than 2048 may be drawn. The check above rules out a
  // pass from drawing nothing.
  EXPECT_LT(gl->stats().triangles, m->indices.size() / 3 / 4);
}

// A texture once uploaded opaque and then written on the device by a copy may have gained
// transparent texels: it blends again.
TEST_F(GlFixture, TextureCopiedOnTheDeviceIsNoLongerTakenAsOpaque) {
  // Against a red background, green tells the two states apart: the white cube has it and the
  // background does not.
  cam->background = {1, 0, 0, 1};
  auto painted = Texture::solid(4, 4, 255, 255, 255);  // opaque white
  auto* r = add_cube({0, 0, 0}, {1, 1, 1});
  r->materials[0]->set_main_texture(painted);
  // This draw has to come before the copy, so that the texture has already been uploaded and seen
  // as opaque.
  EXPECT_GT(at(frame(), kW / 2, kH / 2)[1], 200);  // the white cube
  auto clear = Texture::solid(4, 4, 0, 0, 0);
  for (size_t i = 3; i < clear->rgba.size(); i += 4) clear->rgba[i] = 0;  // fully transparent
  gl->copy_texture(*clear, *painted);
  auto px = frame();
  EXPECT_GT(at(px, kW / 2, kH / 2)[0], 200);  // the background shows through
  EXPECT_LT(at(px, kW / 2, kH / 2)[1], 50);
}

TEST_F(GlFixture, GpuSkinningMovesVertices) {
  GameObject* o = scene->create_object("Skinned");
  GameObject* bone = scene->create_object("bone", o);
  auto* r = o->add_component<SkinnedMeshRenderer>();
  r->mesh = cube(0.5f);
  // Each vertex follows bone 0 with its full weight, so the cube moves rigidly with that bone.
  r->mesh->joints.assign(r->mesh->positions.size(), {0, 0, 0, 0});
  r->mesh->weights.assign(r->mesh->positions.size(), {1, 0, 0, 0});
  r->materials = {unlit({1, 1, 0})};
  r->bones = {bone};
  // The bone starts at the origin without rotation, so an identity bind matrix leaves the first
  // frame undeformed.
  r->inverse_bind = {Mat4::identity()};
  auto centred = frame();
  EXPECT_GT(at(centred, kW / 2, kH / 2)[0], 200);
  bone->local_position = {-1.5f, 0, 0};
  auto moved = frame();
  // The cube now covers x from -2 to -1, so the centre of the screen is empty. The renderer's own
  // object has not moved, which shows that the shift comes from the bone.
  EXPECT_EQ(at(moved, kW / 2, kH / 2)[0], 0);
  Vec3 s = cam->world_to_screen_point(engine, {-1.5f, 0, 0});
  EXPECT_GT(at(moved, static_cast<int>(s.x), kH - 1 - static_cast<int>(s.y))[0], 200);
}

TEST_F(GlFixture, LineRendererDrawsAStripBetweenItsPoints) {
  auto* lr = scene->create_object("Ray")->add_component<LineRenderer>();
  lr->points = {{-2, 0, 0}, {2, 0, 0}};
  lr->start_width = lr->end_width = 0.3f;
  lr->start_color = {1, 0, 0, 1};
  lr->end_color = {0, 0, 1, 1};
  auto px = frame();
  // The samples lie 0.2 inside the ends of the strip. The colour changes along the line, so the
  // checks compare red with blue instead of asking for exact end colours.
  Vec3 left = cam->world_to_screen_point(engine, {-1.8f, 0, 0}), right = cam->world_to_screen_point(engine, {1.8f, 0, 0});
  const uint8_t* l = at(px, static_cast<int>(left.x), kH / 2);
  const uint8_t* rr = at(px, static_cast<int>(right.x), kH / 2);
  EXPECT_GT(l[0], l[2]);
  EXPECT_GT(rr[2], rr[0]);
  EXPECT_EQ(at(px, kW / 2, 5)[0], 0);
}

TEST_F(GlFixture, ScreenshotWritesThePngOfTheFrame) {
  add_cube({0, 0, 0}, {1, 0, 0});
  frame();
  // The process id in the name keeps test runs going on at the same time from writing to one file.
  auto file = std::filesystem::temp_directory_path() / ("dinoar_gl_shot_" + std::to_string(::getpid()) + ".png");
  const Status saved = gl->save_screenshot(file);
  ASSERT_TRUE(saved) << saved.error();
  auto loaded = load_texture_file(file);
  ASSERT_TRUE(loaded) << loaded.error();
  auto tex = *loaded;
  EXPECT_EQ(tex->width, kW);
  // This is the red byte of row 60, column 80, the middle of the picture, where the red cube
  // stands.
  EXPECT_EQ(tex->rgba[(static_cast<size_t>(kH / 2) * kW + kW / 2) * 4], 255);
  std::filesystem::remove(file);
}

// The same shaders and draws on an OpenGL ES 3.0 context.
TEST(GlesContext, BuiltInShadersCompileAndDraw) {
  auto ctx = gl::create_offscreen_context(true);
  if (!ctx) GTEST_SKIP() << "no offscreen GLES context: " << ctx.error();
  auto r = gl::make_gl_renderer(std::move(*ctx));
  // Once a GLES context exists, a renderer that cannot be made is a failure, unlike in GlFixture,
  // which skips the test.
  ASSERT_TRUE(r) << r.error();
  auto* gl = r->get();
  EXPECT_TRUE(gl->gles());
  Engine e;
  e.add_system(std::move(*r));
  // r was emptied by the move above, but the renderer itself now lives in the engine, so the gl
  // pointer still refers to it.
  e.add_system(imgui::make_imgui_gui(*gl));
  e.platform().set_screen_size(64, 64);
  Scene* s = e.set_scene(std::make_unique<Scene>("t"));
  GameObject* c = s->create_object("Camera");
  c->local_position = {0, 0, -5};
  c->add_component<Camera>()->background = Color::black();
  GameObject* o = s->create_object("Skinned");
  auto* sk = o->add_component<SkinnedMeshRenderer>();
  sk->mesh = cube(1);
  sk->mesh->joints.assign(sk->mesh->positions.size(), {0, 0, 0, 0});
  sk->mesh->weights.assign(sk->mesh->positions.size(), {1, 0, 0, 0});
  // The object serves as its own bone with an identity bind matrix, so skinning runs but leaves
  // the cube in place.
  sk->bones = {o};
  sk->inverse_bind = {Mat4::identity()};
  sk->materials = {unlit({1, 0, 0})};
  sk->materials[0]->shader = "standard";
  s->create_object("Sun")->add_component<Light>();
  // With "standard" on the skinned cube, this adds the other two shaders named in this test, so
  // that all three are built within a single frame.
  for (const char* shader : {"unlit", "coloring"}) {
    GameObject* extra = s->create_object(shader);
    extra->local_position = {100, 0, 0};  // compiled on first use, off screen
    auto* mr = extra->add_component<MeshRenderer>();
    mr->mesh = cube(1);
    mr->materials = {unlit({1, 1, 1})};
    mr->materials[0]->shader = shader;
  }
  e.frame(0.02f);
  std::vector<uint8_t> px;
  int w = 0, h = 0;
  ASSERT_TRUE(gl->read_pixels(px, w, h));
  EXPECT_GT(px[(32 * 64 + 32) * 4], 200);
  // A message logged while the shaders are built or drawn fails the test. The front entry is read
  // only when the check has failed, and then there is at least one.
  EXPECT_TRUE(e.log().recent().empty()) << e.log().recent().front();
}

// An image whose quadrants are red, green, blue and white (top-left, top-right, bottom-left, bottom-right).
std::shared_ptr<Texture> quadrants(int w, int h) {
  auto t = Texture::solid(w, h, 0, 0, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &t->rgba[(static_cast<size_t>(y) * w + x) * 4];
      bool right = x >= w / 2, bottom = y >= h / 2;
      // Red belongs to the top left and to white at the bottom right, and green to the top right
      // and to white. Blue fills the whole bottom half, which makes the lower left pure blue.
      p[0] = (!right && !bottom) || (right && bottom) ? 255 : 0;
      p[1] = (right && !bottom) || (right && bottom) ? 255 : 0;
      p[2] = bottom ? 255 : 0;
    }
  return t;
}

TEST_F(GlFixture, BackgroundTextureFillsTheViewportBehindTheScene) {
  cam->background_texture = quadrants(8, 8);
  // The yellow cube has no blue, while the lower quadrants do, so the colour at the centre tells
  // the cube from the image behind it.
  add_cube({0, 0, 0}, {1, 1, 0}, 0.2f);
  auto px = frame();
  // The 8 x 8 image is stretched over 160 x 120 pixels; samples two pixels in from the edges show
  // that it reaches the corners the right way up.
  EXPECT_EQ(at(px, 2, 2)[0], 255);            // top-left: red
  EXPECT_EQ(at(px, 2, 2)[1], 0);
  EXPECT_EQ(at(px, kW - 3, 2)[1], 255);       // top-right: green
  EXPECT_EQ(at(px, 2, kH - 3)[2], 255);       // bottom-left: blue
  EXPECT_EQ(at(px, 2, kH - 3)[0], 0);
  const uint8_t* centre = at(px, kW / 2, kH / 2);  // the cube in front
  EXPECT_EQ(centre[0], 255);
  EXPECT_EQ(centre[1], 255);
  EXPECT_EQ(centre[2], 0);
}

TEST_F(GlFixture, RegionCopyMatchesTheHeadlessCopy) {
  auto src = quadrants(16, 16);
  auto on_device = RenderTexture::create(8, 8, false);
  // The region covers columns 4 to 11 and rows 2 to 9, so in the copy the right half starts at
  // column 4 and the bottom half at row 6. As the two differ and the rows are off centre, a
  // flipped or swapped copy would not match.
  gl->copy_texture_region(*src, {4, 2, 8, 8}, *on_device);
  std::vector<uint8_t> device_px;
  ASSERT_TRUE(gl->read_texture(*on_device, device_px));
  HeadlessRenderSystem cpu;
  auto on_cpu = RenderTexture::create(8, 8, false);
  cpu.copy_texture_region(*src, {4, 2, 8, 8}, *on_cpu);
  ASSERT_EQ(device_px.size(), on_cpu->rgba.size());
  for (size_t i = 0; i < device_px.size(); ++i) EXPECT_NEAR(device_px[i], on_cpu->rgba[i], 2) << "byte " << i;
  EXPECT_EQ(device_px[0], 255);  // top-left of the region is red
}

// An engine that draws with a GL renderer of its own, on its own offscreen context.
struct GlEngine {
  // The engine is held by pointer and owns what gl and scene refer to, so destroying a GlEngine
  // takes its renderer with it.
  std::unique_ptr<Engine> engine = std::make_unique<Engine>();
  gl::GlRenderSystem* gl = nullptr;
  Scene* scene = nullptr;
  std::string error;

  bool start() {
    auto ctx = gl::create_offscreen_context();
    // The comma stores the message and then returns false, so the caller can show the error in its
    // skip text.
    if (!ctx) return error = ctx.error(), false;
    auto r = gl::make_gl_renderer(std::move(*ctx));
    if (!r) return error = r.error(), false;
    gl = r->get();
    engine->add_system(std::move(*r));
    engine->platform().set_screen_size(64, 48);
    scene = engine->set_scene(std::make_unique<Scene>("t"));
    GameObject* c = scene->create_object("Camera");
    c->tag = "MainCamera";
    c->local_position = {0, 0, -5};
    c->add_component<Camera>();
    return true;
  }
  MeshRenderer* add(std::shared_ptr<Mesh> mesh) {
    auto* r = scene->create_object("Model")->add_component<MeshRenderer>();
    r->mesh = std::move(mesh);
    r->materials = {unlit({1, 0.5f, 0})};
    return r;
  }
  void draw() {
    engine->frame(0.02f);
    std::vector<uint8_t> px;
    int w = 0, h = 0;
    // The pixel values are not used; the read shows that this renderer can still deliver a frame,
    // even after the other one has gone.
    EXPECT_TRUE(gl->read_pixels(px, w, h));
  }
};

// Two renderers alive at once (two engines): a mesh or render texture that dies is freed by
// every renderer that holds a copy of it, whichever of them was made last, and either renderer
// may go first; the other frees what dies after that and draws on.
TEST(TwoGlRenderers, EachFreesItsOwnCopiesWhicheverGoesFirst) {
  for (bool older_goes_first : {true, false}) {
    SCOPED_TRACE(older_goes_first ? "the older renderer goes first" : "the newer renderer goes first");
    auto older = std::make_unique<GlEngine>();
    auto newer = std::make_unique<GlEngine>();
    if (!older->start() || !newer->start()) GTEST_SKIP() << "no offscreen GL renderer: " << older->error << newer->error;
    auto shared = cube(0.5f);
    MeshRenderer* shared_in_older = older->add(shared);
    MeshRenderer* shared_in_newer = newer->add(shared);
    // Each engine also gets a mesh that the other does not have, so something is left to free
    // after one of the two has gone.
    MeshRenderer* own_of_older = older->add(cube(0.2f));
    MeshRenderer* own_of_newer = newer->add(cube(0.2f));
    auto pixels = Texture::solid(4, 4, 10, 20, 30);
    auto target = RenderTexture::create(4, 4, false);  // on the older renderer only
    older->gl->copy_texture(*pixels, *target);
    // The counts below are taken after each engine has drawn, by when both renderers hold copies
    // of the meshes in their scenes.
    older->draw();
    newer->draw();
    const size_t older_copies = older->gl->device_copies(), newer_copies = newer->gl->device_copies();
    EXPECT_EQ(older_copies, 3u);  // two meshes and the render texture
    EXPECT_EQ(newer_copies, 2u);

    shared_in_older->mesh = nullptr;
    shared_in_newer->mesh = nullptr;
    // The mesh has three owners: the two renderer components and this pointer. It dies when the
    // last lets go, and both renderers must then drop their copies. The older one also loses the
    // render texture, hence two against one.
    shared.reset();
    target.reset();
    EXPECT_EQ(older->gl->device_copies(), older_copies - 2);
    EXPECT_EQ(newer->gl->device_copies(), newer_copies - 1);

    // These are references to the pointers, so resetting goes destroys that engine while stays
    // remains usable.
    std::unique_ptr<GlEngine>& goes = older_goes_first ? older : newer;
    std::unique_ptr<GlEngine>& stays = older_goes_first ? newer : older;
    MeshRenderer* own_of_staying = older_goes_first ? own_of_newer : own_of_older;
    goes.reset();
    stays->draw();
    own_of_staying->mesh = nullptr;
    // The mesh died on the line above, and the count must already be zero without another frame
    // being drawn.
    EXPECT_EQ(stays->gl->device_copies(), 0u);
    stays->draw();
    stays.reset();  // clears the handles of what it still holds: only what is alive
  }
}

TEST(Headless, ScreenshotWithoutDrawingIsAnError) {
  HeadlessRenderSystem rs;
  const Status saved = rs.save_screenshot("/tmp/never.png");
  // No frame has been drawn, so there is nothing to save, and the caller must get an error that
  // says so.
  EXPECT_FALSE(saved);
  EXPECT_NE(saved.error().find("no rendered frame"), std::string::npos);
}

// ---- ImGui over the frame ----

class Panel : public Component {
 public:
  int clicks = 0;
  float slider = 0.25f;
  std::string text = "Año ¿Qué? ¡Sí! áéíóú";
  void on_gui() override {
    Gui* g = engine().system<Gui>();
    g->box({0, 0, 80, 120}, "Box");
    g->color = Color::yellow();
    g->label({5, 20, 80, 20}, text);
    if (g->button({10, 60, 60, 20}, "Go")) ++clicks;
    // The slider returns its new value on each call and keeps none itself, so the result is stored
    // and passed in again on the next frame.
    slider = g->horizontal_slider({10, 90, 60, 20}, slider, 0.05f, 0.5f);
  }
};

struct ImGuiFixture : GlFixture {
  Panel* panel = nullptr;
  void SetUp() override {
    GlFixture::SetUp();
    // A skip in the base SetUp returns only from that function. Without this check the code below
    // would go on with a null gl and scene.
    if (IsSkipped()) return;
    engine.add_system(imgui::make_imgui_gui(*gl));
    panel = scene->create_object("Panel")->add_component<Panel>();
  }
  // Takes y from the top, as the widgets' rectangles do, and turns it into the upward y of the
  // input system: 70 from the top becomes 50.
  void pointer(float x, float y_from_top, bool down) {
    engine.input().set_mouse_position({x, kH - y_from_top});
    engine.input().set_mouse_button(0, down);
  }
};

TEST_F(ImGuiFixture, ButtonClickReportsTrueOnce) {
  auto before = frame();
  // (40, 70) is the middle of the button, which spans 10 to 70 across and 60 to 80 down. The
  // pointer rests there for a frame before it is pressed.
  pointer(40, 70, false);
  frame();
  pointer(40, 70, true);
  frame();
  // Holding the button down is not a click yet; it counts in the frame of the release.
  EXPECT_EQ(panel->clicks, 0);
  pointer(40, 70, false);
  frame();
  EXPECT_EQ(panel->clicks, 1);
  // Further frames without input must not report the same click again.
  frame();
  frame();
  EXPECT_EQ(panel->clicks, 1);
  EXPECT_GT(count_lit(before), 200);  // the panel is drawn over the black frame
  pointer(150, 110, true);  // outside every widget
  frame();
  pointer(150, 110, false);
  frame();
  EXPECT_EQ(panel->clicks, 1);
}

TEST_F(ImGuiFixture, SliderFollowsADrag) {
  frame();  // widgets take the pointer from their second frame on
  // The slider spans x from 10 to 70, so 12 is close to its minimum of 0.05 and 68 close to its
  // maximum of 0.5. The tolerance covers the distance left to the ends.
  pointer(12, 100, true);
  frame();
  frame();
  EXPECT_NEAR(panel->slider, 0.05f, 0.03f);
  pointer(68, 100, true);
  frame();
  pointer(68, 100, false);
  frame();
  EXPECT_NEAR(panel->slider, 0.5f, 0.03f);
}

TEST_F(ImGuiFixture, SpanishCharactersHaveTheirOwnGlyphs) {
  // Cuts out the label's rectangle, so the other widgets cannot affect the comparison. One channel
  // is enough, because the yellow text has red in it.
  auto region = [&](const std::vector<uint8_t>& px) {
    std::vector<uint8_t> out;
    for (int y = 20; y < 40; ++y)
      for (int x = 5; x < 80; ++x) out.push_back(at(px, x, y)[0]);
    return out;
  };
  panel->text = "ñ ¿ ¡ á";
  auto spanish = region(frame());
  panel->text = "n ? ! a";
  auto plain = region(frame());
  // If the font lacked the Spanish characters and drew a question mark for each, that picture
  // would equal this one. Differing from the unaccented text as well shows that the marks
  // themselves are drawn.
  panel->text = "? ? ? ?";
  auto fallback = region(frame());
  EXPECT_NE(spanish, plain);
  EXPECT_NE(spanish, fallback);
}

TEST_F(ImGuiFixture, RetainedUiImageAndButtonClick) {
  engine.add_system(std::make_unique<UiSystem>());
  GameObject* canvas = scene->create_object("Canvas");
  canvas->add_component<Canvas>();
  GameObject* b = scene->create_object("Freeze", canvas);
  auto* rt = b->add_component<RectTransform>();
  // Anchor and pivot both sit in the bottom-right corner, so the 40 x 20 rectangle extends left
  // and up from there, and the point 10 pixels in from both edges lies inside it.
  rt->anchor_min = rt->anchor_max = {1, 0};  // bottom-right corner
  rt->pivot = {1, 0};
  rt->size_delta = {40, 20};
  b->add_component<Image>()->color = {0, 1, 0, 1};
  auto* button = b->add_component<Button>();
  int clicks = 0;
  button->add_listener([&] { ++clicks; });
  // The ImGui panel is switched off because its box covers (10, 10), which must be black below.
  panel->game_object().set_active(false);
  auto px = frame();
  EXPECT_GT(at(px, kW - 10, kH - 10)[1], 200);  // the green image in its corner
  EXPECT_EQ(at(px, 10, 10)[1], 0);
  // The click takes two frames, one with the button pressed and one with it released.
  pointer(kW - 10, kH - 10, true);
  frame();
  pointer(kW - 10, kH - 10, false);
  frame();
  EXPECT_EQ(clicks, 1);
  // The same press and release must now leave the count at 1. The frame drawn while pressed is
  // kept to check the tint.
  button->interactable = false;
  pointer(kW - 10, kH - 10, true);
  auto dimmed = frame();
  pointer(kW - 10, kH - 10, false);
  frame();
  EXPECT_EQ(clicks, 1);
  EXPECT_LT(at(dimmed, kW - 10, kH - 10)[1], 200);  // drawn with the disabled tint
}

}  // namespace
