// Motion chains of the walking species: one behaviour step in a given current (and next)
// state from a known start (velZ 0.2, ang 1, scale 0.25, speed 1), against speeds, turns,
// moves and sound events worked out by hand from the families' tables.
#include <gtest/gtest.h>

#include "creatures/tests/chain_fixture.h"

namespace creatures {
namespace {

using testing::Outcome;
using testing::Start;

// Tight enough to tell a strafe's 0.1801 from a plain decay to 0.18. At scale 0.25 the matching
// moves are 0.045025 and 0.045, only 2.5e-5 apart, so a tolerance of 1e-4 would no longer separate
// them.
constexpr float kEps = 1e-5f;

// One row of the table: the state the rig is put in, then what a single step from the default
// Start must produce. The members are filled by position, so a new field in the middle shifts the
// meaning of the values after it in each row.
struct WalkCase {
  const char* species;
  const char* current;
  // Position within the current state, as a fraction of its length. Rules switch on it: carn_cs in
  // "Step1+" ends at velZ 0.21 for 0.5, 0.18 for 0.6 and 0.1 for 0.7.
  float t;
  const char* next;  // nullptr: no cross-fade
  // Speed after the step. It starts at 0.2, so 0.21 is a gain and 0.18 a loss. Backward walks
  // still expect a positive value such as 0.175, because one step only eases part of the way down
  // from 0.2.
  float velZ;
  // Degrees turned in the step. With ang at 1, a full turn reads 1, a half turn 0.5 and a reversed
  // one -1. The -2.75 of the tail swing does not come from ang.
  float turn;
  // Displacement seen from the heading after the step, z ahead and x sideways. A single move is
  // velZ * scale * speed: 0.21 * 0.25 * 1 = 0.0525. Strafes put the same product on x, negative to
  // the left.
  engine::Vec3 move;
  // Sound names with the frame each one is due at; an empty list means the step must stay silent.
  std::vector<SoundRequest> sounds;
};

// Names the row in a failure message, for example "carn_cs in Step1+ at t 0.500000". The t is
// needed because several rows share species and state and differ only there.
std::string label(const WalkCase& c) {
  std::string s = std::string(c.species) + " in " + c.current + " at t " + std::to_string(c.t);
  // A null next must not reach the string concatenation, which would read through it.
  if (c.next) s += std::string(", next ") + c.next;
  return s;
}

// Each row gets a rig of its own, so no speed, heading or flag carries over from the row before.
// Motion is checked from one step, and the sounds are then asked for separately from the same
// start.
TEST(WalkerChains, OneStepMovesTurnsAndRequestsAsTheFamilyTables) {
  // Rows with a next state show that the target of a cross-fade can decide the outcome: bary_cs in
  // "Walk" fading to "Stand1A" slows to 0.1 without steps, while styra_cs in "Stand1B" fading to
  // "Run" already speeds up to 0.22 and steps. Rows with equal names but different t pin down the
  // limits of a rule, so keep both sides when changing one.
  const WalkCase cases[] = {
      // large theropods ("Step1+" at exactly 0.6 matches neither bound and rests)
      {"carn_cs", "Step1+", 0.5f, nullptr, 0.21f, 1, {0, 0, 0.0525f}, {{"Step", 8}, {"Step", 13}}},
      {"carn_cs", "Step1+", 0.6f, nullptr, 0.18f, 0, {0, 0, 0.045f}, {}},
      {"carn_cs", "Step1+", 0.7f, nullptr, 0.1f, 0, {0, 0, 0.025f}, {}},
      {"carn_cs", "Step1Attack", 0.7f, nullptr, 0.1f, 0, {0, 0, 0.025f}, {{"Step", 9}}},
      {"carn_cs", "Step1Attack", 0.3f, nullptr, 0.23f, 1, {0, 0, 0.0575f}, {{"Atk", 2}, {"Bite", 5}}},
      {"carn_cs", "WalkAttackA", 0.3f, nullptr, 0.23f, 1, {0, 0, 0.0575f}, {{"Atk", 2}, {"Step", 6}, {"Bite", 10}, {"Step", 13}}},
      {"carn_cs", "Run", 0.3f, nullptr, 0.23f, 1, {0, 0, 0.0575f}, {{"Step", 6}, {"Step", 13}}},
      {"rex_cs", "Walk", 0.3f, nullptr, 0.215f, 1, {0, 0, 0.05375f}, {{"Step", 6}, {"Step", 13}}},
      {"rex_cs", "Run", 0.3f, nullptr, 0.24f, 1, {0, 0, 0.06f}, {{"Step", 6}, {"Step", 13}}},
      {"spino_cs", "Stand2ToWalk", 0.3f, nullptr, 0.215f, 1, {0, 0, 0.05375f}, {{"Step", 13}}},
      {"bary_cs", "Walk", 0.3f, "Stand1A", 0.1f, 0, {0, 0, 0.025f}, {}},
      {"spino_cs", "Stand2A", 0.3f, nullptr, 0.1f, 0, {0, 0, 0.025f}, {}},
      {"carn_cs", "Strafe2+", 0.3f, nullptr, 0.181f, 1, {0.04525f, 0, 0}, {{"Step", 6}, {"Step", 13}}},
      {"carn_cs", "Strafe2-", 0.3f, nullptr, 0.181f, 1, {-0.04525f, 0, 0}, {{"Step", 6}, {"Step", 13}}},
      {"carn_cs", "Step1-", 0.5f, nullptr, 0.15f, -1, {0, 0, 0.0375f}, {{"Step", 12}}},
      {"carn_cs", "Step1-", 0.3f, nullptr, 0.18f, 0, {0, 0, 0.045f}, {}},
      {"carn_cs", "Stand1Attack", 0.3f, nullptr, 0.18f, 0, {0, 0, 0.045f}, {{"Step", 6}, {"Bite", 7}, {"Step", 13}}},
      {"bary_cs", "Stand1Attack", 0.3f, nullptr, 0.18f, 0, {0, 0, 0.045f}, {{"Step", 6}, {"Bite", 8}, {"Step", 13}}},
      // rearing ornithopods
      {"igua_cs", "Step1", 0.5f, nullptr, 0.185f, 1, {0, 0, 0.04625f}, {{"Step", 9}}},
      {"igua_cs", "Step1", 0.85f, nullptr, 0.18f, 0, {0, 0, 0.045f}, {}},
      {"igua_cs", "Step1", 0.8f, nullptr, 0.18f, 0, {0, 0, 0.045f}, {}},
      {"igua_cs", "Walk-", 0.3f, nullptr, 0.175f, -1, {0, 0, 0.04375f}, {{"Step", 5}, {"Step", 12}}},
      {"igua_cs", "WalkGrowl", 0.3f, nullptr, 0.185f, 1, {0, 0, 0.04625f}, {{"Growl", 1}, {"Step", 5}, {"Step", 12}}},
      {"para_cs", "WalkGrowl", 0.3f, nullptr, 0.185f, 1, {0, 0, 0.04625f}, {{"Call", 1}, {"Step", 5}, {"Step", 12}}},
      {"igua_cs", "Stand1C", 0.3f, nullptr, 0.18f, 0, {0, 0, 0.045f}, {{"Growl", 2}}},
      {"para_cs", "Rise1Growl", 0.3f, nullptr, 0.18f, 0, {0, 0, 0.045f}, {{"Call", 2}}},
      {"igua_cs", "Walk", 0.3f, "Rise1Stand", 0.18f, 0, {0, 0, 0.045f}, {}},
      {"oura_cs", "Strafe2-", 0.3f, nullptr, 0.1801f, 1, {-0.045025f, 0, 0}, {{"Step", 5}, {"Step", 12}}},
      {"igua_cs", "Run", 0.3f, nullptr, 0.22f, 1, {0, 0, 0.055f}, {{"Step", 5}, {"Step", 12}}},
      {"igua_cs", "Rise2-", 0.3f, nullptr, 0.18f, 0, {0, 0, 0.045f}, {{"Hit", 7}}},
      // tail-swinging: the backward walk turns with +ang
      {"kent_cs", "Walk-", 0.3f, nullptr, 0.175f, 1, {0, 0, 0.04375f}, {{"Step", 5}, {"Step", 12}}},
      {"steg_cs", "Walk-", 0.3f, nullptr, 0.175f, 1, {0, 0, 0.04375f}, {{"Step", 5}, {"Step", 12}}},
      {"anky_cs", "Walk-", 0.3f, nullptr, 0.1715f, 1, {0, 0, 0.042875f}, {{"Step", 5}, {"Step", 12}}},
      {"kent_cs", "Stand1ToAttackA", 0.5f, nullptr, 0.18f, -2.75f, {0, 0, 0.045f}, {{"Growl", 2}, {"Sniff", 4}}},
      {"kent_cs", "Stand1ToAttackA", 0.95f, nullptr, 0.18f, 0, {0, 0, 0.045f}, {{"Growl", 2}, {"Sniff", 4}}},
      {"steg_cs", "Stand1B", 0.5f, "Stand1ToAttackB", 0.18f, -2.75f, {0, 0, 0.045f}, {{"Growl", 2}, {"Sniff", 4}}},
      {"kent_cs", "Strafe2+", 0.3f, nullptr, 0.1801f, 1, {0.045025f, 0, 0}, {{"Step", 5}, {"Step", 12}}},
      {"anky_cs", "Strafe1+", 0.3f, nullptr, 0.181f, 0.5f, {-0.04525f, 0, 0}, {{"Step", 5}, {"Step", 12}}},
      {"steg_cs", "Walk", 0.3f, nullptr, 0.186f, 1, {0, 0, 0.0465f}, {{"Step", 5}, {"Step", 12}}},
      {"anky_cs", "Walk", 0.3f, nullptr, 0.1885f, 1, {0, 0, 0.047125f}, {{"Step", 5}, {"Step", 12}}},
      {"anky_cs", "Run", 0.3f, nullptr, 0.205f, 1, {0, 0, 0.05125f}, {{"Step", 5}, {"Step", 12}}},
      {"kent_cs", "SitGrowl", 0.3f, nullptr, 0.18f, 0, {0, 0, 0.045f}, {{"Growl", 2}, {"Step", 8}}},
      {"anky_cs", "SitGrowl", 0.3f, nullptr, 0.18f, 0, {0, 0, 0.045f}, {{"Growl", 2}, {"Hit", 8}}},
      {"anky_cs", "AttackLoopGrowl", 0.3f, nullptr, 0.18f, 0, {0, 0, 0.045f}, {{"Growl", 2}, {"Hit", 5}}},
      // horned: "Strafe2+" pairs with "Strafe1+" (left), half turns
      {"styra_cs", "Strafe2+", 0.3f, nullptr, 0.1801f, 0.5f, {-0.045025f, 0, 0}, {{"Step", 5}, {"Step", 12}}},
      {"tric_cs", "Strafe2-", 0.3f, nullptr, 0.1801f, 0.5f, {0.045025f, 0, 0}, {{"Step", 5}, {"Step", 12}}},
      {"styra_cs", "Walk", 0.3f, nullptr, 0.1625f, 0.5f, {0, 0, 0.040625f}, {{"Step", 6}, {"Step", 13}}},
      {"tric_cs", "Walk-", 0.3f, nullptr, 0.175f, -0.5f, {0, 0, 0.04375f}, {{"Step", 4}, {"Step", 11}}},
      {"styra_cs", "RunAttackB", 0.3f, nullptr, 0.22f, 1, {0, 0, 0.055f}, {{"Growl", 2}, {"Slip", 6}}},
      {"styra_cs", "RunAttackB", 0.5f, nullptr, 0.18f, 0, {0, 0, 0.045f}, {}},
      {"tric_cs", "Step1Attack", 0.1f, nullptr, 0.22f, 1, {0, 0, 0.055f}, {{"Growl", 2}, {"Step", 3}, {"Step", 6}}},
      {"styra_cs", "Stand1B", 0.3f, "Run", 0.22f, 1, {0, 0, 0.055f}, {{"Step", 3}, {"Step", 6}}},
      {"styra_cs", "Walk", 0.3f, "EatA", 0.15f, 0, {0, 0, 0.0375f}, {}},
      // long-necked
      {"arge_cs", "Strafe+", 0.3f, nullptr, 0.181f, 1, {0.04525f, 0, 0}, {{"Step", 5}, {"Step", 12}}},
      {"brach_cs", "Strafe-", 0.3f, nullptr, 0.181f, 1, {-0.04525f, 0, 0}, {{"Step", 5}, {"Step", 12}}},
      {"arge_cs", "Run", 0.3f, nullptr, 0.21f, 1, {0, 0, 0.0525f}, {{"Step", 5}, {"Step", 12}}},
      {"brach_cs", "Run", 0.3f, nullptr, 0.2f, 1, {0, 0, 0.05f}, {{"Step", 5}, {"Step", 12}}},
      {"arge_cs", "Walk-", 0.3f, nullptr, 0.1715f, -1, {0, 0, 0.042875f}, {{"Step", 5}, {"Step", 12}}},
      {"arge_cs", "SitB", 0.3f, nullptr, 0.18f, 0, {0, 0, 0.045f}, {{"Growl", 2}}},
      {"brach_cs", "SitB", 0.3f, nullptr, 0.18f, 0, {0, 0, 0.045f}, {{"Growl", 6}}},
      {"arge_cs", "Rise-", 0.3f, nullptr, 0.18f, 0, {0, 0, 0.045f}, {{"Growl", 1}, {"Hit", 4}}},
      // dime_cs, pachy_cs, proto_cs
      {"dime_cs", "Strafe1-", 0.3f, nullptr, 0.1801f, 0.5f, {0.045025f, 0, 0}, {{"Step", 6}, {"Step", 13}}},
      {"dime_cs", "Strafe2-", 0.3f, nullptr, 0.1801f, 0.5f, {-0.045025f, 0, 0}, {{"Step", 6}, {"Step", 13}}},
      {"dime_cs", "Stand2A", 0.3f, nullptr, 0.16f, 0, {0, 0, 0.04f}, {}},
      {"dime_cs", "Stand1B", 0.3f, "Walk", 0.18f, 1, {0, 0, 0.045f}, {{"Step", 8}}},
      {"dime_cs", "StepAttack1", 0.3f, nullptr, 0.18f, 1, {0, 0, 0.045f}, {{"Atk", 2}, {"Bite", 4}}},
      {"dime_cs", "WalkAttack", 0.3f, nullptr, 0.21f, 1, {0, 0, 0.0525f}, {{"Atk", 2}, {"Bite", 4}}},
      {"dime_cs", "Stand1B", 0.3f, "Step2ToEatA", 0.17f, -1, {0, 0, 0.0425f}, {{"Step", 8}}},
      {"pachy_cs", "RunAttack", 0.5f, nullptr, 0.325f, 1, {0, 0, 0.08125f}, {{"Atk", 3}, {"Step", 6}, {"Step", 13}}},
      {"pachy_cs", "RunAttack", 0.6f, nullptr, 0.1f, 0, {0, 0, 0.025f}, {}},
      {"pachy_cs", "Walk-", 0.3f, nullptr, 0.1625f, -1, {0, 0, 0.040625f}, {{"Step", 6}, {"Step", 13}}},
      {"proto_cs", "WalkAttack", 0.3f, nullptr, 0.185f, 1, {0, 0, 0.04625f}, {{"Growl", 3}, {"Step", 4}}},
      {"proto_cs", "WalkAttack", 0.7f, nullptr, 0.18f, 0, {0, 0, 0.045f}, {{"Growl", 8}, {"Step", 9}}},
      {"proto_cs", "Strafe+", 0.3f, nullptr, 0.1801f, 0.5f, {-0.045025f, 0, 0}, {{"Step", 5}, {"Step", 12}}},
      {"proto_cs", "Walk", 0.3f, "StandA", 0.15f, 0, {0, 0, 0.0375f}, {}},
      {"proto_cs", "RunAttackB", 0.3f, nullptr, 0.22f, 1, {0, 0, 0.055f}, {{"Growl", 2}, {"Slip", 4}}},
      {"proto_cs", "RunAttackB", 0.7f, nullptr, 0.18f, 0, {0, 0, 0.045f}, {{"Slip", 7}}},
      // pachy_cs: rule 1 brakes and moves, then the next matching rule runs in the same step
      {"pachy_cs", "StandA", 0.3f, nullptr, 0.05f, 0, {0, 0, 0.0375f}, {}},
      // (the brake's move comes before the walk's turn of 1 degree: 0.025 ahead, seen from the new heading)
      {"pachy_cs", "StandA", 0.3f, "Walk", 0.11f, 1, {-0.000436f, 0, 0.052496f}, {{"Step", 6}, {"Step", 13}}},
  };
  for (const WalkCase& c : cases) {
    // The checks below print only values, so the trace is what ties a failure to its row.
    SCOPED_TRACE(label(c));
    auto rig = testing::rig_in(c.species, c.current, c.t, c.next);
    // Stops the whole test, not just this row, since the lines below dereference the rig.
    ASSERT_TRUE(rig);
    const Outcome o = testing::step(*rig, Start{});
    // Motion checks do not stop at the first mismatch, so a wrong speed is reported together with
    // the move it spoils.
    EXPECT_NEAR(o.velZ, c.velZ, kEps);
    EXPECT_NEAR(o.turn, c.turn, kEps);
    EXPECT_NEAR(o.move.x, c.move.x, kEps);
    // No row expects vertical travel; y is compared so that a stray lift does not go unnoticed.
    EXPECT_NEAR(o.move.y, c.move.y, kEps);
    EXPECT_NEAR(o.move.z, c.move.z, kEps);
    // Compared as text, so a failure shows the requested and the expected sounds side by side.
    EXPECT_EQ(testing::requested(*rig, Start{}, c.sounds), testing::describe(c.sounds));
  }
}

// The swing turns by a fixed angle, whatever ang is, and only while the current t < 0.9.
TEST(WalkerChains, SwingTurnsAFixedAngleUntilNinetyPercent) {
  // Zero would give no turn if the swing were scaled by ang, and -2 would flip its direction if
  // the sign were taken from it. The same -2.75 for all three rules out both.
  for (float ang : {0.0f, 1.5f, -2.0f}) {
    Start start;
    start.ang = ang;
    auto early = testing::rig_in("kent_cs", "Stand1ToAttackA", 0.2f);
    EXPECT_NEAR(testing::step(*early, start).turn, -2.75f, kEps) << ang;
    // Exactly 0.9 is already past the swing, so the limit is exclusive. A new rig keeps the early
    // step from influencing this one.
    auto late = testing::rig_in("kent_cs", "Stand1ToAttackA", 0.9f);
    EXPECT_NEAR(testing::step(*late, start).turn, 0, kEps) << ang;
  }
}

// The playback speed (0.75 in water) scales the forward travel but not the speed easing.
TEST(WalkerChains, WaterSpeedScalesTheMoveNotTheEasing) {
  Start start;
  // Only the speed differs from the "Run" row of rex_cs in the table above, which expects velZ
  // 0.24 and a move of 0.06.
  start.speed = 0.75f;
  auto rig = testing::rig_in("rex_cs", "Run", 0.3f);
  const Outcome o = testing::step(*rig, start);
  // The step gains 0.04 at full playback speed. Were the easing scaled as well, the gain would be
  // 0.03 and velZ 0.23.
  EXPECT_NEAR(o.velZ, 0.24f, kEps);
  // 0.24 * 0.25 * 0.75 = 0.045, three quarters of the move at speed 1.
  EXPECT_NEAR(o.move.z, 0.24f * 0.25f * 0.75f, kEps);
}

// A death state and a revival state of one species, run one after the other on the same rig.
struct LifeCase {
  const char* species;
  const char* death;
  std::vector<SoundRequest> death_sounds;
  // Must equal the frame of the "Die" entry in death_sounds, as the test steps at this frame on
  // its own to see the body fall.
  int fall_frame;  // where "Die" sounds and lays the body down
  const char* revival;
  SoundRequest revival_sound;
};

// Death states speak only while the body stands; every step in a revival state speaks and
// stands it up again.
TEST(WalkerChains, DeathSpeaksUntilTheFallAndRevivalStandsUp) {
  // The revival state depends on the family: igua_cs and para_cs get up by "Die2-" and "Die1-",
  // the others here by a "Rise" state or "Die-". Fall frames differ too, such as 12 for "Die1" of
  // carn_cs and 10 for "Die2" of rex_cs.
  const LifeCase cases[] = {
      {"carn_cs", "Die1", {{"Atk", 1}, {"Die", 12}}, 12, "Rise1", {"Growl", 3}},
      {"rex_cs", "Die2", {{"Atk", 1}, {"Die", 10}}, 10, "Rise2", {"Growl", 3}},
      {"igua_cs", "Die2", {{"Growl", 2}, {"Die", 10}}, 10, "Die2-", {"Growl", 3}},
      {"para_cs", "Die1", {{"Growl", 2}, {"Die", 12}}, 12, "Die1-", {"Growl", 3}},
      {"kent_cs", "Die1", {{"Growl", 2}, {"Die", 12}}, 12, "Rise2", {"Growl", 3}},
      {"anky_cs", "Die2", {{"Growl", 2}, {"Die", 10}}, 10, "Rise1", {"Growl", 3}},
      {"tric_cs", "Die1", {{"Growl", 2}, {"Die", 12}}, 12, "Rise1", {"Growl", 3}},
      {"brach_cs", "Die", {{"Growl", 3}, {"Die", 12}}, 12, "Die-", {"Growl", 3}},
      {"dime_cs", "Die2", {{"Atk", 1}, {"Die", 12}}, 12, "Rise2", {"Growl", 3}},
      {"pachy_cs", "Die", {{"Atk", 1}, {"Die", 12}}, 12, "Rise", {"Growl", 3}},
      {"proto_cs", "Die", {{"Growl", 2}, {"Die", 11}}, 11, "Rise", {"Growl", 3}},
  };
  for (const LifeCase& c : cases) {
    SCOPED_TRACE(std::string(c.species) + " " + c.death + " / " + c.revival);
    auto rig = testing::rig_in(c.species, c.death, 0.3f);
    ASSERT_TRUE(rig);
    EXPECT_EQ(testing::requested(*rig, Start{}, c.death_sounds), testing::describe(c.death_sounds));

    // Starts over from a standing body, so that the flag checked below comes from the single step
    // at the fall frame and not from the sound check before it.
    testing::reset(*rig, Start{});
    rig->step_at(c.fall_frame);
    EXPECT_TRUE(rig->creature->isdead);
    // Still in the death state, but now with the body already down: the same state must request
    // nothing, or a corpse would repeat its death cry.
    Start fallen;
    fallen.isdead = true;
    EXPECT_EQ(testing::requested(*rig, fallen, {}), "");

    // Changes state on the same rig; the reset after it lays the body down again, so there is
    // something to revive.
    rig->play(c.revival, 0.3f);
    testing::reset(*rig, fallen);
    // Frame -1 is not the frame of any sound in the table, which shows that standing up does not
    // wait for the "Growl" frame.
    rig->step_at(-1);
    EXPECT_FALSE(rig->creature->isdead);
    // Asked from the fallen start again, because the step above has already cleared the flag and
    // the sound must also come from a body that lies down.
    EXPECT_EQ(testing::requested(*rig, fallen, {c.revival_sound}), testing::describe({c.revival_sound}));
  }
}

// Rearing ornithopods rise with "Rise1"/"Rise2": those are not revival states for them.
TEST(WalkerChains, RearingIsNoRevival) {
  // The counterpart of the igua_cs row above, where "Die2-" is the revival state. A rule that
  // matched "Rise1" for this family as it does for carn_cs would clear the flag here.
  auto rig = testing::rig_in("igua_cs", "Rise1", 0.3f);
  Start fallen;
  // The body has to begin dead, otherwise the final check could not tell a kept flag from one that
  // was never set.
  fallen.isdead = true;
  testing::reset(*rig, fallen);
  rig->step_at(-1);
  EXPECT_TRUE(rig->creature->isdead);
}

}  // namespace
}  // namespace creatures
