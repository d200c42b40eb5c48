// The posing pass: bend shaping, bone bends, rigid body, ground following and appearance.
#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "creatures/posing.h"
#include "creatures/tests/fixture.h"

namespace creatures {
namespace {

using engine::Quat;
using engine::Vec3;
using testing::Rig;

// Parameter ids hashed at compile time, for the animator calls that take an id in place of a name.
constexpr uint32_t kIdle = engine::name_hash("Idle");
constexpr uint32_t kOnground = engine::name_hash("Onground");

// The ground under the creature: an infinite plane that answers rays on layer 8 only, or
// nothing at all. Records every ray it is asked for.
class FakeGround : public engine::PhysicsWorld {
 public:
  bool present = true;
  Vec3 point{0, 0, 0};
  Vec3 normal{0, 1, 0};
  struct Cast {
    Vec3 origin, direction;
    float max_distance;
    uint32_t mask;
  };
  // One entry per call in the order made, kept also for rays that miss, so that tests can check
  // both the arguments and that no ray was cast at all.
  std::vector<Cast> casts;

  // Intersects the ray with the plane through `point`. On a miss it returns false and leaves `hit`
  // untouched. The direction must have unit length, because t is handed out as the distance and
  // compared with max_distance.
  bool raycast(Vec3 origin, Vec3 direction, engine::RaycastHit& hit, float max_distance, uint32_t mask) override {
    casts.push_back({origin, direction, max_distance, mask});
    // The mask is a set of layer bits, and layer 8 is bit 8, value 256. A caller passing the plain
    // number 8 would select layer 3 and hit nothing.
    if (!present || !(mask & (1u << 8))) return false;
    const float along = engine::dot(direction, normal);
    // A ray parallel to the plane has no single intersection, and the division below would blow
    // up.
    if (std::fabs(along) < 1e-9f) return false;
    // From height 4 straight down onto a plane at height 1, the dot product is 1 - 4 = -3 and
    // along is -1, which gives t = 3. A negative t means that the plane lies behind the origin.
    const float t = engine::dot(point - origin, normal) / along;
    if (t < 0 || t > max_distance) return false;
    hit.point = origin + direction * t;
    hit.normal = normal;
    hit.distance = t;
    return true;
  }
};

// A rig of one species standing on a fake ground; `pose()` runs the pass once.
struct Posed {
  // The engine takes ownership of the ground and hands back a plain pointer, which stays usable as
  // long as the rig lives. Binding the rig here lets tests fetch bones before the first pass.
  explicit Posed(const std::string& class_name) : rig(class_name) {
    ground = static_cast<FakeGround*>(rig.engine.add_system(std::make_unique<FakeGround>()));
    rig.creature->bind_rig();
  }
  // The qualified name is required: inside the struct, a plain pose would find this member and not
  // the free function.
  void pose() { creatures::pose(*rig.creature); }
  Creature& c() { return *rig.creature; }
  engine::GameObject& body() { return *rig.body; }

