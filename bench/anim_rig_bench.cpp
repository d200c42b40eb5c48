// The animator on the raptor's 41-joint rig and its "Walk" clip, per animator and frame:
//   Sample            the state machine, sampling and writing the pose to the bones
//   SampleModelSpace  the same, then the rig's model-space (world) matrices, parents first
//   CrossFade         "Walk" fading into "Run": two clips sampled, blended and written
// over a herd of rigs at different times, so the caches hold what a real frame holds.
//
// Built with -DDINOAR_OZZ_DIR=<an ozz-animation install> the same figures are measured on
// ozz-animation in the same process, on the same rig and clips converted to its runtime
// format: SamplingJob, then LocalToModelJob, and two SamplingJobs and a BlendingJob.
//
// The file builds against the engine as it was before the world matrix cache too, so the
// previous implementation can run beside it (bench/anim_side_by_side.sh).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/animation.h"
#include "engine/anim/animator.h"
#include "engine/assets.h"
#include "engine/model/model.h"
#include "engine/scene.h"

#ifdef DINOAR_WITH_OZZ
#include "ozz/animation/offline/animation_builder.h"
#include "ozz/animation/offline/raw_animation.h"
#include "ozz/animation/offline/raw_skeleton.h"
#include "ozz/animation/offline/skeleton_builder.h"
#include "ozz/animation/runtime/animation.h"
#include "ozz/animation/runtime/blending_job.h"
#include "ozz/animation/runtime/local_to_model_job.h"
#include "ozz/animation/runtime/sampling_job.h"
#include "ozz/animation/runtime/skeleton.h"
#include "ozz/base/maths/simd_math.h"
#include "ozz/base/maths/soa_transform.h"
#endif

using namespace engine;

namespace {

// One iteration covers all 64 rigs; the us_per_animator counter divides by this number.
constexpr int kRigs = 64;
constexpr float kFrame = 1.0f / 60;

std::filesystem::path asset_root() {
  // A DINOAR_ASSETS that is set but empty is ignored, like one that is not set.
  if (const char* env = std::getenv("DINOAR_ASSETS"); env && *env) return env;
  // Two levels up from the program: /x/build/bench leads to /x/assets. /proc/self/exe exists on
  // Linux only, and read_symlink throws where it cannot be read.
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "assets";
}

// The model and its load error. When the file does not load, `model` is null and `error` says why.
struct Loaded {
  std::shared_ptr<Model> model;
  std::string error;
  Loaded() {
    auto loaded = load_model_file(asset_root() / "models" / "Rap.glb");
    if (!loaded) error = loaded.error();
    model = loaded.value_or(nullptr);
    if (model && (!model->clip("Walk") || !model->clip("Run"))) error = "Rap.glb has no Walk or Run clip";
  }
};

const Loaded& raptor() {
  // Loaded at the first call and kept for the whole run, so the benchmarks share one model and do
  // not pay for reading the file inside a timed loop.
  static Loaded loaded;
  return loaded;
}

// Microseconds per animator-frame as a plain figure, beside the benchmark's own time.
void per_animator(benchmark::State& state, std::chrono::steady_clock::duration loop) {
  const double us = std::chrono::duration<double, std::micro>(loop).count();
  // Ten iterations that take 6400 microseconds give 6400 / (10 * 64) = 10.
  state.counters["us_per_animator"] = us / (static_cast<double>(state.iterations()) * kRigs);
}

template <class F>
void timed(benchmark::State& state, F frame) {
  // Callers build their herd before this point, so setup stays out of the figure.
  const auto begin = std::chrono::steady_clock::now();
  for (auto _ : state) frame();
  per_animator(state, std::chrono::steady_clock::now() - begin);
}

// ---- the engine's animator ----

struct Herd {
  Scene scene{"Bench"};
  // `animators` and `rigs` run in parallel: entry i of both belongs to the same creature.
  std::vector<Animator*> animators;
  std::vector<GameObject*> rigs;

