// End to end: the "Walkers" scene with the generated prefabs, run by `dinoar sim` with its
// input script. Its first turn drives dimo_cs: Space takes off into a hover, W flies on,
// Space+W climbs (the body pitches up and rises), Shift dives (pitches down and sinks).
#include <gtest/gtest.h>

#include <sstream>

#include <nlohmann/json.hpp>

#include "sim.h"

namespace {

struct Frame {
  float y = 0, flyPitch = 0;
  std::string state;
};

std::vector<Frame> run_dimo(long frames) {
  app::SimOptions o;
  o.scene = "scenes/walkers.json";
  o.frames = frames;
  o.input_file = "scenes/walkers_input.json";
  o.traces = {"Dimorphodon:position", "Dimorphodon:dimo_cs.flyPitch", "Dimorphodon:animator.state"};
  std::ostringstream out, err;
  EXPECT_EQ(app::run_sim(o, out, err), 0) << err.str();
  std::vector<Frame> result;
  std::istringstream lines(out.str());
  for (std::string line; std::getline(lines, line);) {
    auto j = nlohmann::json::parse(line);
    if (!j.contains("Dimorphodon:position")) continue;
    result.push_back({j["Dimorphodon:position"][1].get<float>(), j["Dimorphodon:dimo_cs.flyPitch"].get<float>(),
                      j["Dimorphodon:animator.state"].get<std::string>()});
  }
  return result;
}

// Script frames (walkers_input.json): Space 120-200, W from 200, Space+W 260-340, Shift 340-400.
TEST(WalkersScene, DimoClimbsWithSpaceAndDivesWithShift) {
  const auto f = run_dimo(400);
  ASSERT_EQ(f.size(), 400u);
  EXPECT_EQ(f[100].state, "Dimo|Run");
  EXPECT_GT(f[199].y, 0.5f);  // off the ground after the take-off

  EXPECT_EQ(f[339].state, "Dimo|Flight");
  EXPECT_LT(f[339].flyPitch, -30);  // pitched up while climbing
  EXPECT_GT(f[339].y, f[270].y + 3);

  EXPECT_EQ(f[399].state, "Dimo|Dive");
  EXPECT_GT(f[399].flyPitch, 30);  // pitched down in the dive
  EXPECT_LT(f[399].y, f[360].y - 2);
}

}  // namespace
