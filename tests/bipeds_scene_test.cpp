// End to end: the "Bipeds" scene with the generated prefabs, run by `dinoar sim` with its
// input script. The raptor walks: velZ eases toward 0.2 by 10 % of the gap per physics
// step, the body travels velZ x scale per step, and "Step" sounds at frames 6 and 14.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include <nlohmann/json.hpp>

#include "sim.h"

namespace {

struct Frame {
  float velZ = 0, currframe = 0, z = 0;
  std::string state;
  std::vector<std::string> sounds;  // clips of the raptor this frame
};

std::vector<Frame> run_bipeds(long frames) {
  app::SimOptions o;
  o.scene = "scenes/bipeds.json";
  o.frames = frames;
  o.input_file = "scenes/bipeds_input.json";
  o.traces = {"Raptor:rap_cs.velZ", "Raptor:rap_cs.currframe", "Raptor:position", "Raptor:animator.state"};
  o.events = true;
  std::ostringstream out, err;
  EXPECT_EQ(app::run_sim(o, out, err), 0) << err.str();
  std::vector<Frame> result;
  std::vector<std::string> pending;
  std::istringstream lines(out.str());
  for (std::string line; std::getline(lines, line);) {
    auto j = nlohmann::json::parse(line);
    if (j.value("event", "") == "sound") {
      if (j.value("object", "") == "Raptor") pending.push_back(j["clip"].get<std::string>());
      continue;
    }
    if (!j.contains("Raptor:rap_cs.velZ")) continue;
    Frame f;
    f.velZ = j["Raptor:rap_cs.velZ"].get<float>();
    f.currframe = j["Raptor:rap_cs.currframe"].get<float>();
    f.z = j["Raptor:position"][2].get<float>();
    f.state = j["Raptor:animator.state"].get<std::string>();
    f.sounds = std::move(pending);
    pending.clear();
    result.push_back(std::move(f));
  }
  return result;
}

TEST(BipedsScene, TheRaptorWalksAtTenPercentEasingAndStepsAtSixAndFourteen) {
  const auto frames = run_bipeds(110);  // W is held from frame 10
  ASSERT_EQ(frames.size(), 110u);
  for (int f = 0; f < 10; ++f) EXPECT_EQ(frames[static_cast<size_t>(f)].velZ, 0) << f;

  int eased = 0;
  for (size_t f = 12; f < frames.size(); ++f) {
    const float expected = frames[f - 1].velZ + (0.2f - frames[f - 1].velZ) * 0.1f;
    EXPECT_NEAR(frames[f].velZ, expected, 1e-5f) << f;
    EXPECT_NEAR(frames[f].z - frames[f - 1].z, frames[f].velZ * 0.25f, 1e-4f) << f;
    ++eased;
  }
  EXPECT_GT(eased, 90);
  EXPECT_NEAR(frames.back().velZ, 0.2f, 1e-3f);

  int steps = 0;
  for (size_t f = 1; f < frames.size(); ++f)
    for (const std::string& clip : frames[f].sounds) {
      // A sound of this frame's physics step sees the index tracked in the frame before.
      EXPECT_EQ(frames[f - 1].state, "Rap|Walk") << f;
      EXPECT_TRUE(frames[f - 1].currframe == 6 || frames[f - 1].currframe == 14) << f << " " << frames[f - 1].currframe;
      EXPECT_EQ(clip, "sounds/rap/Smallstep.wav");
      ++steps;
    }
  EXPECT_GE(steps, 3);
}

}  // namespace
