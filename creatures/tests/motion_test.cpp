// Motion by animation state: the jumping bipeds' chains, their sound branches, death and
// revival, and the states of a running cross-fade.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "creatures/tests/fixture.h"

namespace creatures {
namespace {

using testing::Rig;

// ---- motion: one step from velZ = 0.1 (and velY = 0.1 where the species has it) ----

struct MotionCase {
  const char* species;
  const char* state;
  // Position within the state, needed because several states change rule part way through:
  // JumpAttack rests at 0.3 and advances at 0.6, and Steps+ advances near 0.1 and 0.5 but rests at
  // 0.3.
  float t;
  // Both velocities start at 0.1, so an expected velY of 0.1 means the step left it alone, while 0
  // means the rule cleared it. An untouched velY does not move the body: those rows still expect
  // dy = 0.
  float velZ, velY;  // after the step
  // Each non-zero entry is a velocity from this row times the scale. A walking step expects 0.11 *
  // 0.25 = 0.0275 along z. The strafes turn the same velZ into travel along x, positive for
  // "Strafe-" and negative for "Strafe+".
  float dx, dy, dz;  // travel of the step (scale 0.25, playback speed 1, no turn)
};

// Has to agree with the scale the rig gives its creature, since every expected distance in the
// tables is a velocity multiplied by it.
constexpr float kS = 0.25f;

// On the ground velZ moves a fixed fraction of the way to the rule's target, new = old + (target -
// old) * rate. From 0.1, advance (0.2, 0.1) gives 0.1 + 0.1 * 0.1 = 0.11, retreat (-0.2, 0.1)
// gives 0.1 - 0.3 * 0.1 = 0.07, and the run (0.8, 0.15) gives 0.1 + 0.7 * 0.15 = 0.205. Rest pulls
// toward 0 and leaves 0.09. A changed target or rate therefore shows up in the velZ column first
// and in the travel after it.
TEST(BipedMotion, EachRuleAppliesItsMotionKind) {
  const MotionCase cases[] = {
      // rule 1: advance (0.2, 0.1)
      {"rap_cs", "Walk", 0.3f, 0.11f, 0.1f, 0, 0, 0.11f * kS},
      {"rap_cs", "WalkToStand", 0.4f, 0.11f, 0.1f, 0, 0, 0.11f * kS},
      {"rap_cs", "WalkToStand", 0.6f, 0.09f, 0, 0, 0, 0.09f * kS},
      {"rap_cs", "Steps+", 0.1f, 0.11f, 0.1f, 0, 0, 0.11f * kS},
      {"rap_cs", "Steps+", 0.15f, 0.09f, 0, 0, 0, 0.09f * kS},  // bounds are strict
      {"rap_cs", "Steps+", 0.3f, 0.09f, 0, 0, 0, 0.09f * kS},
      {"rap_cs", "Steps+", 0.5f, 0.11f, 0.1f, 0, 0, 0.11f * kS},
      {"rap_cs", "StepsGrowl+", 0.6f, 0.11f, 0.1f, 0, 0, 0.11f * kS},
      {"rap_cs", "StepsGrowl+", 0.7f, 0.09f, 0, 0, 0, 0.09f * kS},
      // rule 2: retreat (-0.2, 0.1)
      {"rap_cs", "Steps-", 0.3f, 0.07f, 0.1f, 0, 0, 0.07f * kS},
      {"rap_cs", "Steps-", 0.8f, 0.07f, 0.1f, 0, 0, 0.07f * kS},
      {"rap_cs", "Steps-", 0.5f, 0.09f, 0, 0, 0, 0.09f * kS},
      {"rap_cs", "StepsGrowl-", 0.8f, 0.07f, 0.1f, 0, 0, 0.07f * kS},
      // rule 3: advance (0.8, 0.15)
      {"rap_cs", "Run", 0.2f, 0.205f, 0.1f, 0, 0, 0.205f * kS},
      {"rap_cs", "RunAttackA", 0.6f, 0.205f, 0.1f, 0, 0, 0.205f * kS},
      {"rap_cs", "RunAttackA", 0.8f, 0.09f, 0, 0, 0, 0.09f * kS},
      {"rap_cs", "RunJumpUp", 0.3f, 0.205f, 0.1f, 0, 0, 0.205f * kS},
      {"rap_cs", "JumpAttack", 0.6f, 0.205f, 0.1f, 0, 0, 0.205f * kS},
      {"rap_cs", "JumpAttack", 0.3f, 0.09f, 0, 0, 0, 0.09f * kS},
      // rules 4, 5: sidesteps (0.001, 0.1)
      {"rap_cs", "Strafe-", 0.3f, 0.0901f, 0.1f, 0.0901f * kS, 0, 0},
      {"rap_cs", "Strafe+", 0.3f, 0.0901f, 0.1f, -0.0901f * kS, 0, 0},
      // rule 6: lift
      {"rap_cs", "RunJumpUp", 0.5f, 0.0999f, 0.36f, 0, 0.36f * kS, 0.0999f * kS},
      {"rap_cs", "StandJumpUp", 0.5f, 0.0999f, 0.36f, 0, 0.36f * kS, 0.0999f * kS},
      {"rap_cs", "StandJumpUp", 0.3f, 0.09f, 0, 0, 0, 0.09f * kS},
      // rules 7, 8: drop
      {"rap_cs", "JumpLoopAttack", 0.3f, 0.0999f, 0.0775f, 0, 0.0775f * kS, 0.0999f * kS},
      {"rap_cs", "JumpLoop", 0.3f, 0.0999f, 0.055f, 0, 0.055f * kS, 0.0999f * kS},
      // rule 9: rest (0.1)
      {"rap_cs", "SleepLoop", 0.3f, 0.09f, 0, 0, 0, 0.09f * kS},
      {"troo_cs", "Walk", 0.3f, 0.11f, 0.1f, 0, 0, 0.11f * kS},
      {"dilo_cs", "Run", 0.3f, 0.205f, 0.1f, 0, 0, 0.205f * kS},
      {"ovi_cs", "JumpLoop", 0.3f, 0.0999f, 0.055f, 0, 0.055f * kS, 0.0999f * kS},
      // galli_cs
      {"galli_cs", "StandToWalk", 0.8f, 0.11f, 0.1f, 0, 0, 0.11f * kS},
      {"galli_cs", "Walk-", 0.3f, 0.07f, 0.1f, 0, 0, 0.07f * kS},
      {"galli_cs", "Walk-", 0.5f, 0.09f, 0, 0, 0, 0.09f * kS},
      {"galli_cs", "JumpLoop", 0.3f, 0.0999f, 0.055f, 0, 0.055f * kS, 0.0999f * kS},
      {"galli_cs", "StandJumpUp", 0.5f, 0.0999f, 0.36f, 0, 0.36f * kS, 0.0999f * kS},
      // comp_cs
      {"comp_cs", "StandA", 0.3f, 0.05f, 0.1f, 0, 0, 0.05f * kS},
      {"comp_cs", "Walk", 0.3f, 0.1025f, 0.1f, 0, 0, 0.1025f * kS},
      {"comp_cs", "Walk-", 0.3f, 0.1025f, 0.1f, 0, 0, -0.1025f * kS},  // backward though velZ > 0
      {"comp_cs", "Run", 0.3f, 0.12f, 0.1f, 0, 0, 0.12f * kS},
      {"comp_cs", "RunAttackA", 0.85f, 0.12f, 0.1f, 0, 0, 0.12f * kS},
      {"comp_cs", "JumpAttack", 0.8f, 0.12f, 0.1f, 0, 0, 0.12f * kS},
      {"comp_cs", "JumpLoopAttack", 0.3f, 0.0999f, 0.091f, 0, 0.091f * kS, 0.0999f * kS},
      {"comp_cs", "SleepLoop", 0.3f, 0.05f, 0, 0, 0, 0.05f * kS},
  };
  for (const MotionCase& c : cases) {
    // A new rig for each row, so that velocity, position and animator state from one row cannot
    // leak into the next.
    Rig rig(c.species);
    rig.creature->AI = true;
    rig.play(c.state, c.t);
    // Seeded after play() and right before the step, so that the step starts from exactly these
    // values. A start of 0 would hide the resting decay, because 0 eased toward 0 stays 0.
    rig.creature->velZ = 0.1f;
    rig.creature->velY = 0.1f;
    rig.creature->behaviour_step();
    const std::string where = std::string(c.species) + " " + c.state + " t=" + std::to_string(c.t);
    // The tolerance has to stay well below the smallest difference between rules. A resting step
    // (0.09) and a sidestep (0.0901) differ by 1e-4, and their travel only by 2.5e-5 after
    // scaling.
    EXPECT_NEAR(rig.creature->velZ, c.velZ, 1e-6f) << where;
    EXPECT_NEAR(rig.creature->velY, c.velY, 1e-6f) << where;
    // The absolute position can be compared with the travel because the body starts at the origin
    // and takes a single step.
    const engine::Vec3 p = rig.body->position();
    EXPECT_NEAR(p.x, c.dx, 1e-6f) << where;
    EXPECT_NEAR(p.y, c.dy, 1e-6f) << where;
    EXPECT_NEAR(p.z, c.dz, 1e-6f) << where;
  }
}

// With ang = 2 the body is expected to yaw by +2 in the forward, strafing and jumping rows, by -2
// in the backward ones, and not at all in rap_cs "SleepLoop" and comp_cs "StandA". The sign
// follows the kind of motion and not the sign of velZ.
TEST(BipedMotion, TurnsFollowTheKindsSign) {
  struct Case {
    const char* species;
    const char* state;
    float t, yaw;
  };
  const Case cases[] = {
      {"rap_cs", "Walk", 0.3f, 2},       {"rap_cs", "Steps-", 0.3f, -2}, {"comp_cs", "Walk-", 0.3f, -2},
      {"rap_cs", "SleepLoop", 0.3f, 0},  {"rap_cs", "JumpLoop", 0.3f, 2}, {"comp_cs", "Strafe+", 0.3f, 2},
      {"rap_cs", "StandJumpUp", 0.5f, 2}, {"comp_cs", "StandA", 0.3f, 0},
  };
  for (const Case& c : cases) {
    Rig rig(c.species);
    rig.creature->AI = true;
    rig.play(c.state, c.t);
    rig.creature->ang = 2;
    rig.creature->behaviour_step();
    // Brings the heading into a signed range around 0, so that a turn of -2 reported as 358 still
    // compares as -2.
    const float yaw = engine::mathf::delta_angle(0, rig.body->euler_angles().y);
    EXPECT_NEAR(yaw, c.yaw, 1e-3f) << c.species << " " << c.state;
  }
}

// The horizontal part of a lift is multiplied by the animator's speed and the vertical part is
// not: at speed 0.5, z is 0.0999 * 0.25 * 0.5 = 0.0124875 while y keeps the full 0.36 * 0.25 =
// 0.09. velY is not seeded here, unlike in the table of rules, and the lift still expects 0.36.
TEST(BipedMotion, PlaybackSpeedScalesForwardButNotVerticalTravel) {
  Rig rig("rap_cs");
  rig.creature->AI = true;
  rig.anim->speed = 0.5f;
  rig.play("StandJumpUp", 0.5f);
  rig.creature->velZ = 0.1f;
  rig.creature->behaviour_step();
  EXPECT_NEAR(rig.body->position().y, 0.36f * kS, 1e-6f);
  EXPECT_NEAR(rig.body->position().z, 0.0999f * kS * 0.5f, 1e-6f);
}

// ---- sound branches: which event sounds at which frame index ----

struct SoundCase {
  const char* species;
  const char* state;
  float t;
  // Lists the sounding frames completely: an index missing from the map must be silent, so an
  // empty map asserts silence on all 16 frames.
  std::map<int, const char*> events;  // frame index -> event
  // Value of the creature's flag before each frame is stepped. "Die" is silent when it is true,
  // and "Rise" sounds with either value.
  bool isdead = false;
};

// Steps one rig through frame indices 0 to 15 and compares what played with the map. The position
// t stays what play() set, because it selects the branch, while the frame index selects the event
// within that branch.
void expect_sounds(const SoundCase& c) {
  Rig rig(c.species);
  rig.creature->AI = true;
  rig.play(c.state, c.t);
  const std::string where = std::string(c.species) + " " + c.state + " t=" + std::to_string(c.t);
  for (int f = 0; f < 16; ++f) {
    // Restored before each frame because stepping "Die" at frame 12 sets the flag. Without this
    // the frames after 12 would run as if the creature had been dead from the start.
    rig.creature->isdead = c.isdead;
    const auto clips = rig.step_at(f);
    auto it = c.events.find(f);
    if (it == c.events.end()) {
      EXPECT_TRUE(clips.empty()) << where << " frame " << f << " played " << (clips.empty() ? "" : clips[0]);
      continue;
    }
    // Exactly one clip is allowed, and the check also protects clips[0] below. A failed ASSERT
    // returns from this helper only, so the remaining rows of the calling table still run.
    ASSERT_EQ(clips.size(), 1u) << where << " frame " << f;
    // Compares by event and not by clip name, since a clip can belong to more than one event and
    // an event may resolve to different clips. The check passes if the played clip is among those
    // of the expected event.
    EXPECT_TRUE(rig.events_for_clip(clips[0]).contains(it->second))
        << where << " frame " << f << " played " << clips[0] << ", expected " << it->second;
  }
}

// Rows that share state and t across species check the per-species column: frame 2 of "WalkGrowl"
// is "Growl" for rap_cs and ovi_cs but "GrowlC" for dilo_cs. Rows that share the state but not t
// check the branch limits: "WalkToStand" is silent at 0.4 and steps on frame 10 at 0.7.
TEST(BipedSounds, RaptorBranchesByStateAndColumn) {
  const SoundCase cases[] = {
      {"rap_cs", "Walk", 0.3f, {{6, "Step"}, {14, "Step"}}},
      {"troo_cs", "Walk", 0.3f, {{6, "Step"}, {14, "Step"}}},
      {"rap_cs", "WalkGrowl", 0.3f, {{2, "Growl"}, {6, "Step"}, {14, "Step"}}},
      {"dilo_cs", "WalkGrowl", 0.3f, {{2, "GrowlC"}, {6, "Step"}, {14, "Step"}}},
      {"ovi_cs", "WalkGrowl", 0.3f, {{2, "Growl"}, {6, "Step"}, {14, "Step"}}},
      {"rap_cs", "StandToWalk", 0.3f, {{10, "Step"}}},
      {"rap_cs", "WalkToStand", 0.4f, {}},
      {"rap_cs", "WalkToStand", 0.7f, {{10, "Step"}}},
      {"rap_cs", "Steps+", 0.1f, {}},
      {"rap_cs", "Steps+", 0.3f, {{3, "Step"}, {10, "Step"}}},
      {"rap_cs", "Steps-", 0.3f, {}},
      {"rap_cs", "Steps-", 0.5f, {{7, "Step"}, {13, "Step"}}},
      {"rap_cs", "Run", 0.5f, {{4, "Step"}, {12, "Step"}}},
      {"rap_cs", "RunGrowl", 0.5f, {{1, "Growl"}, {4, "Step"}, {12, "Step"}}},
      {"dilo_cs", "RunGrowl", 0.5f, {{2, "GrowlB"}, {4, "Step"}, {12, "Step"}}},
      {"ovi_cs", "RunGrowl", 0.5f, {{2, "Growl"}, {4, "Step"}, {12, "Step"}}},
      {"rap_cs", "RunJumpDown", 0.5f, {{2, "Step"}, {3, "Step"}, {12, "Step"}}},
      {"rap_cs", "RunJumpUp", 0.2f, {{2, "AtkB"}}},
      {"dilo_cs", "RunJumpUp", 0.2f, {{2, "GrowlB"}}},
      {"ovi_cs", "RunJumpUp", 0.2f, {{2, "Atk"}}},
      {"rap_cs", "RunJumpUp", 0.5f, {}},
      {"rap_cs", "RunAttackB", 0.5f, {{2, "AtkB"}, {4, "Step"}, {9, "Bite"}, {12, "Step"}}},
      {"dilo_cs", "RunAttackB", 0.5f, {{2, "GrowlC"}, {4, "Step"}, {9, "Bite"}, {12, "Step"}}},
      {"rap_cs", "RunAttackA", 0.5f, {{2, "AtkA"}, {4, "Step"}, {9, "Bite"}, {12, "Step"}}},
      {"ovi_cs", "RunAttackA", 0.5f, {{2, "Atk"}, {4, "Step"}, {9, "Bite"}, {12, "Step"}}},
      {"rap_cs", "RunAttackA", 0.8f, {}},
      {"rap_cs", "JumpAttack", 0.6f, {{2, "AtkA"}, {4, "Step"}, {9, "Bite"}, {12, "Step"}}},
      {"rap_cs", "JumpAttack", 0.2f, {{1, "AtkA"}}},
      {"dilo_cs", "JumpAttack", 0.2f, {{1, "GrowlA"}}},
      {"rap_cs", "Strafe+", 0.5f, {{6, "Step"}, {14, "Step"}}},
      {"ovi_cs", "Strafe-", 0.5f, {{6, "Step"}, {14, "Step"}}},
      {"rap_cs", "JumpLoopAttack", 0.5f, {{2, "AtkB"}, {9, "Bite"}}},
      {"dilo_cs", "JumpLoopAttack", 0.5f, {{2, "GrowlC"}, {9, "Bite"}}},
      {"rap_cs", "JumpLoop", 0.5f, {}},
      {"ovi_cs", "JumpLoop", 0.5f, {{2, "Bite"}, {6, "Bite"}, {10, "Bite"}}},
      {"rap_cs", "RunToStand", 0.5f, {{10, "Step"}}},
      {"rap_cs", "StepsGrowl+", 0.3f, {{2, "Growl"}, {3, "Step"}, {10, "Step"}}},
      {"dilo_cs", "StepsGrowl+", 0.3f, {{2, "GrowlA"}, {3, "Step"}, {10, "Step"}}},
      {"rap_cs", "StepsGrowl-", 0.5f, {{2, "Growl"}, {7, "Step"}, {13, "Step"}}},
      {"rap_cs", "StandJumpUp", 0.2f, {{0, "AtkB"}}},
      {"dilo_cs", "StandJumpUp", 0.2f, {{0, "GrowlB"}}},
      {"ovi_cs", "StandJumpUp", 0.2f, {{0, "Atk"}}},
      {"rap_cs", "StandJumpDown", 0.5f, {{1, "Step"}, {2, "Step"}}},
      {"rap_cs", "GroundAttack", 0.5f, {{2, "AtkB"}, {4, "Bite"}}},
      {"rap_cs", "AttackA", 0.5f, {{2, "AtkB"}, {9, "Bite"}}},
      {"ovi_cs", "AttackB", 0.5f, {{2, "Atk"}, {9, "Bite"}}},
      {"rap_cs", "EatA", 0.5f, {{2, "Eat"}}},
      {"rap_cs", "EatB", 0.5f, {}},
      {"rap_cs", "StandB", 0.5f, {}},
      {"dilo_cs", "StandB", 0.5f, {{1, "GrowlB"}}},
      {"rap_cs", "StandC", 0.5f, {{2, "Growl"}}},
      {"dilo_cs", "StandC", 0.5f, {{2, "GrowlA"}}},
      {"rap_cs", "StandD", 0.5f, {{1, "Call"}, {4, "Call"}, {8, "Call"}}},
      {"dilo_cs", "StandD", 0.5f, {{1, "GrowlA"}}},
      {"ovi_cs", "StandD", 0.5f, {{1, "Call"}, {4, "Call"}, {8, "Call"}}},
      {"rap_cs", "StandE", 0.5f, {{4, "Bite"}, {7, "Bite"}, {9, "Bite"}}},
      {"rap_cs", "SleepLoop", 0.5f, {{14, "Sleep"}}},
      {"rap_cs", "Die", 0.5f, {{1, "AtkB"}, {12, "Die"}}},
      {"dilo_cs", "Die", 0.5f, {{1, "GrowlC"}, {12, "Die"}}},
      {"ovi_cs", "Die", 0.5f, {{1, "Atk"}, {12, "Die"}}},
      {"rap_cs", "Die", 0.5f, {}, true},
      {"rap_cs", "Rise", 0.5f, {{1, "AtkA"}}, true},
      {"dilo_cs", "Rise", 0.5f, {{1, "GrowlB"}}},
      {"ovi_cs", "Rise", 0.5f, {{1, "Growl"}}},
  };
  for (const SoundCase& c : cases) expect_sounds(c);
}

// These two species have frames of their own for the same state names. Walking steps fall on 6 and
// 14 in galli_cs but on 7 and 8 in comp_cs, and "EatA" bites on 3, 6 and 11 in the first and only
// on 2 in the second.
TEST(BipedSounds, GallimimusAndCompsognathusBranches) {
  const SoundCase cases[] = {
      {"galli_cs", "Walk", 0.3f, {{6, "Step"}, {14, "Step"}}},
      {"galli_cs", "WalkGrowl", 0.3f, {{2, "GrowlB"}, {6, "Step"}, {14, "Step"}}},
      {"galli_cs", "StandToWalk", 0.3f, {{10, "Step"}}},
      {"galli_cs", "Run", 0.3f, {{4, "Step"}, {12, "Step"}}},
      {"galli_cs", "RunGrowl", 0.3f, {{2, "GrowlB"}, {4, "Step"}, {12, "Step"}}},
      {"galli_cs", "RunJumpDown", 0.3f, {{2, "Step"}, {3, "Step"}, {12, "Step"}}},
      {"galli_cs", "RunJumpUp", 0.2f, {{2, "GrowlA"}}},
      {"galli_cs", "Strafe-", 0.2f, {{6, "Step"}, {14, "Step"}}},
      {"galli_cs", "WalkToStand", 0.7f, {{10, "Step"}}},
      {"galli_cs", "Walk-", 0.5f, {{7, "Step"}, {13, "Step"}}},
      {"galli_cs", "Walk-", 0.3f, {}},
      {"galli_cs", "StandJumpUp", 0.2f, {{0, "GrowlA"}}},
      {"galli_cs", "StandJumpDown", 0.2f, {{1, "Step"}, {2, "Step"}}},
      {"galli_cs", "EatA", 0.2f, {{3, "Bite"}, {6, "Bite"}, {11, "Bite"}}},
      {"galli_cs", "EatC", 0.2f, {{1, "Eat"}}},
      {"galli_cs", "SitGrowl", 0.2f, {{1, "GrowlB"}}},
      {"galli_cs", "StandC", 0.2f, {{1, "GrowlB"}, {3, "Bite"}, {8, "Bite"}}},
      {"galli_cs", "StandD", 0.2f, {{1, "GrowlA"}, {4, "GrowlA"}, {8, "GrowlA"}}},
      {"galli_cs", "SleepLoop", 0.2f, {{14, "Sleep"}}},
      {"galli_cs", "Die", 0.2f, {{1, "GrowlA"}, {12, "Die"}}},
      {"galli_cs", "Rise", 0.2f, {{1, "GrowlB"}}, true},
      {"comp_cs", "StandA", 0.3f, {}},
      {"comp_cs", "Walk", 0.3f, {{7, "Step"}, {8, "Step"}}},
      {"comp_cs", "Walk-", 0.3f, {{7, "Step"}, {8, "Step"}}},
      {"comp_cs", "Run", 0.3f, {{4, "Step"}, {12, "Step"}}},
      {"comp_cs", "RunGrowl", 0.3f, {{2, "Growl"}, {4, "Step"}, {12, "Step"}}},
      {"comp_cs", "RunJumpDown", 0.3f, {{2, "Step"}, {3, "Step"}, {12, "Step"}}},
      {"comp_cs", "RunJumpUp", 0.2f, {{2, "Atk"}}},
      {"comp_cs", "RunAttackB", 0.2f, {{2, "Atk"}, {4, "Step"}, {9, "Bite"}, {12, "Step"}}},
      {"comp_cs", "Strafe+", 0.2f, {{7, "Step"}, {8, "Step"}}},
      {"comp_cs", "JumpLoopAttack", 0.2f, {{2, "Atk"}, {9, "Bite"}}},
      {"comp_cs", "JumpLoop", 0.2f, {}},
      {"comp_cs", "StandJumpUp", 0.2f, {{0, "Atk"}}},
      {"comp_cs", "JumpAttack", 0.2f, {{0, "Atk"}}},
      {"comp_cs", "StandJumpDown", 0.2f, {{1, "Step"}, {2, "Step"}}},
      {"comp_cs", "GroundAttack", 0.2f, {{2, "Atk"}, {4, "Bite"}}},
      {"comp_cs", "AttackB", 0.2f, {{2, "Atk"}, {9, "Bite"}}},
      {"comp_cs", "EatA", 0.2f, {{2, "Bite"}}},
      {"comp_cs", "StandC", 0.2f, {{1, "Growl"}}},
      {"comp_cs", "StandE", 0.2f, {{1, "Call"}, {4, "Call"}, {8, "Call"}}},
      {"comp_cs", "Die", 0.2f, {{1, "Atk"}, {12, "Die"}}},
      {"comp_cs", "Rise", 0.2f, {{1, "Growl"}}},
  };
  for (const SoundCase& c : cases) expect_sounds(c);
}

// ---- death and revival ----

TEST(DeathAndRevival, DieStopsRequestingOnceTheBodyHasFallen) {
  // One rig is kept through the whole sequence, because the flag set by one step has to influence
  // the following ones.
  Rig rig("rap_cs");
  rig.creature->AI = true;
  rig.play("Die", 0.1f);
  EXPECT_EQ(rig.step_at(1).size(), 1u);  // "AtkB"
  EXPECT_FALSE(rig.creature->isdead);
  EXPECT_EQ(rig.step_at(12), std::vector<std::string>{"Smallstep"});  // "Die" on land
  // Frame 12 both plays the "Die" event and marks the creature dead. The flag was still false
  // after frame 1, so entering the state is not enough to set it.
  EXPECT_TRUE(rig.creature->isdead);
  // The same frame that sounded above is silent now. The state and t have not changed, so the flag
  // alone makes the difference.
  EXPECT_TRUE(rig.step_at(1).empty());
  EXPECT_TRUE(rig.step_at(12).empty());

  rig.play("Rise", 0.1f);
  rig.arm(5);  // a frame without an event still revives
  rig.creature->behaviour_step();
  EXPECT_FALSE(rig.creature->isdead);
}

TEST(DeathAndRevival, ADeathInWaterPlaysTheSplash) {
  Rig rig("rap_cs");
  rig.creature->AI = true;
  // Set before the step, since the surface decides which clip the "Die" event gives: "Smallsplash"
  // here, "Smallstep" on land.
  rig.creature->onwater = true;
  rig.play("Die", 0.1f);
  EXPECT_EQ(rig.step_at(12), std::vector<std::string>{"Smallsplash"});
}

// ---- a running cross-fade ----

nlohmann::json transition(const std::string& from, const std::string& to, int state) {
  // The extra braces around the condition make "conditions" an array holding one object; with one
  // pair fewer it would become a plain object. The duration of 1.0 is long enough for two
  // evaluations of 0.02 to leave the fade running.
  return {{"from", from},
          {"to", to},
          {"conditions", {{{"param", "State"}, {"op", "equals"}, {"value", state}}}},
          {"duration", 1.0},
          {"fixed_duration", true}};
}

struct FadeCase {
  const char* species;
  const char* from;
  const char* to;
  float velZ;                          // after one step from 0.1
  // Can differ from the events of the settled state. comp_cs in "Run" only steps on 4 and 12, yet
  // during the fade from "EatA" to "Run" it also plays "Atk" on 2 and "Bite" on 9.
  std::map<int, const char*> events;   // of the rule that matched
};

// During a fade the motion already follows the state being entered. In the first row "Run" alone
// would give 0.205 but 0.11 is expected, the value of "Walk"; in the last, comp_cs drops to the
// 0.05 of "StandA" instead of the 0.12 of "Run".
TEST(CrossFade, TheNextStateIsTestedWhileTheTransitionRuns) {
  const FadeCase cases[] = {
      {"rap_cs", "Run", "Walk", 0.11f, {}},  // the walking rule from the first step; its branches need current "Walk"
      {"rap_cs", "EatA", "Run", 0.205f, {{4, "Step"}, {12, "Step"}}},
      {"comp_cs", "EatA", "Run", 0.12f, {{2, "Atk"}, {4, "Step"}, {9, "Bite"}, {12, "Step"}}},
      {"galli_cs", "EatA", "StandToWalk", 0.11f, {}},
      {"comp_cs", "Run", "StandA", 0.05f, {}},
  };
  for (const FadeCase& c : cases) {
    testing::RigOptions o;
    // Exists only to turn the short state names into this species' full ones. The options must be
    // complete before the tested rig is built, so that rig cannot supply them itself.
    Rig probe(c.species);
    o.transitions = {transition(probe.state(c.from), probe.state(c.to), 1)};
    Rig rig(c.species, o);
    rig.creature->AI = true;
    rig.play(c.from, 0.2f);
    rig.anim->set_int("State", 1);
    // Two evaluations are needed: the first starts the transition, and the second moves its
    // progress above 0, which the asserts below require before the motion is checked.
    rig.anim->evaluate(0.02f);  // takes the transition
    rig.anim->evaluate(0.02f);  // and fades a little
    ASSERT_GT(rig.anim->transition_progress(), 0) << c.species;
    ASSERT_TRUE(rig.anim->in_transition()) << c.species << " " << c.from << " -> " << c.to;
    rig.creature->velZ = 0.1f;
    rig.creature->behaviour_step();
    EXPECT_NEAR(rig.creature->velZ, c.velZ, 1e-6f) << c.species << " " << c.from << " -> " << c.to;

    // Frame tracking holds index 0 during the fade; only a request for 0 could sound.
    rig.creature->track_frame();
    // The pair 0 and -1 shows that tracking made no progress: both would change if the fade let
    // frames advance.
    EXPECT_EQ(rig.creature->currframe, 0);
    EXPECT_EQ(rig.creature->lastframe, -1);
    for (int f = 0; f < 16; ++f) {
      const auto clips = rig.step_at(f);
      auto it = c.events.find(f);
      if (it == c.events.end()) {
        EXPECT_TRUE(clips.empty()) << c.species << " frame " << f;
      } else {
        // This ASSERT sits directly in the test body, so a failure ends the whole test and the
        // later cases do not run, unlike in expect_sounds.
        ASSERT_EQ(clips.size(), 1u) << c.species << " frame " << f;
        EXPECT_TRUE(rig.events_for_clip(clips[0]).contains(it->second)) << c.species << " frame " << f;
      }
    }
  }
}

}  // namespace
}  // namespace creatures
