// The coloring shader on the GL renderer: the lookup map, the white balance from the paper's
// color seen in the camera image, and the lighting on top of the sampled colors.
#include <gtest/gtest.h>

#include "coloring/coloring3d.h"
#include "render_support.h"
#include "tracking/ar.h"

using namespace coloring::testing;
using engine::Color;
using engine::Vec2;
using engine::Vec3;

namespace {

constexpr int kW = 200, kH = 200;

// A page image w x h, filled by `paint(u, v)` (texture coordinates, v up).
template <class F>
std::shared_ptr<engine::Texture> page_image(int w, int h, F paint) {
  auto t = engine::Texture::solid(w, h, 255, 255, 255);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::array<uint8_t, 3> c = paint((x + 0.5f) / w, 1 - (y + 0.5f) / h);
      uint8_t* p = &t->rgba[(static_cast<size_t>(y) * w + x) * 4];
      p[0] = c[0], p[1] = c[1], p[2] = c[2];
    }
  return t;
}

// A flat model covering texture coordinates [u0, u1] x [v0, v1] of a square page, lying on the
// page itself (the page's own local frame), facing the camera.
std::shared_ptr<engine::Mesh> page_patch(float u0, float v0, float u1, float v1) {
  auto m = std::make_shared<engine::Mesh>();
  for (Vec2 uv : {Vec2{u0, v0}, Vec2{u1, v0}, Vec2{u0, v1}, Vec2{u1, v1}}) {
    m->positions.push_back({uv.x - 0.5f, uv.y - 0.5f, -0.001f});
    m->normals.push_back({0, 0, -1});
    m->uvs.push_back(uv);
  }
  m->indices = {0, 1, 2, 1, 3, 2};
  m->recompute_bounds();
  return m;
}

// A lookup map as the generator writes it: per texel an offset to the page point it samples.
std::shared_ptr<engine::Texture> lookup_map(int w, int h, Vec2 (*offset)(Vec2 uv)) {
  auto t = engine::Texture::solid(w, h, 0, 0, 0);
  auto word = [](float o) { return static_cast<uint16_t>(std::clamp(std::lround(o * 65536.0f) + 32768L, 0L, 65535L)); };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Vec2 d = offset({(x + 0.5f) / w, 1 - (y + 0.5f) / h});
      uint8_t* p = &t->rgba[(static_cast<size_t>(y) * w + x) * 4];
      const uint16_t u = word(d.x), v = word(d.y);
      p[0] = static_cast<uint8_t>(u >> 8), p[1] = static_cast<uint8_t>(u & 255);
      p[2] = static_cast<uint8_t>(v >> 8), p[3] = static_cast<uint8_t>(v & 255);
    }
  return t;
}

struct ShaderFixture : ::testing::Test, GlScene {
  engine::Scene* scene = nullptr;
  engine::Camera* cam = nullptr;
  tracking::CameraImageRenderer* camera_image = nullptr;
  engine::GameObject* page = nullptr;
  engine::MeshRenderer* model = nullptr;
  engine::Light* light = nullptr;
  std::shared_ptr<engine::Material> material = std::make_shared<engine::Material>();

  void SetUp() override {
    if (!start(kW, kH)) GTEST_SKIP() << skip_reason;
    scene = engine.set_scene(std::make_unique<engine::Scene>("t"));
    engine::GameObject* c = scene->create_object("Camera");
    c->tag = "MainCamera";
    c->local_position = {0, 0, -1.2f};
    cam = c->add_component<engine::Camera>();
    camera_image = c->add_component<tracking::CameraImageRenderer>();
    cam->clear = engine::Camera::Clear::SolidColor;
    cam->background = Color::black();
    cam->near_clip = 0.05f;
    light = scene->create_object("Light")->add_component<engine::Light>();
    light->intensity = 0;  // ambient only, at full strength: the lit color is the sampled one
    light->ambient = Color::white();
    page = scene->create_object("Page");
    page->local_rotation = engine::Quat::euler(8, -12, 3);  // seen a little from the side
    material->shader = "coloring";
    model = scene->create_object("Model", page)->add_component<engine::MeshRenderer>();
    model->materials = {material};
  }

