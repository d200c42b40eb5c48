/*
 * Checks how an animator controller is built from JSON: names become indices and hashes, clips
 * supply lengths and events, and mistakes become messages with a path to the faulty entry. The
 * first two tests use the fixture's helpers directly on JSON. The last two write files to a
 * temporary folder and go through an AssetStore, which needs its root and the animation loaders
 * before the load.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "anim_fixture.h"
#include "engine/model/model.h"

using namespace engine;
using Json = nlohmann::json;

TEST(ControllerAsset, HashesNamesAndOrdersAnyStateTransitionsFirst) {
  auto c = anim_test::controller(Json::parse(R"({
    "parameters": [{"name": "State", "type": "int", "default": 2}, {"name": "On", "type": "bool", "default": true}],
    "entry": "Rap|Walk",
    "states": [{"name": "Rap|Idle"}, {"name": "Rap|Walk", "length": 0.5, "speed": 2, "loop": false}],
    "transitions": [{"from": "Rap|Idle", "to": "Rap|Walk", "conditions": [{"param": "State", "op": "equals", "value": 1}]},
                    {"from": "*", "to": "Rap|Idle", "conditions": [{"param": "On", "op": "false"}]}]})"));
  ASSERT_TRUE(c);
  // The entry is stored as an index into states; "Rap|Walk" is the second state, hence 1. Without
  // the "entry" line, the test could not tell a resolved name from a default of 0.
  EXPECT_EQ(c->entry, 1);
  EXPECT_EQ(c->states[1].hash, name_hash("Rap|Walk"));
  EXPECT_FLOAT_EQ(c->states[1].length, 0.5f);
  EXPECT_FALSE(c->states[1].loop);
  // Defaults are held as floats whatever the parameter type, so the int 2 compares as a float.
  EXPECT_FLOAT_EQ(c->parameters[0].default_value, 2);
  EXPECT_EQ(c->parameters[1].hash, name_hash("On"));
  // The JSON lists the "*" transition second, yet it ends up at index 0 with from = -1. The
  // "Rap|Idle" transition moves to index 1 and keeps its source state, 0.
  EXPECT_EQ(c->transitions[0].from, -1) << "any-state transitions are checked first";
  EXPECT_EQ(c->transitions[1].from, 0);
}

TEST(ControllerAsset, ProblemsNameTheFileAndThePlace) {
  const Json states = Json::array({{{"name", "A"}}, {{"name", "B"}}});
  const Json params = Json::array({{{"name", "State"}, {"type", "int"}}, {{"name", "On"}, {"type", "bool"}}});
  // Puts one transition into a controller whose states A and B and parameters State and On are
  // valid, so the reported problem can come only from that transition.
  auto with = [&](Json transition) { return Json{{"parameters", params}, {"states", states}, {"transitions", {transition}}}; };
  // Cases keep other rules satisfied so that the expected message is the one reported. For
  // example, the transition to the unknown state "C" has an exit time; otherwise it would also
  // break the rule that a transition needs conditions or an exit time.
  struct Case {
    Json json;
    const char* message;
  } cases[] = {
      {Json::array(), "test.json: a controller must be a JSON object"},
      {Json{{"states", Json::array()}}, "test.json: states: the controller has no states"},
      {Json{{"states", {{{"name", "A"}}, {{"name", "A"}}}}}, "test.json: states[1]: state \"A\" is declared twice"},
      {Json{{"states", states}, {"entry", "C"}}, "test.json: entry: no state \"C\""},
      {Json{{"parameters", {{{"name", "X"}, {"type", "double"}}}}, {"states", states}},
       "test.json: parameters[0]/type: expected int, bool, float or trigger, not \"double\""},
      {Json{{"parameters", {{{"name", "X"}, {"type", "int"}, {"default", 0.5}}}}, {"states", states}},
       "test.json: parameters[0]/default: expected an integer"},
      {Json{{"states", {{{"name", "A"}, {"clip", "Walk"}}}}}, "test.json: states[0]/clip: no clip \"Walk\""},
      {with({{"from", "A"}, {"to", "C"}, {"exit_time", 1}}), "test.json: transitions[0]/to: no state \"C\""},
      {with({{"from", "A"}, {"to", "B"}}), "test.json: transitions[0]: a transition needs conditions or an exit time"},
      {with({{"from", "A"}, {"to", "B"}, {"conditions", {{{"param", "Speed"}, {"op", "greater"}, {"value", 1}}}}}),
       "test.json: transitions[0]/conditions[0]/param: no parameter \"Speed\""},
      {with({{"from", "A"}, {"to", "B"}, {"conditions", {{{"param", "On"}, {"op", "equals"}, {"value", 1}}}}}),
       "test.json: transitions[0]/conditions[0]/op: \"equals\" does not apply to parameter \"On\""},
      {with({{"from", "A"}, {"to", "B"}, {"conditions", {{{"param", "State"}, {"op", "less"}}}}}),
       "test.json: transitions[0]/conditions[0]/value: missing"},
      {with({{"from", "A"}, {"to", "B"}, {"exit_time", 1}, {"duration", -1}}), "test.json: transitions[0]/duration: must not be negative"},
  };
  for (const auto& c : cases) EXPECT_EQ(anim_test::controller_error(c.json), c.message) << c.json.dump();
}

TEST(ControllerAsset, FileWithAMissingModelClipReportsTheModel) {
  const auto dir = std::filesystem::temp_directory_path() / ("dinoar_ctrl_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // The clip name "Walk" has no file part, so it is looked up in the controller's "model", which
  // does not exist in this folder.
  std::ofstream(dir / "c.json") << R"({"model": "models/none.glb", "states": [{"name": "A", "clip": "Walk"}]})";
  AssetStore assets;
  assets.add_root(dir);
  register_animation_loaders(assets);
  auto loaded = assets.load<AnimatorController>("c.json");
  EXPECT_FALSE(loaded);
  const std::string& error = loaded.error();
  // The message chains the places: the controller file first, then the state's clip entry, then
  // the model that could not be found.
  EXPECT_NE(error.find("states[0]/clip: models/none.glb: no such asset"), std::string::npos) << error;
  EXPECT_EQ(error.rfind("c.json: ", 0), 0u) << error;
}

TEST(ControllerAsset, ClipsComeFromClipFilesAndNamedModelFiles) {
  const auto dir = std::filesystem::temp_directory_path() / ("dinoar_ctrl_clips_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "clips");
  std::filesystem::create_directories(dir / "models");
  std::ofstream(dir / "clips" / "fade.json")
      << R"({"curves": [{"component": "Image", "field": "alpha", "keys": [[0, 0], [0.75, 1]]}],
             "events": [{"time": 0.75, "function": "OnFadeComplete"}]})";
  ModelData m;
  m.nodes = {{"bone", -1, {}, Quat::identity(), Vec3::one(), -1, -1}};
  // The channel targets node 0, which is why the loaded curve's path is "bone". Its last key at 2
  // s gives the Walk state its length.
  m.animations = {{"Walk", {{0, CurveProperty::Translation, Interpolation::Linear, {0, 2}, {{0, 0, 0, 0}, {1, 0, 0, 0}}}}}};
  auto written = write_gltf(m, dir / "models" / "a.glb");
  ASSERT_TRUE(written) << written.error();
  // Two ways to name a clip: a clip file by its path, or an animation inside a model file as
  // path#name.
  std::ofstream(dir / "c.json") << R"({"states": [{"name": "Fade", "clip": "clips/fade.json", "loop": false},
                                                  {"name": "Walk", "clip": "models/a.glb#Walk"}]})";
  AssetStore assets;
  assets.add_root(dir);
  register_animation_loaders(assets);
  auto loaded = assets.load<AnimatorController>("c.json");
  ASSERT_TRUE(loaded) << loaded.error();
  const auto c = *loaded;
  EXPECT_FLOAT_EQ(c->states[0].length, 0.75f);
  // ASSERT rather than EXPECT, because the next line indexes the first event.
  ASSERT_EQ(c->states[0].events.size(), 1u) << "the clip's events belong to the state";
  EXPECT_EQ(c->states[0].events[0].function, "OnFadeComplete");
  EXPECT_FLOAT_EQ(c->states[1].length, 2);
  EXPECT_EQ(c->states[1].clip->bones[0].path, "bone");
}