  explicit Herd(bool cross_fade) {
    // Needs a loaded model, so a benchmark must get true from loaded(state) before it makes a
    // Herd.
    const Model& model = *raptor().model;
    // The huge fade duration keeps the transition running through any number of iterations, so a
    // cross-fading herd samples two clips in every frame.
    auto controller = AnimatorController::from_json(
        nlohmann::json::parse(R"({"parameters": [{"name": "Go", "type": "bool"}],
          "states": [{"name": "Rap|Walk", "clip": "Walk"}, {"name": "Rap|Run", "clip": "Run"}],
          "transitions": [{"from": "Rap|Walk", "to": "Rap|Run", "duration": 1e9,
                           "conditions": [{"param": "Go", "op": "true"}]}]})"),
        "bench", [&](const std::string& n) -> Result<std::shared_ptr<AnimationClip>> { return model.clip(n); })
        .value_or(nullptr);
    for (int i = 0; i < kRigs; ++i) {
      GameObject* body = scene.create_object("Raptor" + std::to_string(i));
      // Creates the bones below the body before the animator is evaluated, since those are the
      // objects it writes to.
      instantiate_model(model, *body);
      auto* a = body->add_component<Animator>();
      a->controller = controller;
      // Rig 16 of 64 starts at 0.25, rig 32 at 0.5, which gives the different times across the
      // herd.
      a->play("Rap|Walk", static_cast<float>(i) / kRigs);
      // Set before evaluate(0), so that the zero-length step already starts the fade and the timed
      // loop sees nothing but fading frames.
      if (cross_fade) a->set_bool("Go", true);
      a->evaluate(0);
      animators.push_back(a);
      rigs.push_back(body);
    }
  }
};

// The rig's world matrices, parents first: in one pass where the engine has one, else bone by bone.
template <class O>
void model_space(const O& rig) {
  // The check for the member works only because O is a template parameter: the branch not taken is
  // then discarded. In a plain function an engine without this method would fail to compile.
  if constexpr (requires { rig.update_world_matrices(); }) {
    rig.update_world_matrices();
  } else {
    // Walks the tree with a stack. An object's children are pushed only after its own matrix was
    // computed, which keeps parents first.
    std::vector<const O*> walk{&rig};
    while (!walk.empty()) {
      const O* o = walk.back();
      walk.pop_back();
      // The matrix is not used further, so without this the compiler could remove the work being
      // measured.
      benchmark::DoNotOptimize(o->local_to_world());
      for (const O* c : o->children()) walk.push_back(c);
    }
  }
}

// Call this first in each benchmark: it marks the run as skipped, with the load error, when there
// is no model to work on.
bool loaded(benchmark::State& state) {
  if (raptor().model) return true;
  state.SkipWithError(raptor().error.c_str());
  return false;
}

void BM_Engine_Sample(benchmark::State& state) {
  if (!loaded(state)) return;
  Herd herd(false);
  timed(state, [&] {
    for (Animator* a : herd.animators) a->evaluate(kFrame);
  });
}

void BM_Engine_SampleModelSpace(benchmark::State& state) {
  if (!loaded(state)) return;
  Herd herd(false);
  timed(state, [&] {
    for (size_t i = 0; i < herd.animators.size(); ++i) {
      // The pose has to be written before the matrices are computed from it, rig by rig as in a
      // real frame.
      herd.animators[i]->evaluate(kFrame);
      model_space(*herd.rigs[i]);
    }
  });
}

void BM_Engine_CrossFade(benchmark::State& state) {
  if (!loaded(state)) return;
  Herd herd(true);
  // Fails loudly when the fade did not start, as the loop would then time one clip under the name
  // of two.
  if (!herd.animators[0]->in_transition()) state.SkipWithError("the herd is not cross-fading");
  timed(state, [&] {
    for (Animator* a : herd.animators) a->evaluate(kFrame);
  });
}

// The time shown is for one iteration, that is all 64 rigs; us_per_animator holds the figure for a
// single one.
BENCHMARK(BM_Engine_Sample)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Engine_SampleModelSpace)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Engine_CrossFade)->Unit(benchmark::kMicrosecond);

// ---- ozz-animation on the same rig and clips ----

#ifdef DINOAR_WITH_OZZ

namespace oa = ozz::animation;

// The raptor's skeleton and its two clips in ozz's runtime format. Reads the loaded model, so it
// may be made only after loaded() returned true; a failed conversion leaves its reason in `error`.
struct OzzRig {
  ozz::unique_ptr<oa::Skeleton> skeleton;
  ozz::unique_ptr<oa::Animation> walk, run;
  std::string error;

