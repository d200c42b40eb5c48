// Behaviour step and frame tracking of 1000 creatures. Time per iteration is for all 1000;
// divide by 1000 (or read items_per_second) for one creature-step.
// Baseline: the irreducible part of a step (one state query, one easing, one translation),
// so the ratio shows what the table-driven control, chain and sound gating cost on top.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "creatures/creature.h"
#include "engine/anim/animation.h"
#include "engine/anim/animator.h"
#include "engine/reflect.h"
#include "engine/audio/audio.h"
#include "engine/engine.h"
#include "engine_headless/headless.h"

namespace {

constexpr int kCreatures = 1000;

nlohmann::json walker_controller(const creatures::Species& s) {
  nlohmann::json states = nlohmann::json::array();
  for (const char* st : {"StandA", "Walk", "Run", "Die", "SleepLoop"})
    states.push_back({{"name", s.state(st)}, {"speed", 1.0}, {"loop", true}});
  return {{"parameters",
           {{{"name", "State"}, {"type", "int"}, {"default", 0}}, {{"name", "Idle"}, {"type", "int"}, {"default", 0}},
            {{"name", "Attack"}, {"type", "bool"}, {"default", false}}}},
          {"entry", s.state("Walk")},
          {"states", states},
          {"transitions", nlohmann::json::array()}};
}

struct Herd {
  engine::Engine engine;
  std::vector<creatures::Creature*> creatures;
  std::vector<engine::Animator*> animators;

  explicit Herd(const char* class_name) {
    if (!creatures::register_creature_types()) std::abort();
    engine.add_system(std::make_unique<engine::headless::CapturingAudioSystem>());
    const creatures::Species& s = *creatures::find_species(class_name);
    auto controller = engine::AnimatorController::from_json(
        walker_controller(s), "bench controller",
        [](const std::string&) -> engine::Result<std::shared_ptr<engine::AnimationClip>> {
          return engine::Error{"no clips"};
        })
        .value_or(nullptr);
    auto scene = std::make_unique<engine::Scene>("Bench");
    for (int i = 0; i < kCreatures; ++i) {
      engine::GameObject* o = scene->create_object("Dino" + std::to_string(i));
      auto* a = o->add_component<engine::Animator>();
      a->controller = controller;
      o->add_component<engine::AudioSource>();
      auto c = engine::TypeRegistry::global().create(class_name);
      creatures.push_back(static_cast<creatures::Creature*>(c.get()));
      animators.push_back(a);
      o->add_component(std::move(c));
    }
    engine.set_scene(std::move(scene));
    for (creatures::Creature* c : creatures) c->bind_rig();  // arge_cs would wait for its first frame
    for (size_t i = 0; i < animators.size(); ++i) animators[i]->play(s.state("Walk"), 0.37f * static_cast<float>(i % 7));
    engine.input().set_key(engine::Key::W, true);
  }
};

void BM_CreatureStep(benchmark::State& state) {
  Herd herd("rap_cs");
  for (auto _ : state)
    for (creatures::Creature* c : herd.creatures) {
      c->behaviour_step();
      c->track_frame();
    }
  state.SetItemsProcessed(state.iterations() * kCreatures);
}
BENCHMARK(BM_CreatureStep)->Unit(benchmark::kMicrosecond);

void BM_CreatureStepUnderAI(benchmark::State& state) {
  Herd herd("rap_cs");
  for (creatures::Creature* c : herd.creatures) c->AI = true;
  for (auto _ : state)
    for (creatures::Creature* c : herd.creatures) {
      c->behaviour_step();
      c->track_frame();
    }
  state.SetItemsProcessed(state.iterations() * kCreatures);
}
BENCHMARK(BM_CreatureStepUnderAI)->Unit(benchmark::kMicrosecond);

// The same walking herd for each of the 26 species (argument: index in roster order), so
// every family's chain and sound table is measured.
void BM_CreatureStepPerSpecies(benchmark::State& state) {
  const creatures::Species& s = *creatures::all_species()[static_cast<size_t>(state.range(0))];
  Herd herd(s.class_name().c_str());
  for (auto _ : state)
    for (creatures::Creature* c : herd.creatures) {
      c->behaviour_step();
      c->track_frame();
    }
  state.SetLabel(s.class_name());
  state.SetItemsProcessed(state.iterations() * kCreatures);
}
BENCHMARK(BM_CreatureStepPerSpecies)->DenseRange(0, 25)->Unit(benchmark::kMicrosecond);

// The irreducible part of a step on the same herd.
void BM_BaselineMinimalStep(benchmark::State& state) {
  Herd herd("rap_cs");
  const uint32_t walk = engine::name_hash("Rap|Walk");
  for (auto _ : state)
    for (size_t i = 0; i < herd.creatures.size(); ++i) {
      creatures::Creature* c = herd.creatures[i];
      const engine::AnimatorStateInfo s = herd.animators[i]->current_state();
      if (s.is_name(walk)) c->velZ = engine::mathf::lerp(c->velZ, 0.2f, 0.1f);
      c->game_object().translate({0, 0, c->velZ * c->scale});
      benchmark::DoNotOptimize(c->velZ);
    }
  state.SetItemsProcessed(state.iterations() * kCreatures);
}
BENCHMARK(BM_BaselineMinimalStep)->Unit(benchmark::kMicrosecond);

}  // namespace
