// Animator throughput: 1000 animators on 40-bone skeletons, each bone with translation,
// rotation and scale curves. Baseline: writing a stored pose to the same bones (no sampling).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/animation.h"
#include "engine/anim/animator.h"
#include "engine/scene.h"

using namespace engine;

namespace {

// One iteration of each benchmark covers kAnimators * kBones = 40,000 bones.
constexpr int kBones = 40;
constexpr int kAnimators = 1000;
// Must be at least 2, since key times are spaced by 1 / (kKeys - 1).
constexpr int kKeys = 16;

std::string numbered(const char* prefix, int i) {
  std::string s = prefix;
  s += std::to_string(i);
  return s;
}

// Bone i hangs below bone (i - 1) / 2: a tree a few levels deep, like a rig's spine, legs and tail.
std::vector<std::string> bone_paths() {
  std::vector<std::string> paths(kBones);
  // A parent's index is always smaller than its child's, so its path is ready when the child needs
  // it. Bone 5 hangs below 2, and 2 below 0, which gives "b0/b2/b5".
  for (int i = 0; i < kBones; ++i)
    paths[static_cast<size_t>(i)] = (i == 0 ? "" : paths[static_cast<size_t>((i - 1) / 2)] + "/") + numbered("b", i);
  return paths;
}

// Builds a clip with three curves per path, 120 for the 40 bones. `phase` shifts the sine, so two
// clips made with different phases hold different poses and blending them is real work.
std::shared_ptr<AnimationClip> clip(const std::string& name, float phase, const std::vector<std::string>& paths) {
  auto c = std::make_shared<AnimationClip>();
  c->name = name;
  for (const std::string& p : paths) {
    BoneCurve t{p, CurveProperty::Translation, Interpolation::Linear, {}, {}};
    BoneCurve r{p, CurveProperty::Rotation, Interpolation::Linear, {}, {}};
    // Scale has just two keys, at times 0 and 1, while translation and rotation get kKeys each.
    BoneCurve s{p, CurveProperty::Scale, Interpolation::Linear, {0, 1}, {{1, 1, 1, 0}, {1.1f, 1, 1, 0}}};
    for (int k = 0; k < kKeys; ++k) {
      // 16 keys run from 0 to 1 in steps of 1/15. The sine below then covers 0 to 6 radians, a
      // little less than a full cycle.
      const float time = static_cast<float>(k) / (kKeys - 1);
      t.times.push_back(time);
      t.values.push_back({std::sin(time * 6 + phase), 0.1f * k, 0, 0});
      r.times.push_back(time);
      const Quat q = Quat::angle_axis(30 * std::sin(time * 6 + phase), Vec3::right());
      r.values.push_back({q.x, q.y, q.z, q.w});
    }
    c->bones.push_back(t);
    c->bones.push_back(r);
    c->bones.push_back(s);
  }
  c->fit_length();
  return c;
}

// The states and the bool "Go" named here are the ones Herd uses. If the JSON is refused, the
// result is null.
std::shared_ptr<AnimatorController> make_controller() {
  const auto paths = bone_paths();
  auto walk = clip("Walk", 0, paths), run = clip("Run", 1.5f, paths);
  // Any name but "Walk" gives the run clip, which is enough for the two names in the JSON below.
  auto lookup = [&](const std::string& n) -> Result<std::shared_ptr<AnimationClip>> {
    return n == "Walk" ? walk : run;
  };
  // The cross-fade never ends within a run, so every frame samples two clips and blends them.
  return AnimatorController::from_json(
      nlohmann::json::parse(R"({"parameters": [{"name": "Go", "type": "bool"}],
        "states": [{"name": "R|Walk", "clip": "Walk"}, {"name": "R|Run", "clip": "Run"}],
        "transitions": [{"from": "R|Walk", "to": "R|Run", "duration": 1e9,
                         "conditions": [{"param": "Go", "op": "true"}]}]})"),
      "bench", lookup)
      .value_or(nullptr);
}

struct Herd {
  // Declared first, so it is destroyed after the pointer lists that refer to its objects.
  Scene scene{"Bench"};
  std::vector<Animator*> animators;
  std::vector<std::vector<GameObject*>> bones;