  // The camera image of `page_texture` on the page, handed to the material as the live image
  // and kept by the camera-image renderer, as a camera frame, for the paper's color.
  void show_page(const engine::Texture& page_texture, Lighting lighting = {}) {
    auto view = camera_view_of_page(engine, *cam, *page, page_texture, lighting);
    auto image = engine::RenderTexture::create(kW, kH, false);
    gl->copy_texture(*view, *image);
    material->set_matrix("_UvPints", coloring::corner_rows(page->local_to_world(), 1));
    material->set_matrix("_RenderingViewMatrix", cam->world_to_camera());
    material->set_matrix("_RenderingProjectMatrix", cam->gpu_projection(engine, false));
    material->set_main_texture(image);
    tracking::CameraFrame frame;
    frame.image = {view->width, view->height, view->rgba};
    camera_image->show(&frame);
    cam->background_texture = nullptr;  // the model alone, on black
  }

  // The paper's color at `paper` as the live update estimates it from the camera frame.
  std::optional<Color> paper_seen(const engine::Mat4& paper) {
    return coloring::paper_color(*camera_image, material->matrices["_UvPints"],
                                 material->matrices["_RenderingProjectMatrix"] * material->matrices["_RenderingViewMatrix"],
                                 paper);
  }

  // The drawn color where the page point `uv` of the model lies.
  std::array<uint8_t, 3> model_color(const std::vector<uint8_t>& px, Vec2 uv) {
    const Vec3 world = page->transform_point({uv.x - 0.5f, uv.y - 0.5f, -0.001f});
    const Vec3 s = cam->world_to_screen_point(engine, world);
    const uint8_t* p = &px[(static_cast<size_t>(kH - 1 - static_cast<int>(s.y)) * kW + static_cast<int>(s.x)) * 4];
    return {p[0], p[1], p[2]};
  }
};

std::array<uint8_t, 3> quadrants(float u, float v) {
  if (v >= 0.5f) return u < 0.5f ? std::array<uint8_t, 3>{230, 30, 30} : std::array<uint8_t, 3>{30, 200, 30};
  return u < 0.5f ? std::array<uint8_t, 3>{30, 30, 230} : std::array<uint8_t, 3>{230, 220, 20};
}

TEST_F(ShaderFixture, WithoutALookupMapEachPointTakesThePageColorAtItsTextureCoordinate) {
  model->mesh = page_patch(0.05f, 0.05f, 0.95f, 0.95f);
  show_page(*page_image(256, 256, quadrants));
  auto px = draw();
  for (Vec2 uv : {Vec2{0.25f, 0.75f}, Vec2{0.75f, 0.75f}, Vec2{0.25f, 0.25f}, Vec2{0.7f, 0.3f}}) {
    const std::array<uint8_t, 3> want = quadrants(uv.x, uv.y), got = model_color(px, uv);
    EXPECT_LT(delta_e(got.data(), want.data()), 2.0) << uv.x << ", " << uv.y;
  }
}

TEST_F(ShaderFixture, LookupMapSendsEveryTexelToThePagePointItNames) {
  model->mesh = page_patch(0.05f, 0.05f, 0.95f, 0.95f);
  show_page(*page_image(256, 256, quadrants));
  // Every texel samples the diagonally opposite quadrant; texels on the map's left column keep
  // their own point (offset zero), so the map is read per texel, not blended.
  material->set_texture("_LookupMap", lookup_map(8, 8, [](Vec2 uv) {
    if (uv.x < 0.125f) return Vec2{0, 0};
    return Vec2{uv.x < 0.5f ? 0.5f : -0.5f, uv.y < 0.5f ? 0.5f : -0.5f};
  }));
  auto px = draw();
  struct Case {
    Vec2 at, sampled;
  };
  for (const Case& c : {Case{{0.3f, 0.75f}, {0.8f, 0.25f}}, Case{{0.75f, 0.7f}, {0.25f, 0.2f}},
                        Case{{0.3f, 0.3f}, {0.8f, 0.8f}}, Case{{0.7f, 0.3f}, {0.2f, 0.8f}},
                        Case{{0.08f, 0.8f}, {0.08f, 0.8f}}, Case{{0.08f, 0.2f}, {0.08f, 0.2f}}}) {
    const std::array<uint8_t, 3> want = quadrants(c.sampled.x, c.sampled.y), got = model_color(px, c.at);
    EXPECT_LT(delta_e(got.data(), want.data()), 2.0) << c.at.x << ", " << c.at.y;
  }
}

// White paper with an orange patch in the middle; the paper points sit on the margin.
std::array<uint8_t, 3> paper_with_patch(float u, float v) {
  if (std::fabs(u - 0.5f) < 0.15f && std::fabs(v - 0.5f) < 0.15f) return {210, 120, 50};
  return {255, 255, 255};
}

