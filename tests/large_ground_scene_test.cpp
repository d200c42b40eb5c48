// End to end: a Styracosaurus standing still on box grounds of every size stays where it stands.
// Its posing pass lays the body onto the ground found by a ray cast that reaches across the whole
// ground layer; on a 4000-unit box an inexact ray-box hit made it bounce by up to 0.25 units.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "sim.h"

namespace {

TEST(LargeGround, AStandingCreatureStaysStillOnBoxesLargeAndSmall) {
  const auto file = std::filesystem::temp_directory_path() / ("dinoar_ground_" + std::to_string(::getpid()) + ".json");
  struct Case {
    float width;
    float x, z;  // where the creature stands
  } cases[] = {{4000, 1234, -77}, {4000, 0, 0}, {4000, -1800, -900}, {40, 3, -7}, {100000, 31000, 4500}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " at " + std::to_string(c.x) + ", " + std::to_string(c.z));
    nlohmann::json scene = {
        {"name", "Ground"},
        {"objects",
         {{{"name", "Ground"}, {"layer", 8}, {"position", {c.x, -0.5, c.z}},
           {"components", {{{"type", "BoxCollider"}, {"size", {c.width, 1, c.width}}}}}},
          {{"name", "Styra"}, {"prefab", "prefabs/styra_cs.json"}, {"position", {c.x + c.width * 0.3f, 0, c.z - c.width * 0.2f}}}}}};
    std::ofstream(file) << scene.dump();
    app::SimOptions o;
    o.scene = file.string();
    o.frames = 160;
    o.traces = {"Styra:position"};
    std::ostringstream out, err;
    ASSERT_EQ(app::run_sim(o, out, err), 0) << err.str();
    std::istringstream lines(out.str());
    std::vector<float> y;
    for (std::string line; std::getline(lines, line);) y.push_back(nlohmann::json::parse(line)["Styra:position"][1].get<float>());
    ASSERT_EQ(y.size(), 160u);
    float worst = 0;
    for (size_t f = 40; f < y.size(); ++f) worst = std::max(worst, std::fabs(y[f]));
    EXPECT_LE(worst, 1e-4f) << "the body's largest height above the ground once settled";
  }
  std::filesystem::remove(file);
}

}  // namespace
