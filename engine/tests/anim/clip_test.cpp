/*
 * Checks clips at two levels: sampling curves built in memory, and turning JSON into clips or into
 * error messages. The sampling tests cover times between, on and outside the keys. The JSON tests
 * compare parsed fields, or the message that names the source and the place of the problem.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "engine/anim/animation.h"

using namespace engine;
using Json = nlohmann::json;

namespace {

BoneCurve curve(CurveProperty p, Interpolation i, std::vector<float> t, std::vector<Vec4> v) {
  BoneCurve c;
  c.property = p;
  c.interpolation = i;
  c.times = std::move(t);
  c.values = std::move(v);
  return c;
}

// Curve values are Vec4 for every property, so a rotation travels as x, y, z, w; q() below turns a
// sample back into a quaternion.
Vec4 q4(Quat q) { return {q.x, q.y, q.z, q.w}; }
Quat q(Vec4 v) { return {v.x, v.y, v.z, v.w}; }

}  // namespace

TEST(ClipSampling, MatchesKeysAndInterpolatesBetweenThem) {
  // At t = 2 the linear curve is halfway from 2 at key time 1 to 0 at key time 3, giving x = 1.
  // The step curve holds 2 until exactly t = 3. Times outside the keys, such as -1 and 10, give
  // the end values.
  const BoneCurve lin = curve(CurveProperty::Translation, Interpolation::Linear, {0, 1, 3}, {{0, 0, 0, 0}, {2, 4, 6, 0}, {0, 0, 0, 0}});
  const BoneCurve step = curve(CurveProperty::Scale, Interpolation::Step, {0, 1, 3}, {{1, 1, 1, 0}, {2, 2, 2, 0}, {3, 3, 3, 0}});
  struct Case {
    float t;
    float linear_x, step_x;
  } cases[] = {{-1, 0, 1}, {0, 0, 1}, {0.5f, 1, 1}, {1, 2, 2}, {2, 1, 2}, {2.999f, 0.001f, 2}, {3, 0, 3}, {10, 0, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.t);
    EXPECT_NEAR(lin.sample(c.t).x, c.linear_x, 1e-4f);
    // z is three times x in every key, and linear interpolation keeps that ratio.
    EXPECT_NEAR(lin.sample(c.t).z, c.linear_x * 3, 1e-3f);
    EXPECT_FLOAT_EQ(step.sample(c.t).x, c.step_x);
  }
}

TEST(ClipSampling, RotationsTakeTheShorterWay) {
  // The second key is stored with the opposite sign: the same rotation, the long way round if taken literally.
  const Quat a = Quat::identity();
  const Quat b = Quat::angle_axis(90, Vec3::up());
  const Quat b_neg{-b.x, -b.y, -b.z, -b.w};
  const BoneCurve c = curve(CurveProperty::Rotation, Interpolation::Linear, {0, 1}, {q4(a), q4(b_neg)});
  EXPECT_NEAR(angle_between(q(c.sample(0.5f)), Quat::angle_axis(45, Vec3::up())), 0, 0.05f);
  // The halfway sample cannot tell slerp from a normalized linear blend, since both give 45
  // degrees. At a quarter they differ: the linear blend would give about 21.6 degrees instead of
  // 22.5.
  EXPECT_NEAR(angle_between(q(c.sample(0.25f)), Quat::angle_axis(22.5f, Vec3::up())), 0, 0.05f) << "constant angular speed";
  EXPECT_NEAR(angle_between(q(c.sample(1)), b), 0, 0.05f);
}

TEST(ClipSampling, EmptyAndSingleKeyCurvesAreSafe) {
  // An empty rotation curve gives the identity, because four zeros would not be a rotation.
  EXPECT_EQ(curve(CurveProperty::Rotation, Interpolation::Linear, {}, {}).sample(1), (Vec4{0, 0, 0, 1}));
  // A lone key at time 2 also supplies the value for time 0.
  EXPECT_EQ(curve(CurveProperty::Scale, Interpolation::Linear, {2}, {{5, 5, 5, 0}}).sample(0).x, 5);
  FloatCurve f;
  EXPECT_EQ(f.sample(1), 0);
}

TEST(ClipJson, ReadsCurvesEventsAndLength) {
  auto read = clip_from_json(
      Json::parse(R"({"name": "RayAlphaCurve", "loop": true,
        "curves": [{"component": "RayBehavior", "field": "AlphaCurve", "keys": [[0, 0], [0.5, 1], [2, 0]]}],
        "bones": [{"path": "a/b", "property": "rotation", "interpolation": "step", "keys": [[0, [0, 0, 0, 2]]]}],
        "events": [{"time": 1.5, "function": "ResetRay"}]})"),
      "ray.json");
  ASSERT_TRUE(read) << read.error();
  const auto clip = *read;
  EXPECT_EQ(clip->name, "RayAlphaCurve");
  EXPECT_TRUE(clip->loop);
  // The JSON gives no length, so it comes from the last key at 2 s, which lies beyond the event at
  // 1.5 s.
  EXPECT_FLOAT_EQ(clip->length, 2);
  EXPECT_FLOAT_EQ(clip->floats[0].sample(0.25f), 0.5f);
  // The stored key (0, 0, 0, 2) has length 2 and is scaled to (0, 0, 0, 1).
  EXPECT_EQ(clip->bones[0].values[0], (Vec4{0, 0, 0, 1})) << "rotation keys are normalized";
  EXPECT_EQ(clip->events[0].function, "ResetRay");
}

TEST(ClipJson, ProblemsNameTheFileAndThePlace) {
  struct Case {
    const char* json;
    const char* message;
  } cases[] = {
      {R"([1])", "clip.json: a clip must be a JSON object"},
      {R"({"curves": [{"component": "C", "field": "f", "keys": [[1, 0], [0, 1]]}]})",
       "clip.json: curves[0]/keys[1]: key times must not decrease"},
      {R"({"curves": [{"component": "C", "keys": []}]})", "clip.json: curves[0]/field: missing"},
      {R"({"bones": [{"property": "rotation", "keys": [[0, [1, 2, 3]]]}]})",
       "clip.json: bones[0]/keys[0]: the value must be a list of 4 numbers"},
      {R"({"bones": [{"property": "size", "keys": []}]})",
       "clip.json: bones[0]/property: expected translation, rotation or scale, not \"size\""},
      {R"({"events": [{"time": "soon", "function": "F"}]})", "clip.json: events[0]/time: expected a number"},
      {R"({"length": -1})", "clip.json: length: must not be negative"},
  };
  for (const auto& c : cases) {
    auto read = clip_from_json(Json::parse(c.json), "clip.json");
    EXPECT_FALSE(read) << c.json;
    EXPECT_EQ(read.error(), c.message);
  }
}

TEST(ClipJson, MissingAndMalformedFiles) {
  auto missing = load_clip_file("/nonexistent/ray.json");
  EXPECT_FALSE(missing);
  EXPECT_EQ(missing.error(), "/nonexistent/ray.json: cannot be opened");
  const auto file = std::filesystem::temp_directory_path() / ("dinoar_bad_clip_" + std::to_string(::getpid()) + ".json");
  std::ofstream(file) << "{\"curves\": [";
  auto bad = load_clip_file(file);
  EXPECT_FALSE(bad);
  // rfind with position 0 is a starts-with test. The parser's own wording after the prefix is left
  // open.
  EXPECT_EQ(bad.error().rfind(file.string() + ": not valid JSON", 0), 0u) << bad.error();
}
