// Frame time at 1280x720 on an offscreen GL context with 1, 10 and 100 skinned models,
// next to the same frames on the headless render service (visibility and LOD only) as baseline.
#include <benchmark/benchmark.h>

#include <cmath>

#include "engine/engine.h"
#include "engine/render/render.h"
#include "engine_gl/gl.h"
#include "engine_headless/headless.h"

using namespace engine;
using engine::headless::HeadlessRenderSystem;

namespace {

// These counts give 65 rings of 24 vertices, 1560 in all, and 64 * 24 * 2 = 3072 triangles per
// model. The tube is 4 units long, so the 16 bones stand 4 / 15 apart.
constexpr int kRings = 64, kSegments = 24, kBones = 16;

// A tube along +Z of about 3000 triangles, skinned to a chain of bones.
std::shared_ptr<Mesh> tube_mesh() {
  auto m = std::make_shared<Mesh>();
  for (int r = 0; r <= kRings; ++r) {
    float z = static_cast<float>(r) / kRings * 4.0f;
    // Each ring blends the two bones around it. Ring 32 gives bone_f = 7.5, so bones 7 and 8 weigh
    // 0.5 each. The last ring gives 15, where b1 is clamped to 15 to stay inside the chain and its
    // weight is 0.
    float bone_f = static_cast<float>(r) / kRings * (kBones - 1);
    uint16_t b0 = static_cast<uint16_t>(std::floor(bone_f));
    uint16_t b1 = static_cast<uint16_t>(std::min<int>(b0 + 1, kBones - 1));
    float w1 = bone_f - b0;
    for (int s = 0; s < kSegments; ++s) {
      float a = static_cast<float>(s) / kSegments * 2 * kPi;
      m->positions.push_back({0.3f * std::cos(a), 0.3f * std::sin(a), z});
      m->normals.push_back({std::cos(a), std::sin(a), 0});
      m->uvs.push_back({static_cast<float>(s) / kSegments, z / 4});
      m->joints.push_back({b0, b1, 0, 0});
      m->weights.push_back({1 - w1, w1, 0, 0});
    }
  }
  for (uint32_t r = 0; r < kRings; ++r)
    for (uint32_t s = 0; s < kSegments; ++s) {
      // A ring has no duplicate vertex at the seam, so the modulo joins segment 23 back to segment
      // 0: for r = 0 and s = 23, a is 23 and b is 0. Adding kSegments reaches the same place on
      // the next ring.
      uint32_t a = r * kSegments + s, b = r * kSegments + (s + 1) % kSegments;
      m->indices.insert(m->indices.end(), {a, b, a + kSegments, b, b + kSegments, a + kSegments});
    }
  m->recompute_bounds();
  return m;
}

// The bones of each model, root first. The pointers are borrowed from the scene and are of use
// only while that scene is loaded.
struct Models {
  std::vector<std::vector<GameObject*>> chains;
};

Models build_scene(Engine& e, int count) {
  Scene* s = e.set_scene(std::make_unique<Scene>("bench"));
  GameObject* cam = s->create_object("Camera");
  cam->tag = "MainCamera";
  cam->local_position = {0, 8, -30};
  cam->set_euler_angles({15, 0, 0});
  cam->add_component<Camera>();
  s->create_object("Sun")->add_component<Light>();
  // One mesh serves all models, while each model gets its own clone of the material.
  auto mesh = tube_mesh();
  auto material = std::make_shared<Material>();
  material->set_main_texture(Texture::solid(64, 64, 200, 160, 90));
  Models models;
  // The smallest square grid that holds count models: 10 models give side 4, so x runs over -4,
  // -2, 0 and 2 and the rows lie at z 0, 2 and 4.
  int side = static_cast<int>(std::ceil(std::sqrt(static_cast<float>(count))));
  for (int i = 0; i < count; ++i) {
    GameObject* o = s->create_object("Model");
    o->local_position = {static_cast<float>(i % side - side / 2) * 2.0f, 0, static_cast<float>(i / side) * 2.0f};
    auto* r = o->add_component<SkinnedMeshRenderer>();
    r->mesh = mesh;
    r->materials = {material->clone()};
    std::vector<GameObject*> chain;
    GameObject* parent = o;
    for (int b = 0; b < kBones; ++b) {
      std::string name("bone");
      name += std::to_string(b);
      GameObject* bone = s->create_object(name, parent);
      // Each bone is a child of the one before, so the equal steps add up and bone b rests at 4b /
      // 15. The inverse bind matrix below takes away the same distance, which leaves the tube
      // undeformed at rest.
      bone->local_position = {0, 0, b == 0 ? 0.0f : 4.0f / (kBones - 1)};
      chain.push_back(bone);
      r->inverse_bind.push_back(Mat4::translation({0, 0, -4.0f * b / (kBones - 1)}));
      parent = bone;
    }
    r->bones = chain;
    models.chains.push_back(std::move(chain));
  }
  return models;
}

// Angles add up along the nested chain, and the phase shift of 0.4 per bone turns them into a
// travelling wave. Every bone moves on every frame, so no frame can reuse the last pose.
void animate(Models& m, float t) {
  for (auto& chain : m.chains)
    for (size_t b = 0; b < chain.size(); ++b) chain[b]->set_local_euler_angles({0, 10 * std::sin(t + b * 0.4f), 0});
}

void run_frames(benchmark::State& state, Engine& e) {
  Models models = build_scene(e, static_cast<int>(state.range(0)));
  float t = 0;
  // Run before the timed loop, so that first-frame work stays out of the measurement.
  e.frame(1 / 60.0f);  // uploads
  for (auto _ : state) {
    animate(models, t += 1 / 60.0f);
    e.frame(1 / 60.0f);
  }
  state.counters["triangles"] = static_cast<double>(e.system<RenderSystem>()->stats().triangles);
}

void BM_GlFrame(benchmark::State& state) {
  auto ctx = gl::create_offscreen_context();
  // A failed context is turned into the same result type as a failed renderer, so the single test
  // below covers both.
  auto r = ctx ? gl::make_gl_renderer(std::move(*ctx)) : engine::Error{ctx.error()};
  if (!r) {
    state.SkipWithError(("no offscreen GL: " + r.error()).c_str());
    return;
  }
  Engine e;
  e.platform().set_screen_size(1280, 720);
  // The plain pointer is taken before ownership moves to the engine; r is empty of its renderer
  // afterwards.
  auto* gl = r->get();
  e.add_system(std::move(*r));
  run_frames(state, e);
  std::vector<uint8_t> px;
  int w = 0, h = 0;
  gl->read_pixels(px, w, h);  // waits for the last frame to finish
}

void BM_HeadlessFrame(benchmark::State& state) {
  Engine e;
  e.platform().set_screen_size(1280, 720);
  e.add_system(std::make_unique<HeadlessRenderSystem>());
  run_frames(state, e);
}

}  // namespace

BENCHMARK(BM_HeadlessFrame)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
// Real time decides here because processor time would leave out the waits for the GPU.
BENCHMARK(BM_GlFrame)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();
