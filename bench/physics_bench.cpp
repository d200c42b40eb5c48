// Ray casts straight down onto a terrain of 20 000 triangles: the Bullet world (BVH) against a
// baseline that tests every triangle of the same mesh. Physics steps of a herd walking on that
// terrain, per creature, for herds of 100, 1000 and 5000.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine_bullet/bullet.h"
#include "engine/engine.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"

using namespace engine;

namespace {

constexpr int kCells = 100;  // 100 x 100 quads = 20 000 triangles
constexpr float kSize = 200;

std::shared_ptr<Mesh> terrain() {
  auto m = std::make_shared<Mesh>();
  for (int z = 0; z <= kCells; ++z)
    for (int x = 0; x <= kCells; ++x) {
      float px = (static_cast<float>(x) / kCells - 0.5f) * kSize, pz = (static_cast<float>(z) / kCells - 0.5f) * kSize;
      m->positions.push_back({px, 4 * std::sin(px * 0.1f) * std::cos(pz * 0.07f), pz});
    }
  auto at = [](int x, int z) { return static_cast<uint32_t>(z * (kCells + 1) + x); };
  for (int z = 0; z < kCells; ++z)
    for (int x = 0; x < kCells; ++x)
      m->indices.insert(m->indices.end(), {at(x, z), at(x, z + 1), at(x + 1, z + 1), at(x, z), at(x + 1, z + 1), at(x + 1, z)});
  m->recompute_bounds();
  return m;
}

// Deterministic points over the terrain.
struct Points {
  uint32_t state = 12345;
  Vec3 next() {
    auto unit = [&] {
      state = state * 1664525u + 1013904223u;
      return static_cast<float>(state >> 8) / static_cast<float>(1u << 24);
    };
    return {(unit() - 0.5f) * kSize * 0.98f, 50, (unit() - 0.5f) * kSize * 0.98f};
  }
};

// Argument: creatures (a capsule and a rigid body each, layer 0) standing on the terrain.
void BM_RaycastDownBullet(benchmark::State& state) {
  Engine engine;
  engine.add_system(bullet::make_bullet_world());
  Scene* scene = engine.set_scene(std::make_unique<Scene>("terrain"));
  GameObject* ground = scene->create_object("Terrain");
  ground->layer = 8;
  ground->add_component<MeshCollider>()->mesh = terrain();
  for (int i = 0; i < state.range(0); ++i) {
    GameObject* dino = scene->create_object("Dino");
    dino->local_position = {static_cast<float>(i) * 4 - 50, 0, 0};
    dino->add_component<CapsuleCollider>();
    dino->add_component<Rigidbody>()->is_kinematic = true;
  }
  Points points;
  RaycastHit hit;
  for (auto _ : state) {
    bool got = raycast(engine, points.next(), {0, -1, 0}, hit, kInfinity, 1u << 8);
    benchmark::DoNotOptimize(got);
    benchmark::DoNotOptimize(hit.point);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RaycastDownBullet)->Arg(0)->Arg(26);

// Argument: a herd of creature capsules (layer 0, kinematic bodies) on a grid over the whole
// terrain, moved by one physics step before the rays as in a frame. Each creature then casts one
// ray straight down at the ground layer alone; the figure is per ray. The capsules lie on a layer
// the mask excludes, so a ray should cost the same whatever the herd's size.
void BM_RaycastDownHerd(benchmark::State& state) {
  Engine engine;
  engine.add_system(bullet::make_bullet_world());
  Scene* scene = engine.set_scene(std::make_unique<Scene>("herd"));
  GameObject* ground = scene->create_object("Terrain");
  ground->layer = 8;
  ground->add_component<MeshCollider>()->mesh = terrain();
  const int count = static_cast<int>(state.range(0));
  const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
  const float step = kSize * 0.9f / static_cast<float>(std::max(1, side - 1));
  std::vector<GameObject*> herd;
  for (int i = 0; i < count; ++i) {
    GameObject* dino = scene->create_object("Dino");
    dino->local_position = {-kSize * 0.45f + step * static_cast<float>(i % side), 2,
                            -kSize * 0.45f + step * static_cast<float>(i / side)};
    dino->add_component<CapsuleCollider>();
    dino->add_component<Rigidbody>()->is_kinematic = true;
    herd.push_back(dino);
  }
  engine.frame(0.02f);
  RaycastHit hit;
  float sway = 0.01f;
  for (auto _ : state) {
    state.PauseTiming();
    sway = -sway;
    for (GameObject* dino : herd) dino->local_position.x += sway;
    engine.frame(0.02f);
    state.ResumeTiming();
    for (GameObject* dino : herd) {
      bool got = raycast(engine, dino->local_position + Vec3{0, 1, 0}, {0, -1, 0}, hit, kInfinity, 1u << 8);
      benchmark::DoNotOptimize(got);
      benchmark::DoNotOptimize(hit.point);
    }
  }
  state.SetItemsProcessed(state.iterations() * count);
  state.counters["per_ray"] = benchmark::Counter(static_cast<double>(state.iterations()) * count,
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RaycastDownHerd)->Arg(100)->Arg(1000)->Arg(5000);

// Baseline: a downward ray against every triangle (the same answer, no hierarchy).
bool ray_down_every_triangle(const Mesh& m, Vec3 o, float& best) {
  bool found = false;
  for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
    Vec3 a = m.positions[m.indices[i]], b = m.positions[m.indices[i + 1]], c = m.positions[m.indices[i + 2]];
    // Barycentric test in the XZ plane, then the height of the hit.
    float d = (b.z - c.z) * (a.x - c.x) + (c.x - b.x) * (a.z - c.z);
    if (d == 0) continue;
    float u = ((b.z - c.z) * (o.x - c.x) + (c.x - b.x) * (o.z - c.z)) / d;
    float v = ((c.z - a.z) * (o.x - c.x) + (a.x - c.x) * (o.z - c.z)) / d;
    if (u < 0 || v < 0 || u + v > 1) continue;
    float y = u * a.y + v * b.y + (1 - u - v) * c.y;
    float dist = o.y - y;
    if (dist >= 0 && (!found || dist < best)) best = dist, found = true;
  }
  return found;
}

void BM_RaycastDownEveryTriangle(benchmark::State& state) {
  auto mesh = terrain();
  Points points;
  float best = 0;
  for (auto _ : state) {
    bool got = ray_down_every_triangle(*mesh, points.next(), best);
    benchmark::DoNotOptimize(got);
    benchmark::DoNotOptimize(best);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RaycastDownEveryTriangle);

}  // namespace

namespace {

// One physics step of a scene like the viewer's: the terrain, a water trigger lying in it and
// creatures with kinematic bodies walking in and out of the water.
void BM_StepTerrainWaterCreatures(benchmark::State& state) {
  Engine engine;
  engine.add_system(bullet::make_bullet_world());
  Scene* scene = engine.set_scene(std::make_unique<Scene>("viewer"));
  GameObject* ground = scene->create_object("Terrain");
  ground->layer = 8;
  ground->add_component<MeshCollider>()->mesh = terrain();
  GameObject* water = scene->create_object("Water");
  water->local_position = {0, -1, 0};
  auto* box = water->add_component<BoxCollider>();
  box->size = {kSize * 0.5f, 2, kSize * 0.5f};
  box->is_trigger = true;
  for (int i = 0; i < state.range(0); ++i) {
    GameObject* dino = scene->create_object("Dino");
    dino->local_position = {static_cast<float>(i) * 4 - 50, 0, 0};
    dino->add_component<CapsuleCollider>();
    dino->add_component<Rigidbody>()->is_kinematic = true;
  }
  engine.frame(0.02f);
  for (auto _ : state) engine.frame(0.02f);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StepTerrainWaterCreatures)->Arg(0)->Arg(26);

}  // namespace

namespace {

// The physics steps of a herd walking on the terrain, as the creatures' posing drives them: each
// frame every creature is set onto the ground under it (a ray down), turned a little and moved
// forward, its body's velocity cleared; one in eight rests (a kinematic body), the others are
// simulated bodies that the step lets fall onto the ground mesh. A water trigger lies under part
// of the herd. Only the physics step is timed; the figure is per creature and step, and should
// not grow with the herd.
void BM_HerdStep(benchmark::State& state) {
  Engine engine;
  engine.add_system(bullet::make_bullet_world());
  Scene* scene = engine.set_scene(std::make_unique<Scene>("herd steps"));
  GameObject* ground = scene->create_object("Terrain");
  ground->layer = 8;
  ground->add_component<MeshCollider>()->mesh = terrain();
  GameObject* water = scene->create_object("Water");
  water->layer = 4;
  water->local_position = {kSize * 0.2f, -1, kSize * 0.2f};
  auto* pool = water->add_component<BoxCollider>();
  pool->size = {kSize * 0.2f, 3, kSize * 0.2f};
  pool->is_trigger = true;

  const int count = static_cast<int>(state.range(0));
  const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
  const float spacing = kSize * 0.9f / static_cast<float>(std::max(1, side - 1));
  std::vector<Rigidbody*> herd;
  for (int i = 0; i < count; ++i) {
    GameObject* dino = scene->create_object("Dino");
    dino->local_position = {-kSize * 0.45f + spacing * static_cast<float>(i % side), 6,
                            -kSize * 0.45f + spacing * static_cast<float>(i / side)};
    dino->local_rotation = Quat::euler(0, static_cast<float>(i * 37 % 360), 0);
    auto capsule = std::make_unique<CapsuleCollider>();  // a small raptor's body
    capsule->radius = 0.11f;
    capsule->height = 0.5f;
    capsule->direction = 2;
    capsule->center = {0, 0.11f, 0};
    dino->add_component(std::move(capsule));
    auto* body = dino->add_component<Rigidbody>();
    body->mass = 0.05f;
    body->freeze_rotation = true;
    body->is_kinematic = i % 8 == 0;
    herd.push_back(body);
  }
  RaycastHit hit;
  auto pose = [&] {
    for (Rigidbody* body : herd) {
      GameObject& dino = body->game_object();
      if (raycast(engine, dino.local_position + Vec3{0, 1, 0}, {0, -1, 0}, hit, kInfinity, 1u << 8))
        dino.local_position.y += (hit.point.y - dino.local_position.y) * 0.5f;
      dino.local_rotation = (dino.local_rotation * Quat::euler(0, 0.5f, 0)).normalized();
      dino.local_position += dino.forward() * 0.01f;
      body->velocity = {};
    }
  };
  for (int i = 0; i < 20; ++i) {  // onto the ground
    pose();
    engine.frame(engine.time().fixed_delta_time);
  }
  for (auto _ : state) {
    state.PauseTiming();
    pose();
    state.ResumeTiming();
    engine.frame(engine.time().fixed_delta_time);
  }
  state.SetItemsProcessed(state.iterations() * count);
  state.counters["per_creature"] = benchmark::Counter(static_cast<double>(state.iterations()) * count,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_HerdStep)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace
