// Player control: key rules, turning, the left button, "Idle" keys and spine steering.
#include <gtest/gtest.h>

#include "creatures/tests/fixture.h"

namespace creatures {
namespace {

using engine::Key;
using testing::Rig;

constexpr uint32_t kState = engine::name_hash("State");
constexpr uint32_t kIdle = engine::name_hash("Idle");

struct KeyCase {
  const char* species;
  std::vector<Key> keys;
  int state;
};

TEST(PlayerControl, KeyRulesWriteTheFirstMatchingState) {
  using enum Key;
  // The combinations pin the priority between rules: rap_cs gives 1 for W, but 2 once Space joins
  // it and 3 with the left Control, while Control alone gives -4. Species differ on the same keys,
  // as the left Control gives 0 for galli_cs and -100 for anky_cs.
  const KeyCase cases[] = {
      {"rap_cs", {}, 0},
      {"rap_cs", {W}, 1},
      {"rap_cs", {Space, W}, 2},
      {"rap_cs", {LeftShift, W}, 4},
      {"rap_cs", {LeftControl, W}, 3},
      {"rap_cs", {LeftControl}, -4},
      {"rap_cs", {S}, -1},
      {"rap_cs", {A}, 10},
      {"rap_cs", {D}, -10},
      {"rap_cs", {RightShift, W}, 1},  // only the left Shift counts
      {"troo_cs", {LeftControl}, -4},
      {"galli_cs", {LeftControl}, 0},
      {"galli_cs", {LeftShift, W}, 4},
      {"comp_cs", {LeftShift, W}, 3},
      {"bary_cs", {S}, -2},
      {"rex_cs", {Space}, 2},
      {"igua_cs", {Space, W}, 2},
      {"igua_cs", {Space, S}, -2},
      {"igua_cs", {Space}, 0},
      {"kent_cs", {Space}, 100},
      {"anky_cs", {LeftControl}, -100},
      {"steg_cs", {Space, S}, -2},
      {"tric_cs", {Space}, 0},
      {"dime_cs", {LeftShift, W}, 3},
      {"pachy_cs", {LeftShift, W}, 2},
      {"pachy_cs", {A}, 4},
      {"pachy_cs", {D}, -4},
      {"proto_cs", {Space, W}, 1},
      {"arge_cs", {Space}, 0},
      {"brach_cs", {LeftShift, W}, 3},
      {"dimo_cs", {LeftShift, Space, W}, 2},
      {"ptera_cs", {LeftShift, W}, 3},
      {"quet_cs", {LeftShift}, -3},
      {"quet_cs", {Space, W}, 2},
      {"dimo_cs", {LeftShift, S}, -3},
  };
  for (const KeyCase& c : cases) {
    // A new rig per case keeps keys from adding up, since hold only presses and never releases.
    Rig rig(c.species);
    rig.engine.frame(0.02f);
    for (Key k : c.keys) rig.hold({k});
    rig.creature->behaviour_step();
    EXPECT_EQ(rig.anim->get_int(kState), c.state) << c.species << " with " << c.keys.size() << " keys";
  }
}

// `before` is written to "Idle" ahead of the step, which shows whether a step without a matching
// key clears the old value or keeps it.
struct IdleCase {
  const char* species;
  std::vector<Key> keys;
  int before;
  int idle;
};

TEST(PlayerControl, NumberKeysWriteIdleInAscendingOrder) {
  using enum Key;
  // With 3 and 1 held together rap_cs writes 1, although 3 was pressed first, so the order of
  // pressing doesn't decide. With no key held a 5 falls back to 0, and the key that gives -1
  // differs: 8 for rap_cs, 7 for galli_cs, 6 for brach_cs.
  const IdleCase cases[] = {
      {"rap_cs", {Alpha7}, 0, 7},
      {"rap_cs", {Alpha8}, 0, -1},
      {"rap_cs", {Alpha3, Alpha1}, 0, 1},
      {"rap_cs", {E}, 0, 2},
      {"rap_cs", {}, 5, 0},
      {"galli_cs", {Alpha7}, 0, -1},
      {"galli_cs", {Alpha8}, 0, 0},
      {"comp_cs", {E}, 0, 3},
      {"bary_cs", {E}, 0, 1},
      {"pachy_cs", {E}, 0, 3},
      {"proto_cs", {E}, 0, 2},
      {"dimo_cs", {E}, 0, 3},
      {"arge_cs", {Space}, 0, 4},
      {"brach_cs", {Alpha6}, 0, -1},
      {"brach_cs", {Alpha5, Space}, 0, 4},
      {"kent_cs", {Alpha7}, 0, -1},
      {"styra_cs", {Alpha8}, 0, -1},
      // An "Idle" of 100 survives with no key held only in the five species that keep it.
      {"rap_cs", {}, 100, 100},
      {"troo_cs", {}, 100, 100},
      {"dilo_cs", {}, 100, 100},
      {"ovi_cs", {}, 100, 100},
      {"galli_cs", {}, 100, 100},
      {"comp_cs", {}, 100, 0},
      {"bary_cs", {}, 100, 0},
      {"rap_cs", {Alpha2}, 100, 2},
  };
  for (const IdleCase& c : cases) {
    Rig rig(c.species);
    rig.engine.frame(0.02f);
    rig.anim->set_int(kIdle, c.before);
    for (Key k : c.keys) rig.hold({k});
    rig.creature->behaviour_step();
    EXPECT_EQ(rig.anim->get_int(kIdle), c.idle) << c.species << " from " << c.before;
  }
}

struct TurnCase {
  const char* species;
  Key key;
  float velZ, ang_before, ang_after;
};

// With a turn key and a velocity, ang eases toward plus or minus T at rate r1; otherwise it eases
// toward 0 at r0. For styra_cs D gives 0 + 1.5 x 0.025 = 0.0375, and for rap_cs standing still 1 -
// 0.05 x 1 = 0.95. Moving backward doesn't swap the sides: D stays positive at velZ -0.1.
TEST(PlayerControl, TurnKeysEaseAngOnlyWhileMoving) {
  const TurnCase cases[] = {
      {"rap_cs", Key::A, 0.0f, 0.0f, 0.0f},      // cannot turn on the spot
      {"rap_cs", Key::A, 0.0f, 1.0f, 0.95f},     // settles at r0 instead
      {"rap_cs", Key::A, 0.1f, 0.0f, -0.1f},     // -T x r1 = -2 x 0.05
      {"rap_cs", Key::D, -0.1f, 0.0f, 0.1f},
      {"galli_cs", Key::D, 0.1f, 0.0f, 0.2f},    // r1 0.1
      {"comp_cs", Key::A, 0.1f, 0.0f, -0.1f},    // T 4, r1 0.025
      {"styra_cs", Key::D, 0.1f, 0.0f, 0.0375f}, // T 1.5, r1 0.025
      {"arge_cs", Key::D, 0.1f, 0.0f, 0.0125f},  // T 0.5, r1 0.025
      {"dime_cs", Key::None, 0.1f, 1.0f, 0.9f},  // r0 0.1
      {"proto_cs", Key::None, 0.0f, -1.0f, -0.9f},
  };
  for (const TurnCase& c : cases) {
    Rig rig(c.species);
    rig.engine.frame(0.02f);
    rig.creature->AI = false;
    rig.creature->velZ = c.velZ;
    rig.creature->ang = c.ang_before;
    if (c.key != Key::None) rig.hold({c.key});
    // player_control is called directly so that the rest of behaviour_step can't change velZ or
    // ang before the check.
    rig.creature->player_control();
    EXPECT_NEAR(rig.creature->ang, c.ang_after, 1e-6f) << c.species;
  }
}

TEST(PlayerControl, LeftButtonWritesTheSpeciesParameter) {
  struct Case {
    const char* species;
    const char* param;
    bool as_int;
  };
  // pachy_cs holds "Attack" as an int, matching the type the test controller declares for it, so
  // it is read with get_int; the others are bools.
  const Case cases[] = {{"rap_cs", "Attack", false}, {"pachy_cs", "Attack", true}, {"igua_cs", "Rise", false},
                        {"dimo_cs", "Attack", false}};
  for (const Case& c : cases) {
    Rig rig(c.species);
    rig.engine.frame(0.02f);
    rig.engine.input().set_mouse_button(0, true);
    rig.creature->player_control();
    if (c.as_int) {
      EXPECT_EQ(rig.anim->get_int(c.param), 1) << c.species;
    } else {
      EXPECT_TRUE(rig.anim->get_bool(c.param)) << c.species;
    }
    rig.engine.input().set_mouse_button(0, false);
    rig.creature->player_control();
    if (c.as_int) {
      EXPECT_EQ(rig.anim->get_int(c.param), 0) << c.species;
    } else {
      EXPECT_FALSE(rig.anim->get_bool(c.param)) << c.species;
    }
  }
  for (const char* silent : {"galli_cs", "arge_cs"}) {
    Rig rig(silent);
    rig.engine.frame(0.02f);
    rig.engine.input().set_mouse_button(0, true);
    rig.creature->player_control();
    EXPECT_FALSE(rig.anim->get_bool("Attack")) << silent;
    EXPECT_FALSE(rig.anim->get_bool("Rise")) << silent;
  }
}

struct SteerCase {
  const char* species;
  const char* state;
  float yaw, pitch;  // after one step from (10, 10) with mouse movement (+1, +0.5)
};

TEST(PlayerControl, RightButtonSteersTheSpineOutsideExcludedStates) {
  // Starting at 10, a steered angle adds the mouse movement (10 + 1 = 11, 10 + 0.5 = 10.5), while
  // an excluded state eases it toward 0: 10 - 0.05 x 10 = 9.5. For brach_cs the pitch of 9.5 is 10
  // - 0.5 from the reversed mouse and only looks like the easing; its yaw of 11 shows that
  // steering is on.
  const SteerCase cases[] = {
      {"rap_cs", "Walk", 11, 10.5f},
      {"rap_cs", "SleepLoop", 9.5f, 9.5f},  // excluded: eases back at 0.05
      {"rap_cs", "GroundAttack", 9.5f, 9.5f},
      {"galli_cs", "GroundAttack", 11, 10.5f},
      {"brach_cs", "Walk", 11, 9.5f},        // pitch against the mouse
      {"dime_cs", "Walk", 12, 11},           // doubled
      {"bary_cs", "Stand2D", 9.5f, 9.5f},
      {"quet_cs", "Fall", 9.5f, 9.5f},
  };
  for (const SteerCase& c : cases) {
    Rig rig(c.species);
    rig.engine.frame(0.02f);
    rig.play(c.state);
    rig.creature->spineYaw = 10;
    rig.creature->spinePitch = 10;
    rig.engine.input().set_mouse_button(1, true);
    // Dividing by the sensitivity cancels the factor the input applies, so the steering sees +1
    // and +0.5 whatever the setting.
    rig.engine.input().add_mouse_motion(1 / rig.engine.input().mouse_sensitivity,
                                        0.5f / rig.engine.input().mouse_sensitivity);
    rig.creature->player_control();
    EXPECT_NEAR(rig.creature->spineYaw, c.yaw, 1e-4f) << c.species << " " << c.state;
    EXPECT_NEAR(rig.creature->spinePitch, c.pitch, 1e-4f) << c.species << " " << c.state;
  }
  Rig rig("rap_cs");
  rig.engine.frame(0.02f);
  rig.creature->spineYaw = 10;
  rig.creature->player_control();  // button released
  EXPECT_NEAR(rig.creature->spineYaw, 9.5f, 1e-5f);
}

TEST(PlayerControl, WithAITrueNothingOfPlayerControlRuns) {
  Rig rig("rap_cs");
  rig.engine.frame(0.02f);
  rig.creature->AI = true;
  // 7 and 3 differ from what the held keys give, since W, A and 1 would make both parameters 1, so
  // an unwanted write can't go unnoticed.
  rig.anim->set_int(kState, 7);
  rig.anim->set_int(kIdle, 3);
  rig.creature->velZ = 0.1f;
  rig.creature->ang = 1;
  rig.creature->spineYaw = 5;
  rig.creature->spinePitch = 4;
  rig.hold({Key::W, Key::A, Key::Alpha1});
  rig.engine.input().set_mouse_button(0, true);
  rig.creature->behaviour_step();
  EXPECT_EQ(rig.anim->get_int(kState), 7);
  EXPECT_EQ(rig.anim->get_int(kIdle), 3);
  EXPECT_FALSE(rig.anim->get_bool("Attack"));
  EXPECT_EQ(rig.creature->ang, 1);
  EXPECT_EQ(rig.creature->spineYaw, 5);
  EXPECT_EQ(rig.creature->spinePitch, 4);

  rig.creature->AI = false;  // switching back resumes at once
  // The keys are still held from before, so the first step with AI false writes 1 for W.
  rig.creature->behaviour_step();
  EXPECT_EQ(rig.anim->get_int(kState), 1);
}

}  // namespace
}  // namespace creatures
