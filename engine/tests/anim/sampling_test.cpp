// The animator samples and blends clips in its own layout (curves grouped by key times, keys
// found from the last ones): its poses are exactly those of sampling every curve on its own
// with BoneCurve::sample and blending slot by slot.
#include <gtest/gtest.h>

#include <cstring>

#include "anim_fixture.h"
#include "engine/scene.h"

using namespace engine;
using Json = nlohmann::json;

namespace {

constexpr int kBones = 12;

std::string bone_path(int i) { return "root/b" + std::to_string(i); }

// Curves on every bone: rotations (some keys far apart, so slerp), translations, scales, step
// curves, shared and own key times, curves with one key and with mismatched keys, and a second
// curve on one target (the later one counts).
std::shared_ptr<AnimationClip> random_clip(const std::string& name, Random& random, float length) {
  auto clip = std::make_shared<AnimationClip>();
  clip->name = name;
  std::vector<float> shared;
  for (int k = 0; k <= 16; ++k) shared.push_back(length * static_cast<float>(k) / 16);
  auto own_times = [&] {
    std::vector<float> t{0};
    while (t.back() < length) t.push_back(t.back() + random.range(0.01f, length / 5));
    return t;
  };
  auto rotation = [&](float spread) {
    Quat q = Quat::euler(random.range(-spread, spread), random.range(-spread, spread), random.range(-spread, spread));
    if (random.range(0, 2) == 0) q = {-q.x, -q.y, -q.z, -q.w};  // either sign of the same turn
    return Vec4{q.x, q.y, q.z, q.w};
  };
  for (int b = 0; b < kBones; ++b) {
    for (CurveProperty p : {CurveProperty::Rotation, CurveProperty::Translation, CurveProperty::Scale}) {
      if (p == CurveProperty::Scale && b % 3 != 0) continue;
      BoneCurve c{bone_path(b), p, b % 5 == 4 ? Interpolation::Step : Interpolation::Linear, {}, {}};
      c.times = b % 2 == 0 ? shared : own_times();
      for (size_t k = 0; k < c.times.size(); ++k)
        c.values.push_back(p == CurveProperty::Rotation ? rotation(b == 7 ? 170.0f : 40.0f)
                                                          : Vec4{random.range(-1.0f, 1.0f), random.range(0.5f, 2.0f),
                                                                 random.range(-1.0f, 1.0f), 0});
      clip->bones.push_back(std::move(c));
    }
  }
  BoneCurve again{bone_path(3), CurveProperty::Translation, Interpolation::Linear, shared, {}};
  for (size_t k = 0; k < shared.size(); ++k) again.values.push_back({static_cast<float>(k), 0, 0, 0});
  clip->bones.push_back(std::move(again));  // bone 3 has its own key times: a group sampled later
  clip->bones.push_back({bone_path(0), CurveProperty::Translation, Interpolation::Linear, {0.3f}, {{0, 9, 0, 0}}});
  clip->bones.push_back({bone_path(1), CurveProperty::Scale, Interpolation::Linear, {0.1f, 0.2f}, {{2, 2, 2, 0}}});
  clip->bones.push_back({"root/missing", CurveProperty::Rotation, Interpolation::Linear, shared, {}});
  clip->fit_length();
  clip->length = length;
  return clip;
}

struct Rig {
  Scene scene{"Sampling"};
  GameObject* body = scene.create_object("Body");
  std::vector<GameObject*> bones;
  Animator* anim = body->add_component<Animator>();
  std::shared_ptr<AnimationClip> a, b;

  Rig() {
    Random random(11);
    GameObject* root = scene.create_object("root", body);
    for (int i = 0; i < kBones; ++i) bones.push_back(scene.create_object("b" + std::to_string(i), root));
    a = random_clip("A", random, 1.5f);
    b = random_clip("B", random, 0.8f);
    anim->controller = anim_test::controller(
        Json::parse(R"({"parameters": [{"name": "Go", "type": "bool"}],
                        "states": [{"name": "R|A", "clip": "A"}, {"name": "R|B", "clip": "B"}],
                        "transitions": [{"from": "R|A", "to": "R|B", "duration": 0.9,
                                         "conditions": [{"param": "Go", "op": "true"}]}]})"),
        {{"A", a}, {"B", b}});
  }
};

// What sampling curve by curve gives for the bones' local transforms at clip time t; bones
// no curve names keep `rest`.
struct Expected {
  std::vector<Vec3> position, scale;
  std::vector<Quat> rotation;
};

Expected reference(const AnimationClip& clip, float t, const Expected& rest) {
  Expected e = rest;
  for (const BoneCurve& c : clip.bones) {
    int b = -1;
    for (int i = 0; i < kBones; ++i)
      if (c.path == bone_path(i)) b = i;
    if (b < 0) continue;
    const Vec4 v = c.sample(t);
    if (c.property == CurveProperty::Rotation) e.rotation[static_cast<size_t>(b)] = {v.x, v.y, v.z, v.w};
    else if (c.property == CurveProperty::Translation) e.position[static_cast<size_t>(b)] = v.xyz();
    else e.scale[static_cast<size_t>(b)] = v.xyz();
  }
  return e;
}

