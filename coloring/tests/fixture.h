// A page with a model below it, a main camera with the camera-image renderer and a freeze
// button: the smallest scene Coloring3D runs in.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "coloring/coloring3d.h"
#include "engine/engine.h"
#include "engine/gui/ui.h"
#include "engine/render/render.h"
#include "engine_headless/headless.h"
#include "tracking/ar.h"

namespace coloring::testing {

// The camera-image renderer with its texture hand-over reachable from tests.
class TestCameraRenderer : public tracking::CameraImageRenderer {
 public:
  using tracking::CameraImageRenderer::replace_texture;
};

struct ColoringFixture : ::testing::Test {
  engine::Engine engine;
  engine::Scene* scene = nullptr;
  engine::GameObject* camera_object = nullptr;
  engine::Camera* camera = nullptr;
  TestCameraRenderer* camera_renderer = nullptr;
  engine::GameObject* page = nullptr;
  tracking::ImageTargetController* target = nullptr;
  engine::GameObject* model = nullptr;
  engine::MeshRenderer* renderer = nullptr;
  engine::Button* button = nullptr;
  engine::Text* label = nullptr;

  void SetUp() override {
    engine.add_system(std::make_unique<engine::headless::HeadlessRenderSystem>());
    engine.platform().set_screen_size(320, 240);
    scene = engine.set_scene(std::make_unique<engine::Scene>("Lector"));
    camera_object = scene->create_object("Main Camera");
    camera_object->tag = "MainCamera";
    camera_object->local_position = {0, 0, -2};
    camera = camera_object->add_component<engine::Camera>();
    camera_renderer = camera_object->add_component<TestCameraRenderer>();
    page = scene->create_object("Page");
    target = page->add_component<tracking::ImageTargetController>();
    target->target_name = "rap";
    model = scene->create_object("Model", page);
    renderer = model->add_component<engine::MeshRenderer>();
    renderer->materials = {std::make_shared<engine::Material>()};
    renderer->materials[0]->shader = "coloring";
    engine::GameObject* b = scene->create_object("ButtonChange");
    button = b->add_component<engine::Button>();
    label = scene->create_object("Text", b)->add_component<engine::Text>();
    label->text = "(scene label)";
  }

  // A Coloring3D on `where` with the scene's references, woken at once like a component the
  // scene creates.
  Coloring3D* add_coloring(engine::GameObject* where = nullptr) {
    auto c = std::make_unique<Coloring3D>();
    c->CameraRenderer = camera_renderer;
    c->ButtonChange = button;
    return static_cast<Coloring3D*>((where ? where : model)->add_component(std::move(c)));
  }

  void load_target(int width = 1600, int height = 1131) { target->set_loaded({"rap", width, height}); }

  // A camera image with CPU pixels, so the headless device copy has something to copy.
  static std::shared_ptr<engine::RenderTexture> camera_image(int w, int h, uint8_t shade) {
    auto t = engine::RenderTexture::create(w, h, false);
    t->rgba.assign(static_cast<size_t>(w) * h * 4, shade);
    return t;
  }

  // A camera frame handed to the camera-image renderer as the tracking system hands it over:
  // the renderer keeps its pixels (the CPU image) and fills its texture from them.
  void show_camera_frame(tracking::RgbaImage image) {
    tracking::CameraFrame f;
    f.image = std::move(image);
    camera_renderer->show(&f);
  }

  void frame() { engine.frame(1.0f / 30); }

  engine::Material& material() { return *renderer->materials[0]; }
  bool has_matrix(const std::string& name) { return material().matrices.count(name) != 0; }
};

}  // namespace coloring::testing
