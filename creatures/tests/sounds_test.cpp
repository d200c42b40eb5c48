// Frame tracking, sound events and water contact.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "creatures/tests/fixture.h"

namespace creatures {
namespace {

using testing::Rig;

// One row of the frame table: t is the clip time handed to play, and frame is the index that
// track_frame must leave in currframe.
struct FrameCase {
  float t;
  float frame;
};

// The index is the fractional part of the clip time, times fifteen, rounded to the nearest integer
// with ties going to the even one. Whole loops drop out first: 3.4 leaves 0.4, and 0.4 x 15 = 6.
// Since 0.97 x 15 = 14.55 rounds up, index 15 is reachable and a clip has sixteen indices, 0 to
// 15.
TEST(FrameTracking, FractionTimesFifteenRoundsHalvesToEven) {
  const FrameCase cases[] = {
      {0, 0},          {0.75f, 11},  // 11.25
      {2.5f, 8},                     // 7.5 rounds to the even 8
      {1.0f / 30, 0},                // 0.5 rounds to 0
      {3.0f / 30, 2},                // 1.5 rounds to 2
      {0.2f, 3},       {0.97f, 15},  // above 14.5 / 15
      {3.4f, 6},
  };
  for (const FrameCase& c : cases) {
    // A fresh rig per row keeps currframe and lastframe of one case from leaking into the next.
    Rig rig("rap_cs");
    rig.play("Walk", c.t);
    rig.creature->track_frame();
    EXPECT_EQ(rig.creature->currframe, c.frame) << "t = " << c.t;
  }
}

// Needs two calls of track_frame. The first turns 0.98 x 15 = 14.7 into index 15. The second finds
// lastframe already at 15 and, outside arge_cs and brach_cs, sets currframe to 0 and lastframe to
// -1, a value that matches no index, so an event at index 0 can play again.
TEST(FrameTracking, IndexFifteenRearmsTheNextFrameExceptInTheLongNecks) {
  for (const char* species : {"rap_cs", "carn_cs", "arge_cs", "brach_cs"}) {
    Rig rig(species);
    rig.engine.frame(0.02f);
    rig.play("Walk", 0.98f);
    rig.creature->track_frame();
    ASSERT_EQ(rig.creature->currframe, 15) << species;
    // Stands in for a sound played at index 15, since PlaySound stores the index it fired at in
    // lastframe.
    rig.creature->lastframe = 15;
    rig.creature->track_frame();
    const bool long_neck = std::string(species) == "arge_cs" || std::string(species) == "brach_cs";
    EXPECT_EQ(rig.creature->currframe, long_neck ? 15 : 0) << species;
    EXPECT_EQ(rig.creature->lastframe, long_neck ? 15 : -1) << species;
  }
}

TEST(SoundEvents, PlaysOncePerIndexAndOnlyAtItsIndex) {
  Rig rig("rap_cs");
  // Armed at 6, the creature ignores a request for index 5 and answers one for index 6.
  rig.arm(6);
  rig.creature->PlaySound("Step", 5);
  EXPECT_TRUE(rig.audio->played.empty());
  rig.creature->PlaySound("Step", 6);
  ASSERT_EQ(rig.audio->played.size(), 1u);
  EXPECT_EQ(rig.creature->lastframe, 6);
  // lastframe now equals 6, so the index is spent. The latch is shared by the events rather than
  // kept per name, which is why Bite is silent here as well as Step.
  rig.creature->PlaySound("Step", 6);
  rig.creature->PlaySound("Bite", 6);
  EXPECT_EQ(rig.audio->played.size(), 1u);

  rig.arm(9);
  rig.creature->PlaySound("Bite", 9);  // first of two at the same index wins
  rig.creature->PlaySound("Step", 9);
  ASSERT_EQ(rig.audio->played.size(), 2u);
  EXPECT_EQ(rig.audio->played[1].clip, "Bite");
}

TEST(SoundEvents, AnUnknownNameTouchesNothing) {
  Rig rig("galli_cs");
  rig.arm(2);
  rig.creature->PlaySound("GrowlC", 2);
  EXPECT_TRUE(rig.audio->played.empty());
  EXPECT_EQ(rig.creature->lastframe, -1);
  // The failed lookup left lastframe at -1, so a known event can still use the same index. Had
  // GrowlC consumed the index, this call would be silent.
  rig.creature->PlaySound("GrowlB", 2);
  EXPECT_EQ(rig.audio->played.size(), 1u);
}

// Plays `name` `n` times, each at a freshly armed index.
std::vector<engine::headless::CapturingAudioSystem::Played> play_many(Rig& rig, const std::string& name, int n) {
  // Drops what earlier runs on the same rig recorded, so the result holds this run alone. The
  // vector is returned by value and survives the next clear.
  rig.audio->played.clear();
  for (int i = 0; i < n; ++i) {
    // Without rearming, lastframe could block a repeat. The modulo keeps the index in 0 to 15, so
    // play 16 starts over at index 0.
    rig.arm(i % 16);
    rig.creature->PlaySound(name, i % 16);
  }
  return rig.audio->played;
}

TEST(SoundEvents, EveryEventOfEverySpeciesDrawsWithinItsRules) {
  for (const Species* s : all_species()) {
    Rig rig(s->class_name());
    for (const SoundEvent& e : *s->sounds)
      for (bool water : {false, true}) {
        rig.creature->onwater = water;
        // The marker shows whether an event writes the pitch: one with sets_pitch must replace it
        // with a value from its range, any other must play with the 7 still on the source.
        rig.source->pitch = 7;  // a value no event draws
        const auto played = play_many(rig, e.name, 120);
        // Each of the 120 requests has to produce exactly one sound. It also keeps the range
        // checks below from passing on an empty list.
        ASSERT_EQ(played.size(), 120u) << s->class_name() << " " << e.name;
        std::set<std::string> clips;
        for (const auto& p : played) {
          clips.insert(p.clip);
          if (e.sets_pitch) {
            EXPECT_GE(p.pitch, e.pitch.lo) << s->class_name() << " " << e.name;
            EXPECT_LE(p.pitch, e.pitch.hi) << s->class_name() << " " << e.name;
          } else {
            EXPECT_EQ(p.pitch, 7) << s->class_name() << " " << e.name;
          }
          EXPECT_GE(p.volume, e.volume.lo) << s->class_name() << " " << e.name;
          EXPECT_LE(p.volume, e.volume.hi) << s->class_name() << " " << e.name;
        }
        std::set<std::string> expected;
        // A LandWater event has to stick to one clip, entry 0 on land and entry 1 in water. Any
        // other choice must have used its whole clip list. With five equally likely clips, 120
        // draws miss one about once in a hundred billion runs.
        if (e.clip.choice == ClipChoice::LandWater) expected = {e.clip.clips[water ? 1 : 0]};
        else expected = {e.clip.clips.begin(), e.clip.clips.end()};
        EXPECT_EQ(clips, expected) << s->class_name() << " " << e.name;
      }
  }
}

// Values read off the sound tables, independent of how the tables are written down.
TEST(SoundEvents, SpotValuesOfTheSoundTables) {
  // Both bounds are inclusive, so equal bounds demand a fixed value. The clip set must match
  // exactly, with neither a missing nor an extra clip.
  struct Spot {
    const char* species;
    const char* event;
    bool water;
    std::set<std::string> clips;
    float pitch_lo, pitch_hi, volume_lo, volume_hi;
  };
  const Spot spots[] = {
      {"rap_cs", "Step", false, {"Smallstep"}, 1, 1.25f, 0.3f, 0.6f},
      {"rap_cs", "Step", true, {"Smallsplash"}, 1, 1.25f, 0.3f, 0.6f},
      {"rap_cs", "Die", true, {"Smallsplash"}, 0.8f, 1, 1, 1},
      {"rap_cs", "Sleep", false, {"Idlecarn"}, 3, 3.5f, 0.05f, 0.05f},
      {"rap_cs", "Call", false, {"Rap4"}, 0.9f, 1.1f, 1, 1},
      {"rap_cs", "AtkB", false, {"Rap1", "Rap4", "Rap6"}, 1, 1.25f, 1, 1},
      {"troo_cs", "AtkB", false, {"Troo1", "Troo2", "Troo4"}, 1, 1.25f, 1, 1},
      {"dilo_cs", "GrowlB", false, {"Dilo3", "Dilo6"}, 1, 1.25f, 1, 1},
      {"galli_cs", "Bite", false, {"Bite"}, 1, 1.25f, 0.75f, 0.75f},
      {"comp_cs", "Growl", false, {"Comp1", "Comp2", "Comp3", "Comp4", "Comp5"}, 1, 1.75f, 1, 1},
      {"bary_cs", "Step", false, {"Medstep"}, 1, 1.25f, 0.5f, 0.75f},
      {"rex_cs", "Step", true, {"Largesplash"}, 1, 1.25f, 0.5f, 0.75f},
      {"spino_cs", "Atk", false, {"Spino3", "Spino4"}, 1, 1.25f, 1, 1},
      {"arge_cs", "Hit", false, {"Largestep"}, 1, 1.25f, 1.5f, 1.5f},
      {"proto_cs", "Die", false, {"Largestep"}, 1.5f, 1.75f, 1, 1},
      {"proto_cs", "Slip", true, {"Largesplash"}, 1, 1.25f, 0.5f, 0.5f},
      {"tric_cs", "Sniff", false, {"Sniff2"}, 1.2f, 1.5f, 0.25f, 0.25f},
      {"pachy_cs", "Die", true, {"Medsplash"}, 1, 1.25f, 1, 1},
      {"dimo_cs", "Die", false, {"Medstep"}, 0.8f, 1, 1, 1},
      {"ptera_cs", "Die", false, {"Bigstep"}, 0.8f, 1, 1, 1},
      {"quet_cs", "Bite", false, {"Bigstep"}, 7, 7, 0.5f, 0.5f},  // keeps the previous pitch
      {"para_cs", "Call", false, {"Para3", "Para4"}, 1, 1.25f, 1, 1},
      {"anky_cs", "Sniff", false, {"Sniff1"}, 1, 1.25f, 0.5f, 0.5f},
  };
  for (const Spot& s : spots) {
    Rig rig(s.species);
    rig.creature->onwater = s.water;
    rig.source->pitch = 7;
    std::set<std::string> clips;
    for (const auto& p : play_many(rig, s.event, 60)) {
      clips.insert(p.clip);
      EXPECT_TRUE(p.pitch >= s.pitch_lo && p.pitch <= s.pitch_hi) << s.species << " " << s.event << " " << p.pitch;
      EXPECT_TRUE(p.volume >= s.volume_lo && p.volume <= s.volume_hi) << s.species << " " << s.event << " " << p.volume;
    }
    EXPECT_EQ(clips, s.clips) << s.species << " " << s.event;
  }
}

// isdead follows the event that was played, not its name: Hit sets it for arge_cs and brach_cs but
// not for anky_cs or igua_cs.
TEST(SoundEvents, DieAndTheLongNecksHitLayTheBodyDown) {
  struct Case {
    const char* species;
    const char* event;
    bool sets_dead;
  };
  const Case cases[] = {{"rap_cs", "Die", true},  {"arge_cs", "Hit", true}, {"brach_cs", "Hit", true},
                        {"anky_cs", "Hit", false}, {"igua_cs", "Hit", false}, {"rap_cs", "Bite", false}};
  for (const Case& c : cases) {
    Rig rig(c.species);
    rig.arm(3);
    rig.creature->PlaySound(c.event, 3);
    EXPECT_EQ(rig.creature->isdead, c.sets_dead) << c.species << " " << c.event;
  }
}

TEST(SoundEvents, RandomChoicesFollowTheEngineSeed) {
  auto sequence = [](uint64_t seed) {
    Rig rig("rap_cs");
    // Seeding comes after the rig is built and before the first draw, so both runs with seed 11
    // start from the same state. Each entry joins clip and pitch, so a difference in either one
    // separates two seeds.
    rig.engine.random().set_seed(seed);
    std::vector<std::string> out;
    for (const auto& p : play_many(rig, "AtkB", 30)) out.push_back(p.clip + std::to_string(p.pitch));
    return out;
  };
  EXPECT_EQ(sequence(11), sequence(11));
  EXPECT_NE(sequence(11), sequence(12));
}

class Pond : public ::testing::Test {
 protected:
  Rig rig{"rap_cs"};
  engine::GameObject* water = nullptr;
  engine::GameObject* rock = nullptr;
  void SetUp() override {
    water = rig.engine.scene()->create_object("Water");
    // A near miss on the name: contact with this object must not count as water.
    rock = rig.engine.scene()->create_object("Water (1)");
  }
};

// Staying in water sets the speed to 0.75 whatever it was, and leaving sets it to 1, not back to
// the earlier 0.3. The rock changes neither onwater nor the speed, on contact or on exit.
TEST_F(Pond, WaterSlowsTheAnimationAndLeavingRestoresExactlyOne) {
  rig.anim->speed = 0.3f;
  rig.creature->water_stay(*rock);
  EXPECT_FALSE(rig.creature->onwater);
  EXPECT_EQ(rig.anim->speed, 0.3f);
  rig.creature->water_stay(*water);
  EXPECT_TRUE(rig.creature->onwater);
  EXPECT_EQ(rig.anim->speed, 0.75f);
  rig.creature->water_exit(*rock);
  EXPECT_TRUE(rig.creature->onwater);
  rig.creature->water_exit(*water);
  EXPECT_FALSE(rig.creature->onwater);
  EXPECT_EQ(rig.anim->speed, 1.0f);
}

TEST_F(Pond, AStepInWaterPlaysTheSplashAndMovesAtThreeQuarters) {
  rig.creature->AI = true;
  rig.creature->water_stay(*water);
  // 0.4 x 15 = 6, the index at which the step is requested below.
  rig.play("Walk", 0.4f);
  rig.creature->velZ = 0.2f;
  // Water contact came first, so onwater already selects the splash clip when the step sound is
  // chosen.
  EXPECT_EQ(rig.step_at(6), std::vector<std::string>{"Smallsplash"});
  // advance (0.2, 0.1) keeps velZ at 0.2; travel 0.2 x 0.25 x 0.75
  EXPECT_NEAR(rig.body->position().z, 0.2f * 0.25f * 0.75f, 1e-6f);
}

}  // namespace
}  // namespace creatures