Expected blended(Expected a, const Expected& b, float w) {
  for (size_t i = 0; i < a.position.size(); ++i) {
    a.rotation[i] = nlerp(a.rotation[i], b.rotation[i], w);
    a.position[i] = a.position[i] + (b.position[i] - a.position[i]) * w;
    a.scale[i] = a.scale[i] + (b.scale[i] - a.scale[i]) * w;
  }
  return a;
}

template <class T>
bool same_bits(const T& x, const T& y) {
  return std::memcmp(&x, &y, sizeof(T)) == 0;
}

void expect_pose(const Rig& rig, const Expected& e, const std::string& where) {
  for (size_t i = 0; i < rig.bones.size(); ++i) {
    EXPECT_TRUE(same_bits(rig.bones[i]->local_rotation, e.rotation[i])) << where << " bone " << i;
    EXPECT_TRUE(same_bits(rig.bones[i]->local_position, e.position[i])) << where << " bone " << i;
    EXPECT_TRUE(same_bits(rig.bones[i]->local_scale, e.scale[i])) << where << " bone " << i;
  }
}

Expected rest_pose(const Rig& rig) {
  Expected e;
  for (GameObject* b : rig.bones) {
    e.position.push_back(b->local_position);
    e.rotation.push_back(b->local_rotation);
    e.scale.push_back(b->local_scale);
  }
  return e;
}

}  // namespace

TEST(AnimatorSampling, EqualsSamplingEachCurveFrameByFrame) {
  Rig rig;
  const Expected rest = rest_pose(rig);
  Random random(5);
  // Frames of uneven length loop the clip many times: keys are found walking forward, after a
  // wrap and after jumps of several keys.
  float time = 0;
  for (int frame = 0; frame < 600; ++frame) {
    const float dt = frame % 50 == 49 ? 0.7f : random.range(0.0f, 0.05f);
    rig.anim->evaluate(dt);
    time += dt;
    expect_pose(rig, reference(*rig.a, mathf::repeat(time, rig.a->length), rest), "frame " + std::to_string(frame));
    if (testing::Test::HasFailure()) return;
  }
  // Exactly on keys, before the first and after the last.
  for (float t : {0.0f, 1.5f / 16, 0.75f, 1.5f - 1e-7f, 1.5f}) {
    rig.anim->play("R|A", t / 1.5f);
    rig.anim->evaluate(0);
    expect_pose(rig, reference(*rig.a, mathf::repeat(t / 1.5f * 1.5f, 1.5f), rest), "at " + std::to_string(t));
  }
}

TEST(AnimatorSampling, CrossFadesEqualBlendingTheTwoSampledPoses) {
  Rig rig;
  const Expected rest = rest_pose(rig);
  rig.anim->play("R|A", 0.25f);
  rig.anim->set_bool("Go", true);
  rig.anim->evaluate(0);  // the fade starts at 0 seconds of B
  ASSERT_TRUE(rig.anim->in_transition());
  float a_time = 0.25f * 1.5f, b_time = 0;
  for (int frame = 0; frame < 40; ++frame) {
    const float dt = 0.02f;
    rig.anim->evaluate(dt);
    a_time += dt;
    b_time += dt;
    ASSERT_TRUE(rig.anim->in_transition());
    const Expected e = blended(reference(*rig.a, mathf::repeat(a_time, 1.5f), rest),
                               reference(*rig.b, mathf::repeat(b_time, 0.8f), rest), rig.anim->transition_progress());
    expect_pose(rig, e, "frame " + std::to_string(frame));
    if (testing::Test::HasFailure()) return;
  }
}

TEST(AnimatorSampling, CurvesReplacedAfterBindingAreSampledAfresh) {
  Rig rig;
  rig.anim->evaluate(0.1f);
  // A new clip object in the same state: the animator rebinds with a new controller.
  auto moved = anim_test::slide("A", "root/b0", 5, 6, 1);
  rig.anim->controller = anim_test::controller(Json::parse(R"({"states": [{"name": "R|A", "clip": "A"}]})"), {{"A", moved}});
  rig.anim->evaluate(0.5f);
  EXPECT_FLOAT_EQ(rig.bones[0]->local_position.x, 5.5f);
  // The same clip object with new keys (new key lists; edits in place are not looked for).
  moved->bones[0].values = std::vector<Vec4>{{7, 0, 0, 0}, {8, 0, 0, 0}};
  rig.anim->forget_targets();
  rig.anim->evaluate(0.25f);
  EXPECT_FLOAT_EQ(rig.bones[0]->local_position.x, 7.75f);
}