engine::Mat4 paper_rows(const std::array<Vec2, 8>& p) {
  engine::Mat4 m;
  for (int r = 0; r < 4; ++r) {
    m.at(r, 0) = p[2 * r].x, m.at(r, 1) = p[2 * r].y;
    m.at(r, 2) = p[2 * r + 1].x, m.at(r, 3) = p[2 * r + 1].y;
  }
  return m;
}

const std::array<Vec2, 8> kPaper = {Vec2{0.1f, 0.9f}, {0.5f, 0.9f}, {0.9f, 0.9f}, {0.9f, 0.5f},
                                    {0.9f, 0.1f}, {0.5f, 0.1f}, {0.1f, 0.1f}, {0.1f, 0.5f}};

TEST_F(ShaderFixture, ThePaperColorSeenInTheCameraImageTurnsThePaperWhiteUnderAWarmDimLight) {
  model->mesh = page_patch(0.4f, 0.4f, 0.6f, 0.6f);
  const std::array<uint8_t, 3> patch = {210, 120, 50};
  struct Case {
    const char* what;
    bool balance;
    bool fingers;  // three of the eight paper points covered
    double max_delta, min_delta;
  };
  for (const Case& c : {Case{"warm light, no balance", false, false, 100, 15},
                        Case{"warm light, balanced", true, false, 3, 0},
                        Case{"balanced with fingers on the paper", true, true, 3, 0}}) {
    SCOPED_TRACE(c.what);
    auto page_texture = page_image(256, 256, [&](float u, float v) -> std::array<uint8_t, 3> {
      if (c.fingers)
        for (int k : {0, 3, 5})
          if (std::hypot(u - kPaper[k].x, v - kPaper[k].y) < 0.06f) return {60, 40, 35};
      return paper_with_patch(u, v);
    });
    show_page(*page_texture, Lighting::warm(0.6));
    material->colors.erase("_PaperColor");  // absent: no correction
    if (c.balance) {
      const std::optional<Color> paper = paper_seen(paper_rows(kPaper));
      ASSERT_TRUE(paper);
      material->set_color("_PaperColor", *paper);
    }
    const std::array<uint8_t, 3> got = model_color(draw(), {0.5f, 0.5f});
    const double d = delta_e(got.data(), patch.data());
    EXPECT_LE(d, c.max_delta);
    EXPECT_GE(d, c.min_delta);
  }
}

TEST_F(ShaderFixture, TheDirectionalLightShadesTheSampledColor) {
  model->mesh = page_patch(0.05f, 0.05f, 0.95f, 0.95f);
  show_page(*page_image(64, 64, [](float, float) { return std::array<uint8_t, 3>{200, 160, 120}; }));
  light->ambient = {0.3f, 0.3f, 0.3f, 1};
  light->intensity = 0.5f;
  light->game_object().local_rotation = engine::Quat::from_to({0, 0, 1}, page->rotation() * Vec3{0, 0.8660254f, 0.5f});
  // |cos| of 60 degrees between the light and the normal: 0.3 + 0.5 * 0.5 = 0.55 of the color.
  const std::array<uint8_t, 3> got = model_color(draw(), {0.5f, 0.5f});
  EXPECT_NEAR(got[0], 200 * 0.55, 3);
  EXPECT_NEAR(got[1], 160 * 0.55, 3);
  EXPECT_NEAR(got[2], 120 * 0.55, 3);
}

TEST(DeltaE2000, MatchesThePublishedPairs) {
  struct Pair {
    Lab a, b;
    double de;
  };
  // Sharma, Wu and Dalal (2005), table 1, pairs 1, 7, 13, 19, 25 and 34.
  for (const Pair& p : {Pair{{50, 2.6772, -79.7751}, {50, 0, -82.7485}, 2.0425},
                        Pair{{50, 0, 0}, {50, -1, 2}, 2.3669},
                        Pair{{50, 2.4900, -0.0010}, {50, -2.4900, 0.0011}, 7.2195},
                        Pair{{50, 2.5, 0}, {56, -27, -3}, 31.9030},
                        Pair{{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
                        Pair{{2.0776, 0.0795, -1.1350}, {0.9033, -0.0636, -0.5514}, 0.9082}}) {
    EXPECT_NEAR(delta_e2000(p.a, p.b), p.de, 1e-4);
    EXPECT_NEAR(delta_e2000(p.b, p.a), p.de, 1e-4);
  }
}

}  // namespace