  OzzRig() {
    const Model& model = *raptor().model;
    const ModelData& d = model.data;
    const ModelSkin& skin = d.skins.front();
    // Maps a node index to its place in the skin's joint list, with -1 for nodes that are no
    // joints, such as a mesh node.
    std::vector<int> joint_of_node(d.nodes.size(), -1);
    for (size_t j = 0; j < skin.joints.size(); ++j) joint_of_node[static_cast<size_t>(skin.joints[j])] = static_cast<int>(j);
    // The skin's joints as a tree: a joint hangs below its nearest ancestor that is a joint.
    oa::offline::RawSkeleton raw;
    // A std::function, not a plain lambda, because it calls itself for the children.
    std::function<void(int, oa::offline::RawSkeleton::Joint::Children&)> add = [&](int node, auto& out) {
      const ModelNode& n = d.nodes[static_cast<size_t>(node)];
      oa::offline::RawSkeleton::Joint j;
      j.name = n.name.c_str();
      j.transform.translation = {n.translation.x, n.translation.y, n.translation.z};
      j.transform.rotation = {n.rotation.x, n.rotation.y, n.rotation.z, n.rotation.w};
      j.transform.scale = {n.scale.x, n.scale.y, n.scale.z};
      // Nodes know only their parent, so children are found by scanning all nodes. That is slow
      // per joint but happens once.
      for (size_t c = 0; c < d.nodes.size(); ++c)
        if (d.nodes[c].parent == node && joint_of_node[c] >= 0) add(static_cast<int>(c), j.children);
      // Copies the joint together with its children, so it must come after the loop that fills
      // them in.
      out.push_back(j);
    };
    // Climbs from each joint past nodes that are no joints. A joint that reaches the top without
    // meeting another joint is a root; the others are reached from their parents.
    for (int node : skin.joints) {
      int up = d.nodes[static_cast<size_t>(node)].parent;
      while (up >= 0 && joint_of_node[static_cast<size_t>(up)] < 0) up = d.nodes[static_cast<size_t>(up)].parent;
      if (up < 0) add(node, raw.roots);
    }
    skeleton = oa::offline::SkeletonBuilder()(raw);
    // The joint count has to equal the skin's, because a smaller skeleton would be cheaper to
    // sample and the comparison with the engine would mean nothing.
    if (!skeleton || skeleton->num_joints() != static_cast<int>(skin.joints.size())) {
      error = "the skeleton did not build";
      return;
    }
    // Comes after the skeleton, whose joint count and names animation() reads.
    walk = animation("Walk");
    run = animation("Run");
    if (!walk || !run) error = "the animations did not build";
  }

  // Converts one clip of the model by name. Returns null when there is no such clip or when the
  // builder refuses the raw data.
  ozz::unique_ptr<oa::Animation> animation(const std::string& name) const {
    const ModelData& d = raptor().model->data;
    const ModelAnimation* source = nullptr;
    for (const ModelAnimation& a : d.animations)
      if (a.name == name) source = &a;
    if (!source) return nullptr;
    oa::offline::RawAnimation raw;
    raw.name = name.c_str();
    // Grows to the last key time of the longest channel: channels ending at 0.7 and 0.8 give 0.8.
    // Keys beyond the duration would make the raw animation invalid.
    raw.duration = 0;
    for (const ModelChannel& c : source->channels)
      if (!c.times.empty()) raw.duration = std::max(raw.duration, c.times.back());
    // One track per joint, in the order of the built skeleton. Joints that no channel moves keep
    // an empty track.
    raw.tracks.resize(static_cast<size_t>(skeleton->num_joints()));
    // The builder may order joints differently from the skin, so channels are matched to tracks by
    // name and not by index.
    auto names = skeleton->joint_names();
    for (int j = 0; j < skeleton->num_joints(); ++j) {
      auto& track = raw.tracks[static_cast<size_t>(j)];
      for (const ModelChannel& c : source->channels) {
        if (d.nodes[static_cast<size_t>(c.node)].name != names[static_cast<size_t>(j)]) continue;
        for (size_t k = 0; k < c.times.size(); ++k) {
          // Keys are stored four wide for all properties: rotation uses all four numbers,
          // translation and scale the first three.
          const Vec4 v = c.values[k];
          if (c.property == CurveProperty::Rotation)
            track.rotations.push_back({c.times[k], ozz::math::Quaternion(v.x, v.y, v.z, v.w)});
          else if (c.property == CurveProperty::Translation)
            track.translations.push_back({c.times[k], ozz::math::Float3(v.x, v.y, v.z)});
          else
            track.scales.push_back({c.times[k], ozz::math::Float3(v.x, v.y, v.z)});
        }
      }
    }
    return oa::offline::AnimationBuilder()(raw);
  }
};

const OzzRig& ozz_rig() {
  // Converted once, at the first call, and shared by all instances; only the buffers in
  // OzzInstance are separate per creature.
  static OzzRig rig;
  return rig;
}

// One creature's buffers: sampling contexts (they keep the keys found last), local and model poses.
struct OzzInstance {
  // One context per clip: the cached keys belong to one animation, and switching a context between
  // two would throw them away at each call.
  oa::SamplingJob::Context walk_context, run_context;
  // Local poses are stored in groups of four joints for SIMD, so 41 joints need 11 elements, not
  // 41. The model matrices below are one per joint.
  ozz::vector<ozz::math::SoaTransform> locals, run_locals, blended;
  ozz::vector<ozz::math::Float4x4> models;
  // Seconds, only ever increased; sample() wraps it to the clip's length.
  float time = 0;
  explicit OzzInstance(const OzzRig& r, float start)
      : walk_context(r.skeleton->num_joints()),
        run_context(r.skeleton->num_joints()),
        locals(static_cast<size_t>(r.skeleton->num_soa_joints())),
        run_locals(static_cast<size_t>(r.skeleton->num_soa_joints())),
        blended(static_cast<size_t>(r.skeleton->num_soa_joints())),
        models(static_cast<size_t>(r.skeleton->num_joints())),
        time(start) {}
};