  Rig rig;
  FakeGround* ground = nullptr;
};

// The same rotation written out as three axis rotations: about Y, then X, then Z.
Quat triple(float x, float y, float z) {
  // The order of the factors matters as soon as two angles are non-zero. Read from left to right,
  // each turn is about the axes already turned by the ones before it; in fixed axes the rightmost
  // factor acts first.
  return Quat::angle_axis(y, {0, 1, 0}) * Quat::angle_axis(x, {1, 0, 0}) * Quat::angle_axis(z, {0, 0, 1});
}

// Same rotation up to sign, within a small angle.
::testing::AssertionResult same_rotation(Quat a, Quat b) {
  // A quaternion and its negative describe the same rotation, hence the absolute value. The dot
  // product is the cosine of half the angle between the two, so the limit of 1 - 1e-6 accepts
  // about 0.16 degrees.
  const float d = std::fabs(engine::dot(a.normalized(), b.normalized()));
  if (d > 1 - 1e-6f) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "rotations differ by " << engine::angle_between(a, b) << " degrees";
}

// ---------------------------------------------------------------------------------------
// Bend shaping
// ---------------------------------------------------------------------------------------

TEST(BendShaping, GalliClampsYawToSixteenAndRollsFromTheClampedValues) {
  // Yaw is clamped before the roll is computed: 16 * 3 / 24 = 2. From the raw yaw the roll would
  // be 40 * 3 / 24 = 5.
  Posed p("galli_cs");
  p.c().spineYaw = 40;
  p.c().spinePitch = 3;
  p.pose();
  EXPECT_FLOAT_EQ(p.c().spineYaw, 16);
  EXPECT_FLOAT_EQ(p.c().spinePitch, 3);
  EXPECT_FLOAT_EQ(p.c().spineRoll, 16 * 3 / 24.0f);
  p.pose();  // the clamped value persists
  EXPECT_FLOAT_EQ(p.c().spineYaw, 16);
}

// Here the roll is computed first: 40 * 20 / 24 = 33.3, where the clamped values would give 25 *
// 12 / 24 = 12.5. The bend of Spine1 still uses 25 and 12, so the clamps have to fall between the
// roll and the bends.
TEST(BendShaping, BaryRollsFromTheUnclampedValuesButBendsWithTheClampedOnes) {
  Posed p("bary_cs");
  engine::GameObject* spine1 = p.c().bone(Bone::Spine1);
  // With no animated rotation underneath, the bone holds nothing but the bend after the pass.
  spine1->local_rotation = Quat::identity();
  p.c().spineYaw = 40;
  p.c().spinePitch = 20;
  p.pose();
  EXPECT_FLOAT_EQ(p.c().spineRoll, 40 * 20 / 24.0f);
  EXPECT_FLOAT_EQ(p.c().spineYaw, 25);
  EXPECT_FLOAT_EQ(p.c().spinePitch, 12);
  // Spine1 bends by (-P, 0, -Y - B) with B = 0 here.
  EXPECT_TRUE(same_rotation(spine1->local_rotation, triple(-12, 0, -25)));
}

TEST(BendShaping, OuraHasNoRoll) {
  Posed p("oura_cs");
  // A marker that has to survive the pass. Yaw and pitch are non-zero, so a computed roll would
  // overwrite it.
  p.c().spineRoll = 7;
  p.c().spineYaw = 10;
  p.c().spinePitch = 10;
  p.pose();
  EXPECT_EQ(p.c().spineRoll, 7);
}

TEST(BendShaping, LimitsAndOrderOfEverySpecies) {
  struct Case {
    const char* species;
    float yaw_in, pitch_in;
    float yaw, pitch, roll;
  };
  // Both inputs exceed their limits in each row, which makes the roll column reveal the order.
  // anky_cs multiplies the clamped 25 and -10, arge_cs the raw 20 and 8: 20 * 8 / 32 = 5, against
  // 12 * 5 / 32 = 1.875 if it clamped first.
  const Case cases[] = {
      {"anky_cs", 30, -20, 25, -10, 25 * -10 * 0.03125f},
      {"arge_cs", 20, 8, 12, 5, 20 * 8 * 0.03125f},
      {"brach_cs", -20, -8, -15, -5, -20 * -8 * 0.0625f},
      {"rap_cs", 20, 10, 16, 9, 16 * 9 / 24.0f},
      {"dime_cs", 35, 25, 30, 20, 30 * 20 * 0.03125f},
      {"dimo_cs", 25, -20, 20, -15, 25 * -20 / 24.0f},
      {"igua_cs", 35, -20, 30, -15, 30 * -15 * 0.015625f},
      {"kent_cs", -35, 20, -30, 15, -30 * 15 * 0.03125f},
      {"pachy_cs", 30, 15, 25, 12, 30 * 15 / 24.0f},
      {"para_cs", 25, 20, 20, 15, 20 * 15 * 0.015625f},
      {"proto_cs", 25, 20, 20, 15, 20 * 15 * 0.0625f},
      {"quet_cs", 20, 15, 15, 12, 20 * 15 / 24.0f},
      {"tric_cs", 25, -20, 20, -15, 20 * -15 * 0.0625f},
  };
  for (const Case& k : cases) {
    Posed p(k.species);
    p.c().spineYaw = k.yaw_in;
    p.c().spinePitch = k.pitch_in;
    p.pose();
    EXPECT_FLOAT_EQ(p.c().spineYaw, k.yaw) << k.species;
    EXPECT_FLOAT_EQ(p.c().spinePitch, k.pitch) << k.species;
    EXPECT_NEAR(p.c().spineRoll, k.roll, 1e-4f) << k.species;
  }
}

// Each pass moves balance a fraction of the way to a multiple of ang. With ang = 0 the target is
// 0, so 10 becomes 9.5 at 5 % a frame and 9.9 at 1 %. With ang = 0.5 a factor of -16 settles at
// -8.
TEST(BendShaping, LeanDecaysByTheSpeciesRateAndApproachesItsMultipleOfTheTurn) {
  struct Case {
    const char* species;
    float after_one_frame_from_10;  // ang = 0
    float settles_at;               // ang = 0.5, many frames
  };
  const Case cases[] = {
      {"galli_cs", 9.5f, -2},  // -4 * ang
      {"arge_cs", 9.9f, -8},   // -16 * ang, 1 % a frame
      {"brach_cs", 9.9f, -16},
      {"bary_cs", 9.5f, 4},    // 8 * ang
      {"anky_cs", 9.5f, -4},
      {"dimo_cs", 9.5f, 8},    // 16 * ang, within the flyers' limit
  };
  for (const Case& k : cases) {
    Posed p(k.species);
    p.c().balance = 10;
    p.pose();
    EXPECT_NEAR(p.c().balance, k.after_one_frame_from_10, 1e-5f) << k.species;
    p.c().ang = 0.5f;
    // The count is set by the slowest species. At 1 % a frame, 0.99 to the power 3000 leaves
    // practically nothing of the starting difference, while 500 frames would still leave more than
    // 0.1 of it for brach_cs.
    for (int i = 0; i < 3000; ++i) {
      p.c().ang = 0.5f;  // the slope correction must not move it: the fake ground is level
      p.pose();
    }
    EXPECT_NEAR(p.c().balance, k.settles_at, 1e-3f) << k.species;
  }
}

TEST(BendShaping, FlyersNeverLeanBeyondTen) {
  for (const char* species : {"dimo_cs", "ptera_cs", "quet_cs"}) {
    Posed p(species);
    float most = 0;
    for (int i = 0; i < 500; ++i) {
      // The turn reverses half way so that both signs are driven against the limit, each with a
      // target more than three times as large.
      p.c().ang = i < 250 ? 2.0f : -2.0f;  // target +-32
      p.pose();
      most = std::max(most, std::fabs(p.c().balance));
    }
    // Equality checks two things: the lean stays within 10, and it really gets there. An upper
    // bound alone would also pass if the lean did not move.
    EXPECT_FLOAT_EQ(most, 10) << species;
  }
}

// ---------------------------------------------------------------------------------------
// Bone bends
// ---------------------------------------------------------------------------------------

struct Values {
  // Filled by position in the bend test, so the order is fixed: spineYaw, spinePitch, spineRoll
  // and balance as they are after the pass, then the two flight angles.
  float Y, P, R, B, fly_roll, fly_pitch;
};

struct BendCase {
  const char* species;
  Bone bone;
  const char* state;  // "" for any
  // A function and not a fixed triple, because roll and balance are only known once the pass has
  // shaped them.
  std::function<Vec3(const Values&)> expected;  // the species' triple (x, y, z)
};

// One bone of each family, with the triple as the family's bend table gives it.
const BendCase kBendCases[] = {
    {"rap_cs", Bone::Neck2, "", [](const Values& v) { return Vec3{-v.P, v.R, v.B - v.Y}; }},
    {"rap_cs", Bone::Arm2, "", [](const Values& v) { return Vec3{0, 8 * v.P, 0}; }},
    {"galli_cs", Bone::Neck0, "", [](const Values& v) { return Vec3{-10 * v.P, v.R, v.B - 2 * v.Y}; }},
    {"comp_cs", Bone::Tail8, "", [](const Values& v) { return Vec3{0, 0, -v.B}; }},
    {"carn_cs", Bone::Spine1, "", [](const Values& v) { return Vec3{-v.P, 0, -v.Y - v.B}; }},
    {"igua_cs", Bone::Head, "", [](const Values& v) { return Vec3{v.P + v.R, -v.Y, v.R - v.Y + v.B}; }},
    {"oura_cs", Bone::Neck3, "", [](const Values& v) { return Vec3{v.P, v.B - v.Y, -v.Y}; }},
    {"anky_cs", Bone::Neck1, "", [](const Values& v) { return Vec3{v.P, -v.R, v.B - v.Y}; }},
    {"steg_cs", Bone::Spine2, "", [](const Values& v) { return Vec3{0, 0, v.B}; }},
    {"styra_cs", Bone::Neck3, "", [](const Values& v) { return Vec3{v.P, v.R, v.B - v.Y}; }},
    {"arge_cs", Bone::Neck1, "", [](const Values& v) { return Vec3{v.P / 14, v.R, v.Y / -7}; }},
    {"brach_cs", Bone::Neck11, "", [](const Values& v) { return Vec3{-v.P, 0, -v.Y}; }},
    {"dime_cs", Bone::Spine3, "", [](const Values& v) { return Vec3{0, 0, v.B}; }},
    {"pachy_cs", Bone::Head, "", [](const Values& v) { return Vec3{-v.P, v.R, -v.Y - v.B}; }},
    {"proto_cs", Bone::Spine0, "", [](const Values& v) { return Vec3{0, 0, 2 * v.B}; }},
    {"dimo_cs", Bone::Root, "", [](const Values& v) { return Vec3{v.fly_roll, v.fly_pitch, 0}; }},
    {"ptera_cs", Bone::WingL, "", [](const Values& v) { return Vec3{0, -1.5f * v.B, 0}; }},
    {"quet_cs", Bone::Neck5, "Glide", [](const Values& v) { return Vec3{-v.R, -v.P, -v.Y - v.B}; }},
    {"quet_cs", Bone::Neck5, "Walk", [](const Values& v) { return Vec3{-v.Y - v.B, -v.P * 0.5f, v.R}; }},
    {"quet_cs", Bone::Head, "Walk", [](const Values& v) { return Vec3{-v.Y - v.B, -v.P * 0.25f, v.R}; }},
};

TEST(BoneBends, RightMultiplyTheAnimatedRotationByTheSpeciesTriple) {
  // Deliberately neither identity nor about a single axis: with identity, multiplying the bend
  // from the left or from the right would give the same result and the test could not tell them
  // apart.
  const Quat animated = Quat::angle_axis(35, {0.3f, 1, -0.2f});
  for (const BendCase& k : kBendCases) {
    Posed p(k.species);
    // An empty string leaves the rig in its starting state. quet_cs needs a state, as its neck and
    // head use one triple in "Glide" and others in "Walk".
    if (*k.state) p.rig.play(k.state);
    engine::GameObject* bone = p.c().bone(k.bone);
    ASSERT_NE(bone, nullptr) << k.species << " " << bone_name(k.bone);
    bone->local_rotation = animated;
    // Yaw 6 and pitch 4 lie inside the narrowest limits, 12 and 5 in arge_cs, so no clamp alters
    // them. The balance of 3 does decay within the pass, which is why the expected triple is built
    // from values read back afterwards.
    p.c().spineYaw = 6;
    p.c().spinePitch = 4;
    p.c().balance = 3;
    p.c().flyRoll = 7;
    p.c().flyPitch = -5;
    p.pose();
    // The shaped values: every case stays inside its limits (spineRoll stays 0 in oura_cs).
    const Values v{p.c().spineYaw, p.c().spinePitch, p.c().spineRoll, p.c().balance, 7, -5};
    ASSERT_FLOAT_EQ(v.Y, 6) << k.species;
    ASSERT_FLOAT_EQ(v.P, 4) << k.species;
    const Vec3 e = k.expected(v);
    EXPECT_TRUE(same_rotation(bone->local_rotation, animated * triple(e.x, e.y, e.z)))
        << k.species << " " << bone_name(k.bone) << " " << k.state;
  }
}

// The bend is multiplied onto whatever rotation the bone holds, so a second pass without a rewrite
// would bend it twice. Yaw 10 is under the limit of 16 for rap_cs and persists, so both passes
// apply the same yaw.
TEST(BoneBends, NothingAccumulatesWhenTheAnimatorRewritesTheBones) {
  Posed p("rap_cs");
  engine::GameObject* neck = p.c().bone(Bone::Neck0);
  p.c().spineYaw = 10;
  neck->local_rotation = Quat::identity();
  p.pose();
  const Quat first = neck->local_rotation;
  neck->local_rotation = Quat::identity();
  p.pose();
  EXPECT_TRUE(same_rotation(neck->local_rotation, first));
}

TEST(BoneBends, BonesTheTableDoesNotListStayAsAnimated) {
  Posed p("anky_cs");  // its tail table stops at Tail5, which is also its last tail bone
  p.c().balance = 5;
  engine::GameObject* head = p.c().bone(Bone::Head);
  // Looked up by its path in the hierarchy, because this bone is not among those the bend table
  // names.
  engine::GameObject* unbound = p.body().find("Anky/root/spine0/spine1/spine2/spine3");
  ASSERT_NE(unbound, nullptr);
  unbound->local_rotation = Quat::identity();
  head->local_rotation = Quat::identity();
  p.pose();
  EXPECT_EQ(unbound->local_rotation, Quat::identity());
  // Shows that the pass did bend something. Without it, the untouched spine3 would prove nothing
  // if no bends had been applied.
  EXPECT_NE(head->local_rotation, Quat::identity());
}

// ---------------------------------------------------------------------------------------
// Rigid body
// ---------------------------------------------------------------------------------------

TEST(RigidBody, KinematicExactlyInTheRestingStates) {
  struct Case {
    const char* species;
    const char* resting;
    const char* moving;
  };
  const Case cases[] = {{"galli_cs", "SitLoop", "Walk"},   {"rap_cs", "Sleep+", "Run"},
                        {"bary_cs", "SleepToStand2", "Walk"}, {"arge_cs", "Die-", "Walk"},
                        {"pachy_cs", "StandToSleep-", "Walk"}, {"dimo_cs", "SleepToStand", "Flight"}};
  for (const Case& k : cases) {
    Posed p(k.species);
    engine::Rigidbody* rg = p.c().rg;
    // A non-zero start makes the zero velocity after the resting pass meaningful.
    rg->velocity = {1, 2, 3};
    p.rig.play(k.resting);
    p.pose();
    EXPECT_TRUE(rg->is_kinematic) << k.species << " " << k.resting;
    EXPECT_EQ(rg->velocity, Vec3::zero());
    EXPECT_TRUE(rg->freeze_rotation);
    // The same rig goes from resting to moving, so the flag has to be cleared again and not merely
    // set once.
    p.rig.play(k.moving);
    p.pose();
    EXPECT_FALSE(rg->is_kinematic) << k.species << " " << k.moving;
  }
}

// ---------------------------------------------------------------------------------------
// Ground following
// ---------------------------------------------------------------------------------------

TEST(GroundFollowing, CastsFromOneUnitAboveAlongTheCreaturesDownAxisOnLayerEight) {
  Posed p("bary_cs");
  p.body().set_position({2, 3, 4});
  p.body().set_rotation(Quat::euler(10, 30, 5));
  // Taken before the pass, because the pass turns the body toward the ground and the ray is cast
  // along the axis from before that turn.
  const Vec3 up = p.body().up();
  p.pose();
  ASSERT_EQ(p.ground->casts.size(), 1u);
  const FakeGround::Cast& cast = p.ground->casts[0];
  // Starting one unit above the pivot lets the ray still find ground that lies slightly above the
  // creature's own position.
  EXPECT_NEAR(engine::length(cast.origin - (Vec3{2, 3, 4} + up)), 0, 1e-5f);
  EXPECT_NEAR(engine::length(cast.direction + up), 0, 1e-5f);
  EXPECT_EQ(cast.max_distance, engine::kInfinity);
  EXPECT_EQ(cast.mask, 256u);
}

// Height is corrected at once, from 3 to 1 in a single pass, while the rotation covers only 2.5 %
// of the remaining way. On a 10 degree slope the first pass should tilt by about 0.25 degrees,
// well inside the bounds of 0.1 and 1.
TEST(GroundFollowing, PlantedSpeciesSitOnTheHitPointAndTiltSlowlyToTheSlope) {
  Posed p("bary_cs");
  p.ground->point = {0, 1, 0};
  p.ground->normal = Quat::euler(10, 0, 0) * Vec3::up();
  p.body().set_position({0, 3, 0});
  p.pose();
  EXPECT_NEAR(p.body().position().y, 1, 1e-5f);
  const float tilt = engine::angle_between(p.body().rotation(), Quat::identity());
  EXPECT_GT(tilt, 0.1f);
  EXPECT_LT(tilt, 1.0f);  // 2.5 % of the way
  for (int i = 0; i < 1000; ++i) p.pose();
  EXPECT_NEAR(engine::length(p.body().up() - p.ground->normal), 0, 1e-3f);
  EXPECT_NEAR(engine::mathf::delta_angle(p.body().euler_angles().y, 0), 0, 1e-2f);  // heading kept
}

// Heights after the pull (or kept, in a jump state) against the rounded scaled difference.
TEST(GroundFollowing, JumperIsGroundedWhenTheRoundedTenfoldHeightIsZeroOrLess) {
  struct Case {
    const char* state;
    // The walking rows divide by 0.9 to cancel the galli_cs pull: 0.04 / 0.9 becomes 0.04 after
    // the pass. Jump states keep their height, so their starts are used as written.
    float start;  // height above the hit point before the pass
    bool grounded;
  };
  const Case cases[] = {
      {"Walk", 0.04f / 0.9f, true},   // 0.04 after the pull: 0.4 rounds to 0
      {"Walk", 0.06f / 0.9f, false},  // 0.06: 0.6 rounds to 1
      {"JumpLoop", 0.05f, true},      // exactly one half rounds to the even 0
      {"JumpLoop", 0.15f, false},     // one and a half rounds to 2
      {"JumpLoop", -0.3f, true},      // below the hit point
  };
  for (const Case& k : cases) {
    Posed p("galli_cs");
    p.rig.play(k.state);
    // Starts at the opposite of the expected value, so the row fails if the pass does not write
    // the parameter.
    p.rig.anim->set_bool(kOnground, !k.grounded);
    p.body().set_position({0, k.start, 0});
    p.pose();
    EXPECT_EQ(p.rig.anim->get_bool(kOnground), k.grounded) << k.state << " " << k.start;
  }
}

TEST(GroundFollowing, JumperPullsItsHeightByTheSpeciesFactorOutsideTheJumpStates) {
  struct Case {
    const char* species;
    const char* state;
    // Equals the species' factor, since the start is 1 and the ground 0: galli_cs keeps 0.9 of its
    // height and comp_cs 0.75. An expected 1 means that the state switches the pull off.
    float after;  // from height 1 above a ground at 0
  };
  const Case cases[] = {
      {"galli_cs", "Walk", 0.9f},          {"comp_cs", "Walk", 0.75f},
      {"galli_cs", "StandJumpUp", 1},      {"galli_cs", "RunJumpUp", 1},
      {"galli_cs", "JumpLoop", 1},         {"rap_cs", "JumpLoopAttack", 1},
      {"galli_cs", "SitLoop", 0.9f},
  };
  for (const Case& k : cases) {
    Posed p(k.species);
    p.rig.play(k.state);
    p.body().set_position({0, 1, 0});
    p.pose();
    EXPECT_NEAR(p.body().position().y, k.after, 1e-5f) << k.species << " " << k.state;
  }
}

TEST(GroundFollowing, AirborneJumperLevelsOutGroundedOneTiltsToTheSurface) {
  const Vec3 slope = Quat::euler(0, 0, 20) * Vec3::up();
  {
    Posed p("rap_cs");
    p.rig.play("JumpLoop");
    p.ground->normal = slope;
    // Height 2 is far above the rounding limit and "JumpLoop" does not pull it down, so the
    // creature counts as airborne and the slope below must have no influence.
    p.body().set_position({0, 2, 0});
    p.body().set_rotation(Quat::euler(15, 40, 0));
    p.pose();
    EXPECT_NEAR(p.body().position().y, 2, 1e-5f);
    EXPECT_FALSE(p.rig.anim->get_bool(kOnground));
    // One pass goes a tenth of the way to the level rotation. Only pitch and roll are levelled, so
    // the heading of 40 degrees appears in both ends.
    const Quat expected = engine::nlerp(Quat::euler(15, 40, 0), Quat::euler(0, 40, 0), 0.1f);
    EXPECT_TRUE(same_rotation(p.body().rotation(), expected));
  }
  {
    Posed p("rap_cs");
    p.rig.play("Walk");
    p.ground->normal = slope;
    for (int i = 0; i < 300; ++i) p.pose();
    EXPECT_TRUE(p.rig.anim->get_bool(kOnground));
    EXPECT_NEAR(engine::length(p.body().up() - slope), 0, 1e-3f);
  }
}

TEST(GroundFollowing, IdleHundredStopsTheJumpersOnly) {
  for (const char* species : {"galli_cs", "comp_cs", "troo_cs"}) {
    Posed p(species);
    p.rig.anim->set_int(kIdle, 100);
    // At a height of 0.01 a normal pass would set this to true, as 0.1 rounds to 0. Staying false
    // shows that the ground step was skipped, and so does the untilted body over a 20 degree
    // slope.
    p.rig.anim->set_bool(kOnground, false);
    p.ground->normal = Quat::euler(20, 0, 0) * Vec3::up();
    p.body().set_position({0, 0.01f, 0});
    p.pose();
    EXPECT_EQ(p.body().position(), Vec3(0, 0.01f, 0)) << species;
    EXPECT_EQ(p.body().rotation(), Quat::identity()) << species;
    EXPECT_FALSE(p.rig.anim->get_bool(kOnground)) << species;
    EXPECT_TRUE(p.ground->casts.empty()) << species;
  }
  // The contrast: with the same Idle value a planted species and a flyer are still pulled from 0.5
  // down to 0.
  for (const char* species : {"bary_cs", "dimo_cs"}) {
    Posed p(species);
    p.rig.anim->set_int(kIdle, 100);
    p.body().set_position({0, 0.5f, 0});
    p.pose();
    EXPECT_NEAR(p.body().position().y, 0, 1e-5f) << species;
  }
}

TEST(GroundFollowing, FlyersKeepTheirHeightInFlightAndUseTheirOwnFactors) {
  struct Case {
    const char* species;
    const char* state;
    // From height 1 this is again the factor: 1 keeps the height in the air, 0 snaps dimo_cs to
    // the ground and 0.9 pulls ptera_cs down gradually.
    float after;  // from height 1
  };
  const Case cases[] = {{"dimo_cs", "Flight", 1}, {"dimo_cs", "Walk", 0},     {"ptera_cs", "Glide", 1},
                        {"ptera_cs", "Walk", 0.9f}, {"quet_cs", "Landing", 1}, {"quet_cs", "Fall", 1}};
  for (const Case& k : cases) {
    Posed p(k.species);
    p.rig.play(k.state);
    p.body().set_position({0, 1, 0});
    p.pose();
    EXPECT_NEAR(p.body().position().y, k.after, 1e-5f) << k.species << " " << k.state;
  }
  // dimo_cs turns with factor 1: it snaps to the level rotation in the air.
  Posed p("dimo_cs");
  p.rig.play("Flight");
  p.body().set_position({0, 5, 0});
  p.body().set_rotation(Quat::euler(30, 70, 10));
  p.pose();
  // At height 5 the creature is off the ground, so it turns to level and not to the surface. With
  // factor 1 a single pass removes the pitch of 30 and the roll of 10 and keeps the heading of 70.
  EXPECT_FALSE(p.rig.anim->get_bool(kOnground));
  EXPECT_TRUE(same_rotation(p.body().rotation(), Quat::euler(0, 70, 0)));
}

TEST(GroundFollowing, SlopeCorrectionStartsBeyondTwentyFiveDegrees) {
  struct Case {
    Vec3 tilt;  // Euler angles of the body, which the ground matches
    bool corrects;
    // Expected travel of one pass along the body's own axes. A steep pitch moves it forward or
    // back by 0.03 and a steep roll sideways.
    float forward, side;  // nudges
  };
  const Case cases[] = {
      {{25, 0, 0}, false, 0, 0},
      {{-25, 0, 0}, false, 0, 0},
      {{0, 0, 25}, false, 0, 0},
      {{30, 0, 0}, true, 0.03f, 0},       // dx = -30: f = lerp(0, 3, 0.01)
      {{-30, 0, 0}, true, -0.03f, 0},
      {{0, 0, 30}, true, 0, -0.03f},      // dz = -30: s = lerp(0, -3, 0.01)
      {{0, 0, -30}, true, 0, 0.03f},
  };
  for (const Case& k : cases) {
    Posed p("bary_cs");
    const Quat tilt = Quat::euler(k.tilt);
    p.ground->normal = tilt * Vec3::up();
    // Body and ground already agree, so following the ground changes neither height nor rotation,
    // and any movement left comes from the slope correction.
    p.body().set_rotation(tilt);
    p.c().ang = 0.5f;
    p.pose();
    // One pass moves ang 5 % of the way to 2 or -2: from 0.5 to 0.575 when the nudge goes to the
    // positive side, otherwise to 0.375. A pure pitch has side = 0 and therefore also turns toward
    // -2.
    const float ang = k.corrects ? engine::mathf::lerp(0.5f, k.side > 0 ? 2.0f : -2.0f, 0.05f) : 0.5f;
    EXPECT_FLOAT_EQ(p.c().ang, ang) << k.tilt.x << " " << k.tilt.z;
    const Vec3 moved = p.body().position();
    const Vec3 expected = tilt * Vec3{k.side, 0, k.forward};
    EXPECT_NEAR(engine::length(moved - expected), 0, 1e-5f) << k.tilt.x << " " << k.tilt.z;
  }
}

TEST(GroundFollowing, ARayThatHitsNothingChangesNothing) {
  for (const char* species : {"galli_cs", "bary_cs", "ptera_cs"}) {
    Posed p(species);
    p.ground->present = false;
    p.rig.anim->set_bool(kOnground, true);
    p.body().set_position({1, 5, 2});
    // Steep enough that a hit would bring in the slope correction, so the unchanged ang below
    // shows that this step depends on a hit too.
    p.body().set_rotation(Quat::euler(40, 10, 30));
    p.c().ang = 0.7f;
    p.pose();
    EXPECT_EQ(p.body().position(), Vec3(1, 5, 2)) << species;
    EXPECT_TRUE(same_rotation(p.body().rotation(), Quat::euler(40, 10, 30))) << species;
    EXPECT_TRUE(p.rig.anim->get_bool(kOnground)) << species;
    EXPECT_FLOAT_EQ(p.c().ang, 0.7f) << species;
  }
}

// A creature below a tilted object (a tracked page held at an angle) stands on that object's
// XZ plane as on level ground: heights, level and slope are measured in its parent's frame.
TEST(GroundFollowing, BelowATiltedObjectTheParentsFrameIsLevel) {
  const Quat tilt = Quat::euler(50, 20, -35);
  struct Case {
    const char* species;
    const char* state;
    Vec3 local;         // start, in the parent's frame
    Quat local_turn;    // start, relative to the parent
    float height;       // after one pass, in the parent's frame
    Quat settles_to;    // rotation relative to the parent after many passes
  };
  const Case cases[] = {
      {"galli_cs", "Walk", {0.3f, 1, -0.2f}, Quat::euler(0, 40, 0), 0.9f, Quat::euler(0, 40, 0)},
      {"rap_cs", "JumpLoop", {0, 2, 0}, Quat::euler(15, 40, 0), 2, Quat::euler(0, 40, 0)},
      {"bary_cs", "Walk", {0, 3, 0}, Quat::euler(0, -70, 0), 0, Quat::euler(0, -70, 0)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.species);
    Posed p(k.species);
    engine::GameObject* page = p.rig.engine.scene()->create_object("Page");
    page->local_position = {1, 2, 3};
    page->local_rotation = tilt;
    p.body().set_parent(page);
    // Assigned after parenting, so that the numbers are read in the page's frame and are not
    // affected by the change of parent.
    p.body().local_position = k.local;
    p.body().local_rotation = k.local_turn;
    // The plane passes through the page's origin along its tilted XZ plane. A height above the
    // ground is then simply the local y, which the checks below rely on.
    p.ground->point = page->transform_point({0, 0, 0});
    p.ground->normal = tilt * Vec3::up();
    p.rig.play(k.state);
    p.c().ang = 0.5f;
    p.pose();
    const Vec3 local = p.body().local_position;
    EXPECT_NEAR(local.y, k.height, 1e-4f);
    EXPECT_NEAR(local.x, k.local.x, 1e-4f);  // pulled straight down in the page's frame
    EXPECT_NEAR(local.z, k.local.z, 1e-4f);
    EXPECT_FLOAT_EQ(p.c().ang, 0.5f);        // the page's plane is no slope: no correction
    // Enough passes for the slow turns to settle. rap_cs loses its pitch of 15 and keeps its
    // heading, while the other two start level and must stay so.
    for (int i = 0; i < 300; ++i) p.pose();
    EXPECT_TRUE(same_rotation(p.body().local_rotation, k.settles_to));
    EXPECT_NEAR(p.body().local_position.x, k.local.x, 1e-3f);
  }
}

// ---------------------------------------------------------------------------------------
// Appearance
// ---------------------------------------------------------------------------------------

// The rig's renderers have 100 and 200 triangles.
TEST(Appearance, InfosCountsTheLastVisibleRenderer) {
  struct Case {
    const char* species;
    bool first_visible, second_visible;
    // rap_cs reports the last visible renderer's own count. The troo_cs, ovi_cs and quet_cs rows
    // expect 100 more: 200 with only the first visible, 300 with the second. When neither is
    // visible the earlier text stays.
    const char* infos;
  };
  const Case cases[] = {
      {"rap_cs", true, false, "100 triangles"},  {"rap_cs", true, true, "200 triangles"},
      {"rap_cs", false, true, "200 triangles"},  {"troo_cs", true, false, "200 triangles"},
      {"ovi_cs", false, true, "300 triangles"},  {"quet_cs", true, true, "300 triangles"},
      {"rap_cs", false, false, "earlier text"},
  };
  for (const Case& k : cases) {
    Posed p(k.species);
    p.c().infos = "earlier text";
    p.rig.renderers[0]->set_visible(k.first_visible);
    p.rig.renderers[1]->set_visible(k.second_visible);
    p.pose();
    EXPECT_EQ(p.c().infos, k.infos) << k.species << " " << k.first_visible << k.second_visible;
  }
}

TEST(Appearance, TexturesAndLevelOfDetailFollowTheSettingsEveryFrame) {
  for (const char* species : {"rap_cs", "troo_cs"}) {
    Posed p(species);
    p.c().BodySkin = skinselect::SkinB;
    p.c().EyesSkin = eyesselect::Type3;
    p.c().LodLevel = lodselect::Lod_2;
    p.pose();
    // In troo_cs the first renderer keeps the eye texture it was authored with, while its body
    // skin is still replaced. The other renderers take both from the settings.
    const bool first_apart = std::string(species) == "troo_cs";
    for (size_t i = 0; i < p.rig.renderers.size(); ++i) {
      EXPECT_EQ(p.rig.renderers[i]->material(0)->main_texture(), p.c().skin[1]) << species << i;
      EXPECT_EQ(p.rig.renderers[i]->material(1)->main_texture(),
                i == 0 && first_apart ? p.rig.authored_eyes[0] : p.c().eyes[3])
          << species << i;
    }
    EXPECT_EQ(p.c().lods->forced_lod(), 2);
    // Changed on the same rig after a forced level, to show that the next pass releases it again:
    // Auto maps to -1.
    p.c().LodLevel = lodselect::Auto;
    p.pose();
    EXPECT_EQ(p.c().lods->forced_lod(), -1);
  }
}

TEST(Appearance, SkinIndexBeyondTheTexturesLeavesTheMaterial) {
  Posed p("rap_cs");
  // Puts a valid texture in place first. The second pass, with an index past the end, then has
  // something to leave alone.
  p.pose();
  p.c().BodySkin = static_cast<skinselect>(7);
  p.pose();
  EXPECT_EQ(p.rig.renderers[0]->material(0)->main_texture(), p.c().skin[0]);
}

TEST(Appearance, ScaleAndMassFollowScale) {
  struct Case {
    const char* species;
    float mass;  // at scale 0.5
  };
  const Case cases[] = {{"rap_cs", 4}, {"dimo_cs", 1}, {"bary_cs", 10}, {"dime_cs", 3},
                        {"pachy_cs", 6}, {"proto_cs", 5}, {"comp_cs", 4}};
  for (const Case& k : cases) {
    Posed p(k.species);
    p.c().scale = 0.5f;
    p.pose();
    EXPECT_EQ(p.body().local_scale, Vec3(0.5f, 0.5f, 0.5f)) << k.species;
    EXPECT_FLOAT_EQ(p.c().rg->mass, k.mass) << k.species;
  }
}

// ---------------------------------------------------------------------------------------
// Every species, many frames
// ---------------------------------------------------------------------------------------

TEST(Posing, EverySpeciesStaysFiniteOnAHillsideOverManyFrames) {
  for (const Species* s : all_species()) {
    Posed p(s->class_name());
    p.ground->normal = engine::normalize({0.3f, 1, 0.2f});
    p.body().set_position({0, 2, 0});
    for (int i = 0; i < 2000; ++i) {
      // The amplitudes of 50 and 30 exceed the limits tested above, and each input has its own
      // frequency, so over 2000 frames the pass meets many combinations of clamped and free
      // values.
      p.c().spineYaw = 50 * std::sin(i * 0.01f);
      p.c().spinePitch = 30 * std::cos(i * 0.013f);
      p.c().ang = 2 * std::sin(i * 0.007f);
      p.c().flyRoll = 10 * std::sin(i * 0.02f);
      p.pose();
    }
    const Vec3 pos = p.body().position();
    const Quat rot = p.body().rotation();
    // Summing is enough: one infinite or NaN component makes the whole sum non-finite.
    EXPECT_TRUE(std::isfinite(pos.x + pos.y + pos.z)) << s->class_name();
    EXPECT_TRUE(std::isfinite(rot.x + rot.y + rot.z + rot.w)) << s->class_name();
    EXPECT_TRUE(std::isfinite(p.c().balance + p.c().spineRoll + p.c().ang)) << s->class_name();
    // Close to the ground below it (the slope is gentle, under 25 degrees).
    const float ground_y = -(0.3f * pos.x + 0.2f * pos.z);
    // The plane through the origin with normal (0.3, 1, 0.2) satisfies 0.3x + y + 0.2z = 0, which
    // gives the ground height at the creature's x and z. The tolerance leaves room for species
    // that are pulled down by a factor and not snapped.
    EXPECT_NEAR(pos.y, ground_y, 0.1f) << s->class_name();
  }
}

}  // namespace
}  // namespace creatures