  // Builds all rigs with one shared controller. With `blend` set, each animator is left in the
  // middle of its cross-fade.
  explicit Herd(bool blend) {
    auto controller = make_controller();
    for (int a = 0; a < kAnimators; ++a) {
      GameObject* body = scene.create_object(numbered("Rig", a));
      std::vector<GameObject*> b(kBones);
      // The same parent rule as in bone_paths, with the same names, so the paths in the clips
      // match these objects.
      for (int i = 0; i < kBones; ++i)
        b[static_cast<size_t>(i)] = scene.create_object(numbered("b", i), i == 0 ? body : b[static_cast<size_t>((i - 1) / 2)]);
      bones.push_back(b);
      auto* anim = body->add_component<Animator>();
      anim->controller = controller;
      // Spreads the start times: animator 250 begins at 0.25, so the herd does not read the same
      // keys in step.
      anim->play("R|Walk", static_cast<float>(a) / kAnimators);
      // Has to come before evaluate(0), which lets the state machine see the bool and start the
      // transition without moving time on.
      if (blend) anim->set_bool("Go", true);
      anim->evaluate(0);
      animators.push_back(anim);
    }
  }
};

// Bones per second, and microseconds per animator-frame (wall time of the timed loop).
void report(benchmark::State& state, std::chrono::steady_clock::duration loop) {
  const double frames = static_cast<double>(state.iterations());
  state.counters["bones/s"] = benchmark::Counter(frames * kAnimators * kBones, benchmark::Counter::kIsRate);
  const double us = std::chrono::duration<double, std::micro>(loop).count();
  // With 1000 animators, one millisecond per iteration comes out as 1 microsecond here.
  state.counters["us_per_animator_frame"] = us / (frames * kAnimators);
}

template <class F>
std::chrono::steady_clock::duration timed(benchmark::State& state, F frame) {
  // The clock starts after the herd was built, as callers make it before calling this. The result
  // is an argument of report(), so the loop is over by the time the iterations are read.
  const auto begin = std::chrono::steady_clock::now();
  for (auto _ : state) frame();
  return std::chrono::steady_clock::now() - begin;
}

void BM_SampleOneState(benchmark::State& state) {
  Herd herd(false);
  report(state, timed(state, [&] {
           for (Animator* a : herd.animators) a->evaluate(1.0f / 60);
         }));
}

void BM_SampleAndBlend(benchmark::State& state) {
  Herd herd(true);
  // Guards the figure: without a running transition this would measure a single clip. After
  // SkipWithError the timed loop does not iterate.
  if (!herd.animators[0]->in_transition()) state.SkipWithError("the herd is not cross-fading");
  report(state, timed(state, [&] {
           for (Animator* a : herd.animators) a->evaluate(1.0f / 60);
         }));
}

// Baseline: the same bones receive a stored pose (translation, rotation, scale each), no sampling.
void BM_BaselineWriteStoredPose(benchmark::State& state) {
  Herd herd(false);
  // Poses are filled in once, outside the timed loop, leaving only the copies to the bones to be
  // measured.
  std::vector<Vec3> t(kBones, Vec3{0.5f, 1, 0});
  std::vector<Quat> r(kBones, Quat::angle_axis(10, Vec3::right()));
  std::vector<Vec3> s(kBones, Vec3::one());
  report(state, timed(state, [&] {
           for (auto& rig : herd.bones)
             for (int i = 0; i < kBones; ++i) {
               GameObject* b = rig[static_cast<size_t>(i)];
               b->local_position = t[static_cast<size_t>(i)];
               b->local_rotation = r[static_cast<size_t>(i)];
               b->local_scale = s[static_cast<size_t>(i)];
             }
           // Makes the compiler treat the written poses as read, so it cannot drop the stores or
           // merge them across iterations.
           benchmark::ClobberMemory();
         }));
}

}  // namespace

BENCHMARK(BM_BaselineWriteStoredPose)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SampleOneState)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SampleAndBlend)->Unit(benchmark::kMillisecond);
