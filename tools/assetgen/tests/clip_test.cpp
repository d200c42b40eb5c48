// What the clips show: states read by name, feet that step, falls that end on the flank,
// wings that beat.
#include <cmath>

#include "engine/model/model.h"
#include "fixture.h"
#include "states.h"

namespace assetgen::testing {
namespace {

// The table cases go through clip_plan() without events, so only the name and the traits decide.
// "Rise1" appears with both traits because the same name means revival on one animal and rearing
// up on the other.
TEST(ClipPlans, StateNamesReadAsTheirBodyLanguage) {
  Traits ground;
  Traits rearing;
  rearing.rears = true;
  struct Case {
    const char* state;
    const Traits* traits;
    Base from, to;
    bool loop;
  };
  const Case cases[] = {
      {"Walk", &ground, Base::Walk, Base::Walk, true},
      {"Walk-", &ground, Base::Back, Base::Back, true},
      {"Strafe1+", &ground, Base::Strafe, Base::Strafe, true},
      {"Die2", &ground, Base::Stand, Base::Dead, false},
      {"Rise1", &ground, Base::Dead, Base::Stand, false},      // revival
      {"Rise1", &rearing, Base::Stand, Base::Rear, false},     // rearing up
      {"Die1-", &rearing, Base::Dead, Base::Stand, false},     // the ornithopods' revival
      {"Stand2ToSleep", &ground, Base::Stand, Base::Sleep, false},
      {"Stand2ToSleep-", &ground, Base::Sleep, Base::Stand, false},
      {"Sitting+", &ground, Base::Stand, Base::Sit, false},
      {"SleepLoop", &ground, Base::Sleep, Base::Sleep, true},
      {"StandJumpUp", &ground, Base::Crouch, Base::Air, false},
      {"JumpLoop", &ground, Base::Air, Base::Air, true},
      {"RunToFlight", &ground, Base::Run, Base::Fly, false},
      {"Stationary", &ground, Base::Hover, Base::Hover, true},
      {"Landing", &ground, Base::Hover, Base::Stand, false},
      {"EatB", &ground, Base::Eat, Base::Eat, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    const ClipPlan s = clip_plan(c.state, *c.traits, {});
    EXPECT_EQ(s.from.base, c.from);
    EXPECT_EQ(s.to.base, c.to);
    EXPECT_EQ(s.loop, c.loop);
  }
  EXPECT_EQ(clip_plan("Strafe+", ground, {}).from.side, -1) << "'+' strafes to the left";
  const ClipPlan bite = clip_plan("StandE", ground, {{"Bite", 4}, {"Bite", 7}});
  // Ends the test if an accent is missing, since the next line reads the second one.
  ASSERT_EQ(bite.overlays.size(), 2u);
  EXPECT_FLOAT_EQ(bite.overlays[1].time, 7.0f / 15.0f) << "accents land on the sound's frame";
}

// Returns -1, which is no valid index, when the name is missing; rotation() should then find no
// channel and the caller's ASSERT_TRUE reports it.
int node(const engine::ModelData& m, const std::string& name) {
  for (size_t i = 0; i < m.nodes.size(); ++i)
    if (m.nodes[i].name == name) return static_cast<int>(i);
  return -1;
}

// The pointer goes into `m.animations`, so it holds only while the model lives and that list is
// unchanged.
const engine::ModelAnimation* clip(const engine::ModelData& m, const std::string& name) {
  for (const auto& a : m.animations)
    if (a.name == name) return &a;
  return nullptr;
}

const engine::ModelChannel* rotation(const engine::ModelAnimation& a, int node) {
  for (const auto& c : a.channels)
    if (c.node == node && c.property == engine::CurveProperty::Rotation) return &c;
  return nullptr;
}

// Takes unit quaternions. A quaternion and its negative are the same rotation, hence the absolute
// value; the cap at 1 keeps rounding from handing acos a value outside its range. A dot product of
// 0.866 gives about 60 degrees.
float angle_deg(engine::Vec4 a, engine::Vec4 b) {
  const float d = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
  return 2 * std::acos(std::min(1.0f, d)) * engine::kRad2Deg;
}

// Measures from the first key, not from end to end: a limb that goes 15 degrees to either side of
// its first pose gives 15. A channel without keys gives 0.
float swing(const engine::ModelChannel& c) {
  float most = 0;
  for (const auto& v : c.values) most = std::max(most, angle_deg(v, c.values[0]));
  return most;
}

// Reads the finished models from the asset root, so the files must exist before the test runs. A
// failed ASSERT leaves the loop, and the species after it are not checked.
TEST(Clips, FeetStepInTheWalkTheDeadLieOnTheirFlankWingsBeat) {
  for (const creatures::Species* s : creatures::all_species()) {
    SCOPED_TRACE(s->class_name());
    auto m = engine::read_gltf(asset_root() / paths_of(*s).model());
    ASSERT_TRUE(m) << m.error();
    const auto* walk = clip(*m, "Walk");
    ASSERT_TRUE(walk);
    const auto* thigh = rotation(*walk, node(*m, "left leg0"));
    ASSERT_TRUE(thigh);
    EXPECT_GT(swing(*thigh), 20.0f) << "the hind leg swings";
    const auto* die = clip(*m, clip(*m, "Die1") ? "Die1" : "Die");
    ASSERT_TRUE(die);
    const auto* root = rotation(*die, node(*m, "root"));
    ASSERT_TRUE(root);
    const engine::Vec4 last = root->values.back();
    // {0, 0, 0, 1} is the quaternion of no rotation, so this is how far the root has turned by the
    // last key.
    EXPECT_GT(angle_deg(last, {0, 0, 0, 1}), 60.0f) << "lies on its side at the end";
    // Species without this clip skip the wing check.
    if (const auto* flight = clip(*m, "Flight")) {
      const auto* wing = rotation(*flight, node(*m, "right wing0"));
      ASSERT_TRUE(wing);
      EXPECT_GT(swing(*wing), 40.0f) << "wing beats";
    }
  }
}

}  // namespace
}  // namespace assetgen::testing