// The order matters: ozz_rig() reads the model while it is built, so the model check has to come
// first.
bool ozz_ready(benchmark::State& state) {
  if (!loaded(state)) return false;
  if (!ozz_rig().error.empty()) {
    state.SkipWithError(ozz_rig().error.c_str());
    return false;
  }
  return true;
}

std::vector<std::unique_ptr<OzzInstance>> ozz_herd() {
  std::vector<std::unique_ptr<OzzInstance>> herd;
  // Start times are spread evenly over the walk, as in the engine's herd: creature 32 of 64 begins
  // halfway through.
  for (int i = 0; i < kRigs; ++i)
    herd.push_back(std::make_unique<OzzInstance>(ozz_rig(), ozz_rig().walk->duration() * i / kRigs));
  return herd;
}

// Samples one clip at `time`, looping, into `out`. The context must be the one kept for this clip.
void sample(const oa::Animation& a, oa::SamplingJob::Context& context, float time,
            ozz::vector<ozz::math::SoaTransform>& out) {
  oa::SamplingJob job;
  job.animation = &a;
  job.context = &context;
  // The job wants a position from 0 to 1. For a clip of 0.8 seconds, time 2.0 leaves 0.4 after the
  // wrap, a ratio of 0.5.
  job.ratio = std::fmod(time, a.duration()) / a.duration();
  job.output = ozz::make_span(out);
  // Run() returns false when its inputs do not fit, for example a buffer that is too small. Going
  // on would time a job that did nothing.
  if (!job.Run()) std::abort();
}

// Turns local poses into model-space matrices in `o.models`. The job works in the skeleton's joint
// order, where parents come before children.
void to_model(OzzInstance& o, const ozz::vector<ozz::math::SoaTransform>& locals) {
  oa::LocalToModelJob job;
  job.skeleton = ozz_rig().skeleton.get();
  job.input = ozz::make_span(locals);
  job.output = ozz::make_span(o.models);
  if (!job.Run()) std::abort();
}

void BM_Ozz_Sample(benchmark::State& state) {
  if (!ozz_ready(state)) return;
  auto herd = ozz_herd();
  timed(state, [&] {
    // The time is advanced within the call, so the sample is taken at the new time.
    for (auto& o : herd) sample(*ozz_rig().walk, o->walk_context, o->time += kFrame, o->locals);
  });
}

void BM_Ozz_SampleModelSpace(benchmark::State& state) {
  if (!ozz_ready(state)) return;
  auto herd = ozz_herd();
  timed(state, [&] {
    for (auto& o : herd) {
      sample(*ozz_rig().walk, o->walk_context, o->time += kFrame, o->locals);
      // Reads the locals that sample() has just written, so the two calls cannot change places.
      to_model(*o, o->locals);
    }
  });
}

void BM_Ozz_CrossFade(benchmark::State& state) {
  if (!ozz_ready(state)) return;
  auto herd = ozz_herd();
  const OzzRig& r = ozz_rig();
  timed(state, [&] {
    for (auto& o : herd) {
      // Advanced once per frame for both clips; each sample() then wraps it by its own clip's
      // duration.
      o->time += kFrame;
      sample(*r.walk, o->walk_context, o->time, o->locals);
      sample(*r.run, o->run_context, o->time, o->run_locals);
      oa::BlendingJob::Layer layers[2];
      layers[0].transform = ozz::make_span(o->locals);
      // The weights are fixed and add up to 1, so each frame blends both poses in full, and the
      // rest pose, meant for joints with too little weight, does not take part.
      layers[0].weight = 0.6f;
      layers[1].transform = ozz::make_span(o->run_locals);
      layers[1].weight = 0.4f;
      oa::BlendingJob job;
      job.layers = layers;
      job.rest_pose = r.skeleton->joint_rest_poses();
      // A buffer of its own, so the two sampled poses stay as they are while the job reads them.
      job.output = ozz::make_span(o->blended);
      if (!job.Run()) std::abort();
    }
  });
}

// Registered only in builds with ozz, so the engine's benchmarks above run with or without it.
BENCHMARK(BM_Ozz_Sample)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Ozz_SampleModelSpace)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Ozz_CrossFade)->Unit(benchmark::kMicrosecond);

#endif

}  // namespace
