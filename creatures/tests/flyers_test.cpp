// Motion chains of the flyers: one behaviour step per (species, state, "State") from a
// known start (velZ 0.2, velY 0, ang 1, bank and climb 0, scale 0.25, speed 1), and the
// speeds level flight, climbing and diving settle at.
#include <gtest/gtest.h>

#include "creatures/tests/chain_fixture.h"

namespace creatures {
namespace {

using engine::Key;
using testing::Outcome;
using testing::Start;

// The table is rounded to about six decimals, and 1e-5 absorbs that: 0.19799 x 0.25 is 0.0494975,
// written as 0.049497.
constexpr float kEps = 1e-5f;
constexpr uint32_t kState = engine::name_hash("State");

struct FlyCase {
  const char* species;
  const char* current;
  const char* next;  // nullptr: no cross-fade
  int state;         // animator parameter "State"
  float velZ, velY, flyRoll, flyPitch;
  float turn;
  engine::Vec3 move;
  std::vector<SoundRequest> sounds;
};

std::string label(const FlyCase& c) {
  std::string s = std::string(c.species) + " in " + c.current + " with State " + std::to_string(c.state);
  if (c.next) s += std::string(", next ") + c.next;
  return s;
}

TEST(FlyerChains, OneStepMovesTurnsAndRequestsAsTheFamilyTables) {
  // The move is the new velocity times the scale of 0.25: Walk ends at velZ 0.185 and moves 0.185
  // x 0.25 = 0.04625. The strafe rows are different, since they move sideways by 0.00025 while
  // velZ is only 0.001 or -0.001. A next state can decide before the fade ends: Flight fading into
  // Landing stops dead without a sound. During a fade into Fall, ptera_cs and quet_cs already drop
  // at -0.1, whereas dimo_cs stands still and drops only in Fall itself.
  const FlyCase cases[] = {
      {"dimo_cs", "Walk", nullptr, 0, 0.185f, 0, 0, 0, 1, {0, 0, 0.04625f}, {{"Step", 5}, {"Step", 12}}},
      {"dimo_cs", "Walk-", nullptr, 0, 0.1775f, 0, 0, 0, -1, {0, 0, 0.044375f}, {{"Step", 5}, {"Step", 12}}},
      {"ptera_cs", "Walk-", nullptr, 0, 0.176f, 0, 0, 0, -1, {0, 0, 0.044f}, {{"Step", 5}, {"Step", 12}}},
      {"quet_cs", "Walk", nullptr, 0, 0.188f, 0, 0, 0, 1, {0, 0, 0.047f}, {{"Step", 5}, {"Step", 12}}},
      {"dimo_cs", "Strafe+", nullptr, 0, 0.001f, 0, 0, 0, 1, {-0.00025f, 0, 0}, {{"Step", 5}, {"Step", 12}}},
      {"dimo_cs", "Strafe-", nullptr, 0, -0.001f, 0, 0, 0, 1, {-0.00025f, 0, 0}, {{"Step", 5}, {"Step", 12}}},
      {"dimo_cs", "Run", nullptr, 0, 0.2025f, 0, 0, 0, 1, {0, 0, 0.050625f}, {{"Step", 5}, {"Step", 6}, {"Sniff", 7}, {"Sniff", 8}}},
      {"quet_cs", "Run", nullptr, 0, 0.22f, 0, 0, 0, 1, {0, 0, 0.055f}, {{"Step", 5}, {"Step", 6}, {"Sniff", 7}, {"Sniff", 8}}},
      {"dimo_cs", "StandC", nullptr, -1, 0.18f, 0, 0, 0, 1, {0, 0, 0.045f}, {{"Growl", 2}, {"Step", 10}}},
      {"ptera_cs", "StandC", nullptr, 0, 0.19799f, 0, 0, 0, 1, {0, 0, 0.049497f}, {{"Atk", 2}, {"Step", 10}}},
      {"quet_cs", "Atk", nullptr, -1, 0.18f, 0, 0, 0, 1, {0, 0, 0.045f}, {{"Atk", 3}, {"Bite", 7}}},
      {"dimo_cs", "AtkTakeoff", nullptr, 0, 0.19799f, 0, 0, 0, 1, {0, 0, 0.049497f}, {{"Sniff", 2}, {"Sniff", 3}}},
      {"dimo_cs", "RunToFlight", nullptr, 0, 0.23f, 0.005f, 0, 0, 0, {0, 0.00125f, 0.0575f}, {{"Step", 5}, {"Step", 6}, {"Sniff", 7}, {"Sniff", 8}}},
      {"ptera_cs", "RunToFlight", nullptr, 0, 0.265f, 0.005f, 0, 0, 0, {0, 0.00125f, 0.06625f}, {{"Step", 5}, {"Step", 6}, {"Sniff", 7}, {"Sniff", 8}}},
      {"dimo_cs", "FlightToRun", nullptr, 0, 0.2025f, 0, 0, 0, 0, {0, 0, 0.050625f}, {{"Step", 5}, {"Step", 6}, {"Sniff", 7}, {"Sniff", 8}}},
      {"quet_cs", "FlightToRun", nullptr, 0, 0.205f, 0, 0, 0, 0, {0, 0, 0.05125f}, {{"Step", 5}, {"Step", 6}, {"Sniff", 7}, {"Sniff", 8}}},
      {"dimo_cs", "Takeoff", nullptr, 0, -0.001f, 0.005f, 0, 0, 0, {0, 0.00125f, -0.00025f}, {{"Sniff", 5}, {"Sniff", 6}}},
      {"ptera_cs", "Takeoff", nullptr, 0, -0.001f, 0.005f, 0, 0, 0, {0, 0.00125f, -0.00025f}, {{"Sniff", 7}, {"Sniff", 8}}},
      {"quet_cs", "Stationary", nullptr, 2, 0.198f, 0.015f, 1.6f, 0, 1, {0, 0.00375f, 0.0495f}, {{"Sniff", 5}, {"Sniff", 6}}},
      {"dimo_cs", "StationaryUp", nullptr, -3, 0.198f, -0.02f, 1.6f, 0, 2, {0, -0.005f, 0.0495f}, {{"Sniff", 5}, {"Sniff", 6}}},
      {"dimo_cs", "StationaryGrowl", nullptr, -1, 0.1782f, 0, 1.6f, 0, 2, {0, 0, 0.04455f}, {{"Growl", 5}}},
      {"ptera_cs", "StationaryGrowl", nullptr, 0, 0.198f, 0, 1.6f, 0, 2, {0, 0, 0.0495f}, {{"Atk", 2}}},
      {"dimo_cs", "AttackFly", nullptr, 0, 0.198f, 0, 1.6f, 0, 2, {0, 0, 0.0495f}, {{"Atk", 2}, {"Bite", 8}}},
      {"dimo_cs", "Flight", nullptr, 0, 0.23f, 0, 8, 0, 1, {0, 0, 0.0575f}, {{"Sniff", 5}, {"Sniff", 6}, {"Wind", 1}}},
      {"dimo_cs", "Dive", nullptr, -3, 0.22985f, -0.003f, 8, 2.25f, 1, {0, -0.00075f, 0.057462f}, {{"Wind", 1}}},
      {"ptera_cs", "FlightGrowl", nullptr, 2, 0.264861f, 0.002778f, 8, -1.25f, 1, {0, 0.000694f, 0.066215f}, {{"Sniff", 5}, {"Growl", 6}, {"Wind", 1}}},
      {"quet_cs", "Glide", nullptr, 0, 0.265f, 0, 1.6f, 0, 0.5f, {0, 0, 0.06625f}, {{"Wind", 1}}},
      {"quet_cs", "GlideGrowl", nullptr, 2, 0.264861f, 0.002778f, 1.6f, -1.25f, 0.5f, {0, 0.000694f, 0.066215f}, {{"Growl", 6}, {"Wind", 1}}},
      {"dimo_cs", "Flight", "Landing", 0, 0, 0, 0, 0, 0, {0, 0, 0}, {}},
      {"dimo_cs", "Walk", "StandA", 0, 0, 0, 0, 0, 0, {0, 0, 0}, {}},
      {"dimo_cs", "StandB", "Fall", 0, 0, 0, 0, 0, 0, {0, 0, 0}, {}},
      {"ptera_cs", "StandB", "Fall", 0, 0.198f, -0.1f, 0, 0, 0, {0, -0.025f, 0.0495f}, {{"Growl", 1}}},
      {"quet_cs", "StandB", "Fall", 0, 0.198f, -0.1f, 0, 0, 0, {0, -0.025f, 0.0495f}, {{"Growl", 1}}},
      {"dimo_cs", "Fall", nullptr, 0, 0.198f, -0.1f, 0, 0, 0, {0, -0.025f, 0.0495f}, {{"Growl", 1}}},
      {"dimo_cs", "Landing", nullptr, 0, 0, 0, 0, 0, 0, {0, 0, 0}, {{"Step", 2}, {"Step", 3}}},
      {"dimo_cs", "StandGrowl", nullptr, 0, 0, 0, 0, 0, 0, {0, 0, 0}, {{"Growl", 2}}},
      {"quet_cs", "StandGrowl", nullptr, 0, 0, 0, 0, 0, 0, {0, 0, 0}, {{"Atk", 2}, {"Bite", 5}, {"Bite", 7}, {"Bite", 9}}},
      {"dimo_cs", "EatA", nullptr, 0, 0, 0, 0, 0, 0, {0, 0, 0}, {{"Bite", 3}}},
      {"ptera_cs", "EatA", nullptr, 0, 0, 0, 0, 0, 0, {0, 0, 0}, {{"Bite", 0}}},
      {"quet_cs", "EatA", nullptr, 0, 0, 0, 0, 0, 0, {0, 0, 0}, {}},
      {"ptera_cs", "EatB", nullptr, 0, 0, 0, 0, 0, 0, {0, 0, 0}, {{"Eat", 1}}},
      {"quet_cs", "SleepLoop", nullptr, 0, 0, 0, 0, 0, 0, {0, 0, 0}, {{"Sleep", 1}}},
  };
  for (const FlyCase& c : cases) {
    SCOPED_TRACE(label(c));
    auto rig = testing::rig_in(c.species, c.current, 0.3f, c.next);
    ASSERT_TRUE(rig);
    Start start;
    start.state = c.state;
    const Outcome o = testing::step(*rig, start);
    EXPECT_NEAR(o.velZ, c.velZ, kEps);
    EXPECT_NEAR(o.velY, c.velY, kEps);
    EXPECT_NEAR(o.flyRoll, c.flyRoll, kEps);
    EXPECT_NEAR(o.flyPitch, c.flyPitch, kEps);
    EXPECT_NEAR(o.turn, c.turn, kEps);
    EXPECT_NEAR(o.move.x, c.move.x, kEps);
    EXPECT_NEAR(o.move.y, c.move.y, kEps);
    EXPECT_NEAR(o.move.z, c.move.z, kEps);
    // Comparing text makes a failure show missing, extra and misnamed sounds with their frames at
    // once. An empty list expects an empty string, so rows with {} also check for silence.
    EXPECT_EQ(testing::requested(*rig, start, c.sounds), testing::describe(c.sounds));
  }
}

// Hovering with W: velZ eases toward 0.2 at 0.1 and then, in the same step, toward 0 at
// 0.01 (0.02 -> 0.0198 from standing); the body turns by twice ang.
TEST(FlyerChains, DimoHoverEasesForwardThenBackInOneStep) {
  auto rig = testing::rig_in("dimo_cs", "Stationary", 0.3f);
  Start start;
  // From the default velZ of 0.2 the first easing would have nothing to do and only the second
  // would show (0.2 -> 0.198), so the test starts from rest.
  start.velZ = 0;
  start.state = 1;
  const Outcome o = testing::step(*rig, start);
  EXPECT_NEAR(o.velZ, 0.0198f, 1e-6f);
  EXPECT_NEAR(o.turn, 2, kEps);
  EXPECT_NEAR(o.move.z, 0.0198f * 0.25f, 1e-6f);
}

struct Settled {
  float velZ, velY, flyPitch;
  engine::Vec3 move;  // per step, own frame
};

// Many steps of one flight state with "State" held; returns where the speeds settle.
Settled settle(const char* species, const char* state, int state_param, float speed = 1) {
  auto rig = testing::rig_in(species, state, 0.3f);
  Start start;
  start.velZ = 0;
  start.ang = 0;
  start.state = state_param;
  start.speed = speed;
  // reset runs once, not per step, because the speeds must carry over from step to step to settle.
  testing::reset(*rig, start);
  // An easing that closes 1% of the gap per step leaves 0.99^2000, about 2e-9, of it after 2000
  // steps, far inside the tolerances used below.
  for (int i = 0; i < 2000; ++i) rig->step_at(-1);
  const Creature& c = *rig->creature;
  // The body has travelled a long way by now, so the last step is measured as a difference of
  // positions and then turned into the body's frame.
  const engine::Vec3 before = rig->body->local_position;
  rig->step_at(-1);
  const engine::Vec3 move = rig->body->local_rotation.inverse() * (rig->body->local_position - before);
  return {c.velZ, c.velY, c.flyPitch, move};
}

// Level flight reaches 0.8 forward (0.2 units a step at scale 0.25); Space trades forward
// speed for height; Shift dives so steeply that the body ends up moving backward.
TEST(FlyerChains, DimoSettlesAtItsWorkedFlightValues) {
  const Settled level = settle("dimo_cs", "Flight", 0);
  EXPECT_NEAR(level.flyPitch, 0, 1e-3f);
  EXPECT_NEAR(level.velY, 0, 1e-3f);
  EXPECT_NEAR(level.velZ, 0.8f, 1e-3f);
  EXPECT_NEAR(level.move.z, 0.2f, 1e-3f);

  // Climbing turns pitch into height at 1/75 per degree and takes the same amount from the forward
  // speed: velY = 50 / 75 = 0.667, velZ = 0.8 - 0.667 = 0.133, and the step rises 0.667 x 0.25 =
  // 0.167.
  const Settled climb = settle("dimo_cs", "Flight", 2);
  EXPECT_NEAR(climb.flyPitch, -50, 1e-2f);
  EXPECT_NEAR(climb.velY, 50.0f / 75, 1e-3f);
  EXPECT_NEAR(climb.velZ, 0.8f - 50.0f / 75, 1e-3f);
  EXPECT_NEAR(climb.move.y, 50.0f / 75 * 0.25f, 1e-3f);

  // The same division gives 90 / 75 = 1.2 downward. That is more than the level speed of 0.8, so
  // velZ settles at 0.8 - 1.2 = -0.4 and each step goes 0.1 backward.
  const Settled dive = settle("dimo_cs", "Dive", -3);
  EXPECT_NEAR(dive.flyPitch, 90, 1e-2f);
  EXPECT_NEAR(dive.velY, -1.2f, 1e-3f);
  EXPECT_NEAR(dive.velZ, -0.4f, 1e-3f);
  EXPECT_LT(dive.move.z, 0);
}

// In water the vertical travel slows with the animation, like the forward travel.
TEST(FlyerChains, PlaybackSpeedScalesVerticalTravel) {
  const Settled dry = settle("ptera_cs", "Flight", 2);
  // 0.75 is the playback speed. velY itself must stay the same as in the dry run, because the
  // factor applies to the distance covered, not to the velocity; if it were applied to both, the
  // first check would fail.
  const Settled wet = settle("ptera_cs", "Flight", 2, 0.75f);
  EXPECT_NEAR(wet.velY, dry.velY, 1e-4f);
  EXPECT_NEAR(wet.move.y, dry.move.y * 0.75f, 1e-4f);
  EXPECT_NEAR(wet.move.z, dry.move.z * 0.75f, 1e-4f);
}

// The flyers read "State" themselves: held keys steer the climb while the player drives,
// and with AI true the last value stays in charge whatever keys are held.
TEST(FlyerChains, FlightFollowsStateFromKeysOrFromTheLastValue) {
  auto rig = testing::rig_in("dimo_cs", "Flight", 0.3f);
  // rig_in leaves AI true, which blocks the keys, so the player has to be switched on first.
  rig->creature->AI = false;
  rig->hold({Key::Space});
  for (int i = 0; i < 20; ++i) rig->creature->behaviour_step();
  EXPECT_EQ(rig->anim->get_int(kState), 2);
  EXPECT_LT(rig->creature->flyPitch, 0);
  EXPECT_GT(rig->creature->velY, 0);

  rig->release_all();
  rig->hold({Key::LeftShift});
  // The pitch starts negative from the climb, and the longer run gives it time to cross zero and
  // velY time to turn downward.
  for (int i = 0; i < 200; ++i) rig->creature->behaviour_step();
  EXPECT_EQ(rig->anim->get_int(kState), -3);
  EXPECT_GT(rig->creature->flyPitch, 0);
  EXPECT_LT(rig->creature->velY, 0);

  rig->creature->AI = true;
  rig->release_all();
  rig->hold({Key::Space});
  const float pitch = rig->creature->flyPitch;
  // No key rule runs now, so "State" keeps -3 and the dive goes on despite Space. The strict check
  // needs a pitch that is still rising; if it had already settled, it would be equal and the test
  // would fail.
  rig->creature->behaviour_step();
  EXPECT_EQ(rig->anim->get_int(kState), -3);
  EXPECT_GT(rig->creature->flyPitch, pitch);
}

TEST(FlyerChains, DeathAndRevival) {
  // fall_frame is the frame whose step marks the creature dead, and in each case it is the frame
  // of the Die sound; rise is the one sound of getting up.
  struct LifeCase {
    const char* species;
    const char* death;
    std::vector<SoundRequest> death_sounds;
    int fall_frame;
    SoundRequest rise;
  };
  const LifeCase cases[] = {
      {"dimo_cs", "Die1", {{"Growl", 1}, {"Die", 11}}, 11, {"Growl", 1}},
      {"dimo_cs", "Die2", {{"Die", 0}}, 0, {"Growl", 1}},
      {"ptera_cs", "Die2", {{"Die", 0}}, 0, {"Atk", 2}},
      {"quet_cs", "Die1", {{"Growl", 1}, {"Die", 11}}, 11, {"Atk", 2}},
  };
  for (const LifeCase& c : cases) {
    SCOPED_TRACE(std::string(c.species) + " " + c.death);
    auto rig = testing::rig_in(c.species, c.death, 0.3f);
    ASSERT_TRUE(rig);
    EXPECT_EQ(testing::requested(*rig, Start{}, c.death_sounds), testing::describe(c.death_sounds));
    testing::reset(*rig, Start{});
    rig->step_at(c.fall_frame);
    EXPECT_TRUE(rig->creature->isdead);
    EXPECT_EQ(rig->creature->velZ, 0);  // the death states stand still

    // An already dead creature in the same death state requests nothing at any of the 16 frames
    // tried, so the fall isn't heard again.
    Start fallen;
    fallen.isdead = true;
    EXPECT_EQ(testing::requested(*rig, fallen, {}), "");
    rig->play("Rise", 0.3f);
    // reset sets isdead to true, so the cleared flag must come from the step that follows. Frame
    // -1 shows that Rise clears it without waiting for a frame index.
    testing::reset(*rig, fallen);
    rig->step_at(-1);
    EXPECT_FALSE(rig->creature->isdead);
    // Each try starts dead again, and the sound of rising is still requested, so the silence above
    // belongs to the death states and not to isdead alone.
    EXPECT_EQ(testing::requested(*rig, fallen, {c.rise}), testing::describe({c.rise}));
  }
}

}  // namespace
}  // namespace creatures
