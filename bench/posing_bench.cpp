// Whole frames of a herd on the playground ground, headless: behaviour steps (AI), the
// animator, the posing pass with its ground ray cast, physics and the renderer's visibility
// and level-of-detail choice. Reported per creature for herds of 100, 1000 and 5000.
//
// Baselines run side by side on the same herd: the posing passes on their own (bend shaping,
// bone bends, rigid body set-up, ground ray cast, appearance), and their ground rays alone, so
// the ratios show the share of a whole frame that posing takes and how much of it is the ray.
//
// The herd cycles through all 26 species at scale 0.05 (the smallest the viewer offers) on a
// square grid inside the valley, so the bodies hardly overlap even in the largest herd.
#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "creatures/creature.h"
#include "creatures/posing.h"
#include "engine/engine.h"
#include "engine/physics/physics.h"
#include "engine/scene.h"
#include "runtime.h"

namespace {

using nlohmann::json;

constexpr float kHalfField = 42;  // the grid spans [-42, 42] on X and Z, inside the valley wall
constexpr float kScale = 0.05f;
constexpr float kFrame = 0.02f;

struct Herd {
  std::unique_ptr<engine::Engine> engine;
  std::vector<creatures::Creature*> members;
  std::string error;

  explicit Herd(int count) {
    engine = app::make_engine(app::RuntimeOptions{});
    json scene;
    if (!read_playground(scene)) return;
    json objects = json::array();
    std::vector<json> species;
    for (const json& o : scene["objects"]) (o.contains("prefab") ? species.emplace_back(o) : objects.emplace_back(o));
    if (species.empty()) {
      error = "the playground scene has no creatures";
      return;
    }
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
    const float step = 2 * kHalfField / static_cast<float>(std::max(1, side - 1));
    for (int i = 0; i < count; ++i) {
      json c = species[static_cast<size_t>(i) % species.size()];
      c["id"] = 100000 + i;
      c["position"] = {-kHalfField + step * static_cast<float>(i % side), 0, -kHalfField + step * static_cast<float>(i / side)};
      for (json& comp : c["components"])
        if (comp.value("type", "").ends_with("_cs")) comp["scale"] = kScale;
      objects.push_back(c);
    }
    scene["objects"] = objects;
    auto loaded = engine::SceneLoader::load_json(scene, "playground herd", engine->assets());
    if (!loaded) {
      error = loaded.error();
      return;
    }
    engine->set_scene(std::move(*loaded));
    for (engine::GameObject* o : engine->find_with_tag("Dino"))
      if (auto* c = o->get_component<creatures::Creature>()) members.push_back(c);
    if (static_cast<int>(members.size()) != count) {
      error = "expected " + std::to_string(count) + " creatures, found " + std::to_string(members.size());
      return;
    }
    for (int i = 0; i < 50; ++i) engine->frame(kFrame);  // settle onto the ground
  }

  bool read_playground(json& scene) {
    auto file = engine->assets().resolve("scenes/playground.json");
    if (!file) {
      error = file.error();
      return false;
    }
    std::ifstream in(*file);
    scene = json::parse(in, nullptr, false);
    if (scene.is_discarded()) error = file->string() + ": not valid JSON";
    return !scene.is_discarded();
  }
};

// Seconds per creature and frame, printed with an SI prefix ("12.3u" is 12.3 microseconds).
void per_creature(benchmark::State& state, int count) {
  state.SetItemsProcessed(state.iterations() * count);
  state.counters["per_creature"] = benchmark::Counter(static_cast<double>(state.iterations()) * count,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_PlaygroundFrame(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  Herd herd(count);
  if (!herd.error.empty()) {
    state.SkipWithError(herd.error.c_str());
    return;
  }
  for (auto _ : state) herd.engine->frame(kFrame);
  per_creature(state, count);
}
BENCHMARK(BM_PlaygroundFrame)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_PosingPassesOnly(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  Herd herd(count);
  if (!herd.error.empty()) {
    state.SkipWithError(herd.error.c_str());
    return;
  }
  for (auto _ : state)
    for (creatures::Creature* c : herd.members) creatures::pose(*c);
  per_creature(state, count);
}
BENCHMARK(BM_PosingPassesOnly)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

// The ground rays of the posing passes alone, as the passes cast them.
void BM_GroundRaysOnly(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  Herd herd(count);
  if (!herd.error.empty()) {
    state.SkipWithError(herd.error.c_str());
    return;
  }
  engine::RaycastHit hit;
  for (auto _ : state)
    for (creatures::Creature* c : herd.members) {
      const engine::GameObject& o = c->game_object();
      const engine::Vec3 up = o.up();
      benchmark::DoNotOptimize(engine::raycast(*herd.engine, o.position() + up, -up, hit, engine::kInfinity,
                                               creatures::kGroundLayerMask));
    }
  per_creature(state, count);
}
BENCHMARK(BM_GroundRaysOnly)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace
