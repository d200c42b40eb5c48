// End to end: the generated prefabs in the "Bipeds" scene, run by `dinoar sim` under the
// creatures' own behaviour and physics. Standing, the jumpers stay on the ground; a short
// press of Space, standing or running, lifts each about half to one body height and lands it
// from "JumpLoop" without sinking into the ground.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "sim.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct Biped {
  const char* object;
  const char* prefab;
};
constexpr Biped kBipeds[] = {{"Raptor", "rap_cs"},   {"Troodon", "troo_cs"},   {"Dilophosaurus", "dilo_cs"},
                             {"Oviraptor", "ovi_cs"}, {"Gallimimus", "galli_cs"}, {"Compsognathus", "comp_cs"}};
constexpr float kScale = 0.25f;  // the creatures' default scale; the scene sets none

// Soles to the top of the back in scene units: the height of the prefab's body capsule.
float body_height(const char* prefab) {
  const char* root = std::getenv("DINOAR_ASSETS");
  std::ifstream in(fs::path(root ? root : "assets") / "prefabs" / (std::string(prefab) + ".json"));
  const json p = json::parse(in, nullptr, false);
  for (const json& c : p["components"])
    if (c["type"] == "CapsuleCollider") return 2 * c["radius"].get<float>() * kScale;
  ADD_FAILURE() << prefab << ": no capsule";
  return 0;
}

struct Sample {
  float y;
  std::string state;
};
using Track = std::vector<Sample>;

// Runs the scene with every biped under the player's keys and `steps` of input after that.
std::map<std::string, Track> run(long frames, const json& steps) {
  json script = json::array();
  json all_manual = json::object();
  for (const Biped& b : kBipeds) all_manual[std::string(b.object) + ":" + b.prefab + ".AI"] = false;
  script.push_back({{"frame", 0}, {"set", all_manual}});
  for (const json& s : steps) script.push_back(s);
  const fs::path file = fs::temp_directory_path() / ("assetgen_jump_input_" + std::to_string(getpid()) + ".json");
  std::ofstream(file) << script.dump();

  app::SimOptions o;
  o.scene = "scenes/bipeds.json";
  o.frames = frames;
  o.input_file = file.string();
  for (const Biped& b : kBipeds)
    for (const char* f : {":position", ":animator.state"}) o.traces.push_back(std::string(b.object) + f);
  std::ostringstream out, err;
  EXPECT_EQ(app::run_sim(o, out, err), 0) << err.str();
  fs::remove(file);
  std::map<std::string, Track> tracks;
  std::istringstream lines(out.str());
  for (std::string line; std::getline(lines, line);) {
    const json j = json::parse(line);
    for (const Biped& b : kBipeds) {
      const std::string n = b.object;
      tracks[n].push_back({j[n + ":position"][1].get<float>(), j[n + ":animator.state"].get<std::string>()});
    }
  }
  return tracks;
}

bool in(const Sample& s, const char* suffix) { return s.state.ends_with(std::string("|") + suffix); }

TEST(JumpScene, StandingJumpersStayOnTheGround) {
  const auto tracks = run(150, json::array());
  for (const Biped& b : kBipeds) {
    SCOPED_TRACE(b.object);
    const Track& t = tracks.at(b.object);
    ASSERT_EQ(t.size(), 150u);
    for (const Sample& s : t) ASSERT_NEAR(s.y, 0.0f, 0.003f) << "standing on the ground at y = 0";
  }
}

// From standing, and from a run (W, then Shift, then Space).
TEST(JumpScene, AShortSpaceLiftsEveryJumperHalfToOneBodyHeightAndLandsFromTheLoop) {
  struct Case {
    const char* name;
    json steps;
    long press;  // the frame Space goes down
    const char* up;
    const char* down;
  };
  const Case cases[] = {
      {"standing", json::array({json{{"frame", 20}, {"hold", {"Space"}}}, json{{"frame", 25}, {"release", {"Space"}}}}), 20,
       "StandJumpUp", "StandJumpDown"},
      {"running",
       json::array({json{{"frame", 10}, {"hold", {"W"}}}, json{{"frame", 30}, {"hold", {"LeftShift"}}},
                    json{{"frame", 60}, {"hold", {"Space"}}}, json{{"frame", 65}, {"release", {"Space"}}}}),
       60, "RunJumpUp", "RunJumpDown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto tracks = run(c.press + 150, c.steps);
    for (const Biped& b : kBipeds) {
      SCOPED_TRACE(b.object);
      const Track& t = tracks.at(b.object);
      const float height = body_height(b.prefab);
      float peak = 0, lowest = 0;
      long up = -1, loop = -1, down = -1;
      for (size_t f = static_cast<size_t>(c.press); f < t.size(); ++f) {
        peak = std::max(peak, t[f].y);
        if (up < 0 && in(t[f], c.up)) up = static_cast<long>(f);
        if (loop < 0 && in(t[f], "JumpLoop")) loop = static_cast<long>(f);
        if (loop >= 0 && down < 0 && in(t[f], c.down)) down = static_cast<long>(f);
        if (up >= 0) lowest = std::min(lowest, t[f].y);
      }
      ASSERT_GE(up, 0) << "Space starts " << c.up;
      ASSERT_GT(loop, up);
      ASSERT_GT(down, loop) << "the loop lands in " << c.down;
      EXPECT_TRUE(in(t[static_cast<size_t>(down) - 1], "JumpLoop")) << "the landing follows the loop";
      EXPECT_GE(peak, 0.5f * height) << "body height " << height;
      EXPECT_LE(peak, 1.0f * height) << "body height " << height;
      EXPECT_GT(lowest, -0.15f * height) << "the landing barely dips below the ground";
      EXPECT_NEAR(t.back().y, 0.0f, 0.01f) << "back on the ground";
    }
  }
}

}  // namespace
