/*
 * Casts rays into small scenes built with the fixture's helpers and compares the collider, point,
 * normal and distance with values worked out by geometry. Layer masks decide which colliders a ray
 * may meet, and layer 8 serves as the usual target. Several tests move an object or switch it off
 * and cast again at once, so the query has to pick up such changes itself; a change of layer is
 * followed by a physics step before the next cast. Tests that loop over cases in one scene destroy
 * their objects and run a frame of zero length, or the next case's rays would meet leftovers.
 */
#include <vector>

#include "physics_fixture.h"

namespace physics_test {

namespace {

using RaycastTest = PhysicsFixture;

// Masks hold one bit per layer number, so this one selects layer 8 alone, the layer passed to the
// helpers below.
constexpr uint32_t kGround = 1u << 8;

TEST_F(RaycastTest, SlopedMeshGivesPointAndNormalOfTheSurface) {
  const float slope = std::tan(30 * kDeg2Rad);
  struct Case {
    const char* what;
    Vec3 scale;
    float x;  // where the ray comes down
  } cases[] = {
      {"unscaled", {1, 1, 1}, 2},
      {"stretched vertically", {1, 2, 1}, 2},
      {"stretched sideways", {3, 1, 1}, -4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameObject* ground = object("Ground", {0, 0, 0}, 8);
    ground->local_scale = c.scale;
    auto* mc = ground->add_component<MeshCollider>();
    mc->mesh = slope_mesh(slope);

    // Surface: y = x * slope * sy / sx; normal along (-slope * sy / sx, 1, 0).
    float k = slope * c.scale.y / c.scale.x;
    RaycastHit hit;
    ASSERT_TRUE(raycast(engine, {c.x, 20, 1}, {0, -1, 0}, hit, kInfinity, kGround));
    // In the sideways case k = 0.577 / 3 = 0.192, so the ray at x = -4 meets the surface at y =
    // -0.770 after 20.770 units.
    expect_near(hit.point, {c.x, c.x * k, 1}, 1e-3f, "point");
    // The scale changes the slope, so the normal has to be derived from the scaled surface;
    // scaling the unscaled normal like a point would tilt it the wrong way.
    expect_near(hit.normal, normalize({-k, 1, 0}), 1e-4f, "normal");
    EXPECT_NEAR(hit.distance, 20 - c.x * k, 1e-3f);
    EXPECT_EQ(hit.object(), ground);
    // The next case casts with the same mask at much the same place, so this ground has to be gone
    // by then.
    engine.destroy(ground);
    engine.frame(0);
  }
}

TEST_F(RaycastTest, PrimitivesFollowTheirObjectsPose) {
  BoxCollider* tilted = box("Tilted", {0, 0, 0}, {4, 1, 4}, 8);
  tilted->game_object().set_euler_angles({0, 0, 20});
  SphereCollider* ball = sphere("Ball", {10, 0, 0}, 0.5f, 8);
  // The world radius becomes 0.5 * 2 = 1, which puts the top at y = 1, and at y = 5 once the ball
  // has moved to height 4.
  ball->game_object().local_scale = {2, 2, 2};
  // The floor shares the mask with the other two and lies beneath them, so a ray that missed its
  // shape would report the floor instead of nothing.
  auto* plane = object("Floor", {0, -3, 0}, 8)->add_component<PlaneCollider>();

  RaycastHit hit;
  ASSERT_TRUE(raycast(engine, {0, 10, 0}, {0, -1, 0}, hit, kInfinity, kGround));
  EXPECT_EQ(hit.collider, tilted);
  expect_near(hit.normal, tilted->game_object().up(), 1e-3f, "box top follows the rotation");
  // The top face is 0.5 from the centre along its normal; straight up, at 20 degrees, that is 0.5
  // / cos(20) = 0.532.
  EXPECT_NEAR(hit.point.y, 0.5f / std::cos(20 * kDeg2Rad), 1e-3f);

  ASSERT_TRUE(raycast(engine, {10, 10, 0}, {0, -1, 0}, hit, kInfinity, kGround));
  EXPECT_EQ(hit.collider, ball);
  expect_near(hit.point, {10, 1, 0}, 1e-3f, "scaled sphere");

  ASSERT_TRUE(raycast(engine, {-20, 10, 5}, {0, -1, 0}, hit, kInfinity, kGround));
  EXPECT_EQ(hit.collider, plane);
  expect_near(hit.point, {-20, -3, 5}, 1e-5f, "plane");
  expect_near(hit.normal, {0, 1, 0}, 1e-6f, "plane normal");

  // Moving the object moves the collider, without waiting for a physics step.
  ball->game_object().local_position = {30, 4, 0};
  ASSERT_TRUE(raycast(engine, {30, 10, 0}, {0, -1, 0}, hit, kInfinity, kGround));
  expect_near(hit.point, {30, 5, 0}, 1e-3f, "moved sphere");
}

TEST_F(RaycastTest, MaskSelectsLayers) {
  box("Ground", {0, -0.5f, 0}, {10, 1, 10}, 8);
  box("Dino", {0, 2, 0}, {1, 1, 1}, 0);
  // A trigger, and still expected as a hit: these rays do not pass through triggers.
  box("Water", {0, 1, 0}, {10, 0.2f, 10}, 4, true);
  struct Case {
    uint32_t mask;
    const char* expected;  // nullptr: no hit
  } cases[] = {
      {kGround, "Ground"},       {1u << 0, "Dino"},     {1u << 4, "Water"},
      {kAllLayers, "Dino"},      {1u << 3, nullptr},    {kGround | (1u << 4), "Water"},
  };
  // Seen from above, the tops come in the order Dino 2.5, Water 1.1, Ground 0. A mask with several
  // layers must therefore give the highest box it admits, as Water does for layers 4 and 8.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    RaycastHit hit;
    bool got = raycast(engine, {0, 10, 0}, {0, -1, 0}, hit, kInfinity, c.mask);
    if (!c.expected) {
      EXPECT_FALSE(got);
    } else {
      ASSERT_TRUE(got);
      EXPECT_EQ(hit.object()->name, c.expected);
    }
  }
}

// Objects that change layer or move far away: the ray finds them on their new layer after a
// step, at their new pose, and no longer on the old one; planes of several layers compete.
TEST_F(RaycastTest, ObjectsChangingLayerAreFoundWhereTheyAreNow) {
  box("Ground", {0, -5, 0}, {10, 1, 10}, 8);
  BoxCollider* rock = box("Rock", {20, 0, 0}, {1, 1, 1}, 0);
  GameObject& r = rock->game_object();
  RaycastHit hit;
  const Vec3 above_rock{20, 10, 0};
  // The ground box reaches only to x = 5, so at x = 20 there is nothing on layer 8 until the rock
  // changes over.
  EXPECT_FALSE(raycast(engine, above_rock, {0, -1, 0}, hit, kInfinity, kGround));
  ASSERT_TRUE(raycast(engine, above_rock, {0, -1, 0}, hit, kInfinity, 1u << 0));
  EXPECT_EQ(hit.collider, rock);

  r.layer = 8;
  r.local_position = {20, -30000, 0};
  steps(1);
  ASSERT_TRUE(raycast(engine, above_rock, {0, -1, 0}, hit, kInfinity, kGround)) << "far below, new layer";
  EXPECT_EQ(hit.collider, rock);
  // From y = 10 down to the rock's top at -29999.5. Floats of this size are about 0.002 apart,
  // hence the wider tolerance.
  EXPECT_NEAR(hit.distance, 30009.5f, 0.05f);
  EXPECT_FALSE(raycast(engine, above_rock, {0, -1, 0}, hit, kInfinity, 1u << 0)) << "old layer";

  r.local_position = {20, 0, 0};  // no step: the query itself sees the move
  ASSERT_TRUE(raycast(engine, above_rock, {0, -1, 0}, hit, kInfinity, kGround));
  EXPECT_NEAR(hit.point.y, 0.5f, 1e-3f);

  auto* low = object("Low", {0, -10, 0}, 3)->add_component<PlaneCollider>();
  auto* high = object("High", {0, -8, 0}, 5)->add_component<PlaneCollider>();
  const uint32_t planes = (1u << 3) | (1u << 5);
  const Vec3 beside{50, 10, 0};
  ASSERT_TRUE(raycast(engine, beside, {0, -1, 0}, hit, kInfinity, planes));
  EXPECT_EQ(hit.collider, high);
  // With the upper plane on layer 6, the mask of layers 3 and 5 leaves only the lower one,
  // although the upper is still in the ray's way.
  high->game_object().layer = 6;
  steps(1);
  ASSERT_TRUE(raycast(engine, beside, {0, -1, 0}, hit, kInfinity, planes));
  EXPECT_EQ(hit.collider, low);
  ASSERT_TRUE(raycast(engine, beside, {0, -1, 0}, hit, kInfinity, 1u << 6));
  EXPECT_EQ(hit.collider, high);
}

// A few colliders on the ray's layers are tested one by one, many are found through the
// broadphase: both give the same answers, with the same herd on another layer.
TEST_F(RaycastTest, RowsOfFewOrManyCollidersGiveTheSameHits) {
  for (int count : {4, 40}) {
    SCOPED_TRACE(count);
    std::vector<GameObject*> made;
    for (int i = 0; i < count; ++i) made.push_back(&box("Post", {i * 3.0f, 0, 0}, {1, 2, 1}, 8)->game_object());
    // These stand in the same columns as the posts but rise to y = 2.5 against the posts' 1, so a
    // ray that ignored the mask would stop too high.
    for (int i = 0; i < 30; ++i) made.push_back(&box("Dino", {i * 3.0f, 0.5f, 0}, {0.5f, 4, 0.5f}, 0)->game_object());
    RaycastHit hit;
    ASSERT_TRUE(raycast(engine, {3, 10, 0}, {0, -1, 0}, hit, kInfinity, kGround));
    // The posts were pushed first, so made[i] is the post at x = 3 * i. Even the smaller count of
    // 4 covers the indices 0 to 3 used here.
    EXPECT_EQ(hit.object(), made[1]);
    EXPECT_NEAR(hit.point.y, 1, 1e-3f);
    EXPECT_FALSE(raycast(engine, {3, 0, 0}, {0, -1, 0}, hit, kInfinity, kGround)) << "leaving a post from inside";
    ASSERT_TRUE(raycast(engine, {-10, 0.5f, 0}, {1, 0, 0}, hit, kInfinity, kGround)) << "sideways: the nearest";
    EXPECT_EQ(hit.object(), made[0]);
    // The row runs along the ray, so every post is a candidate; the first one's near face lies at
    // x = -0.5, 9.5 from the start.
    EXPECT_NEAR(hit.distance, 9.5f, 1e-3f);
    made[2]->local_position.y = -20;
    ASSERT_TRUE(raycast(engine, {6, 10, 0}, {0, -1, 0}, hit, kInfinity, kGround)) << "moved, no step";
    EXPECT_NEAR(hit.point.y, -19, 1e-3f);
    made[3]->local_position.y = -30;
    steps(1);
    ASSERT_TRUE(raycast(engine, {9, 10, 0}, {0, -1, 0}, hit, kInfinity, kGround)) << "moved, then a step";
    EXPECT_NEAR(hit.point.y, -29, 1e-3f);
    // Posts are 1 wide and 3 apart, so x = 1.5 falls in the gap from 0.5 to 2.5.
    EXPECT_FALSE(raycast(engine, {1.5f, 10, 0}, {0, -1, 0}, hit, kInfinity, kGround)) << "between posts";
    for (GameObject* o : made) engine.destroy(o);
    engine.frame(0);
  }
}

TEST_F(RaycastTest, LengthLimitsAndMisses) {
  box("Far", {0, -50000, 0}, {10, 2, 10}, 8);
  box("Around", {0, 0, 0}, {4, 4, 4}, 8, true);  // a ray leaving a collider does not hit it
  RaycastHit hit;
  ASSERT_TRUE(raycast(engine, {0, 0, 0}, {0, -1, 0}, hit, kInfinity, kGround)) << "unlimited length";
  EXPECT_EQ(hit.object()->name, "Far");
  // The box is 2 high, so its top is at -50000 + 1. The limit of 100 below falls short of this
  // distance, and the limit of 50000 just reaches it.
  EXPECT_NEAR(hit.distance, 49999, 0.05f);
  EXPECT_NEAR(hit.point.y, -49999, 0.05f);
  EXPECT_FALSE(raycast(engine, {0, 0, 0}, {0, -1, 0}, hit, 100, kGround)) << "too short";
  EXPECT_TRUE(raycast(engine, {0, 0, 0}, {0, -3, 0}, hit, 50000, kGround)) << "direction need not be unit";
  EXPECT_FALSE(raycast(engine, {0, 0, 0}, {0, 1, 0}, hit, kInfinity, kGround)) << "pointing away";
  EXPECT_FALSE(raycast(engine, {20, 0, 0}, {0, -1, 0}, hit, kInfinity, kGround)) << "beside it";
  // A zero vector cannot be normalized, so it has to count as a miss and not give a hit with NaN
  // values.
  EXPECT_FALSE(raycast(engine, {0, 0, 0}, {0, 0, 0}, hit, kInfinity, kGround)) << "no direction";
}

TEST_F(RaycastTest, DisabledAndInactiveCollidersAreNotHit) {
  BoxCollider* b = box("Ground", {0, 0, 0}, {4, 1, 4}, 8);
  RaycastHit hit;
  // No frame or step runs between the switches and the casts, so each query must go by the current
  // state of the component and its object.
  b->set_enabled(false);
  EXPECT_FALSE(raycast(engine, {0, 10, 0}, {0, -1, 0}, hit));
  b->set_enabled(true);
  EXPECT_TRUE(raycast(engine, {0, 10, 0}, {0, -1, 0}, hit));
  b->game_object().set_active(false);
  EXPECT_FALSE(raycast(engine, {0, 10, 0}, {0, -1, 0}, hit));
  b->game_object().set_active(true);
  EXPECT_TRUE(raycast(engine, {0, 10, 0}, {0, -1, 0}, hit));
}

TEST_F(RaycastTest, WithoutPhysicsServiceNothingIsHit) {
  Engine bare;
  RaycastHit hit;
  EXPECT_FALSE(raycast(bare, {0, 10, 0}, {0, -1, 0}, hit));
}

TEST_F(RaycastTest, MeshColliderTakesTheRenderersMeshAndSkipsBrokenTriangles) {
  GameObject* o = object("Model", {0, 0, 0}, 8);
  auto mesh = slope_mesh(0);
  // The mesh has four vertices. Only the triangle with index 99 may be dropped; the two sound ones
  // still have to carry the hit at y = 0.
  mesh->indices.insert(mesh->indices.end(), {0, 1, 99});  // names a missing vertex
  o->add_component<MeshRenderer>()->mesh = mesh;
  // Its mesh is left unset, which is what makes it take the one of the renderer added before it.
  o->add_component<MeshCollider>();
  RaycastHit hit;
  ASSERT_TRUE(raycast(engine, {1, 5, 1}, {0, -1, 0}, hit, kInfinity, kGround));
  EXPECT_NEAR(hit.point.y, 0, 1e-4f);
}

}  // namespace

}  // namespace physics_test

namespace physics_test {
namespace {

// Ray casts against primitive shapes are exact as the plane's are: the hit lies on the surface
// to float precision whatever the size of the shape and the length of the ray.
TEST_F(RaycastTest, HitsOnBoxesAreExactForVeryLargeAndVerySmallBoxes) {
  struct Case {
    const char* what;
    Vec3 centre, size;
    float step;  // between the rays' columns
  } cases[] = {
      {"ground 4000 x 1 x 4000", {0, -0.5f, 0}, {4000, 1, 4000}, 397},
      {"ground 1e6 wide", {0, -0.5f, 0}, {1e6f, 1, 1e6f}, 99000},
      {"40-unit box", {0, -0.5f, 0}, {40, 1, 40}, 3.9f},
      {"millimetre box", {0, -0.0005f, 0}, {0.001f, 0.001f, 0.001f}, 0.00009f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameObject* ground = &box("Ground", c.centre, c.size, 8)->game_object();
    const float top = c.centre.y + c.size.y / 2;
    float worst = 0;
    // The steps give about ten columns whatever the size. They stay within 45 percent of the width
    // to either side, and z at half of x keeps them on the face too.
    for (float x = -c.size.x * 0.45f; x <= c.size.x * 0.45f; x += c.step) {
      for (float height : {1.0f, 0.01f, 100.0f}) {
        RaycastHit hit;
        // Start heights are multiples of the box's thickness: the millimetre box gets rays from
        // 0.00001 to 0.1 above it, the grounds from 0.01 to 100.
        const float from = top + height * c.size.y;
        ASSERT_TRUE(raycast(engine, {x, from, x * 0.5f}, {0, -1, 0}, hit, kInfinity, kGround)) << x;
        worst = std::max({worst, std::fabs(hit.point.y - top), std::fabs(hit.distance - (from - top))});
        EXPECT_EQ(hit.normal, (Vec3{0, 1, 0}));
        EXPECT_FLOAT_EQ(hit.point.x, x);
      }
    }
    // The top works out to 0 in all four cases, as in -0.5 + 1 / 2, so 1e-6 is the limit in force;
    // the relative part would count only for a top more than 1 from zero.
    EXPECT_LE(worst, std::max(1e-6f, std::fabs(top) * 1e-6f)) << "largest error of a hit";
    // From the side, along X: the near face, exactly.
    RaycastHit side;
    ASSERT_TRUE(raycast(engine, {-c.size.x, top - c.size.y / 4, 0}, {1, 0, 0}, side, kInfinity, kGround));
    // The ray starts a whole width left of the centre, so for the 4000-unit ground it goes from x
    // = -4000 to the face at -2000.
    EXPECT_FLOAT_EQ(side.point.x, -c.size.x / 2);
    EXPECT_EQ(side.normal, (Vec3{-1, 0, 0}));
    engine.destroy(ground);
    engine.frame(0);
  }
}

TEST_F(RaycastTest, HitsOnRotatedScaledBoxesSpheresAndCapsulesLieOnTheirSurfaces) {
  // A box turned 30 degrees about Z, scaled 2 along its own X: its top face is the plane through
  // the centre + 0.5 * up with normal up.
  BoxCollider* tilted = box("Tilted", {5, 1, 0}, {3, 1, 3}, 8);
  tilted->game_object().set_euler_angles({0, 0, 30});
  tilted->game_object().local_scale = {2, 1, 1};
  SphereCollider* ball = sphere("Ball", {-20, 2, 0}, 1.5f, 8);
  auto* capsule = object("Capsule", {40, 3, 0}, 8)->add_component<CapsuleCollider>();
  capsule->radius = 0.5f;
  capsule->height = 4;
  capsule->direction = 0;  // along X: a cylinder from x = 38.5 to 41.5 with half spheres at the ends
  steps(1);

  const Vec3 up = tilted->game_object().up();
  for (float dx : {-1.0f, 0.0f, 1.5f}) {
    RaycastHit hit;
    ASSERT_TRUE(raycast(engine, {5 + dx, 10, 0.3f}, {0, -1, 0}, hit, kInfinity, kGround));
    EXPECT_EQ(hit.collider, tilted);
    // The signed distance from the plane of the top face, which checks the hit without needing its
    // expected height for each dx.
    EXPECT_NEAR(dot(hit.point - (Vec3{5, 1, 0} + up * 0.5f), up), 0, 1e-5f) << dx;
    expect_near(hit.normal, up, 1e-6f, "the top face's normal");
  }
  // The last offset nearly grazes the ball of radius 1.5, where a small error along the ray shifts
  // the hit most.
  for (float off : {0.0f, 0.7f, 1.4f}) {
    RaycastHit hit;
    ASSERT_TRUE(raycast(engine, {-20 + off, 10, 0}, {0, -1, 0}, hit, kInfinity, kGround));
    EXPECT_EQ(hit.collider, ball);
    EXPECT_NEAR(length(hit.point - Vec3{-20, 2, 0}), 1.5f, 1e-6f) << off;
    expect_near(hit.normal, (hit.point - Vec3{-20, 2, 0}) / 1.5f, 1e-6f, "sphere normal");
  }
  // The first two rays meet the cylinder at 3 + 0.5. The third is 0.25 past its end, on the half
  // sphere, at 3 + sqrt(0.25 - 0.0625) = 3.433; the capsule ends at x = 42.
  struct CapsuleRay {
    float x;
    float expected_y;
  } capsule_rays[] = {{40, 3.5f}, {41.2f, 3.5f}, {41.75f, 3 + std::sqrt(0.25f - 0.25f * 0.25f)}};
  for (const CapsuleRay& r : capsule_rays) {
    RaycastHit hit;
    ASSERT_TRUE(raycast(engine, {r.x, 10, 0}, {0, -1, 0}, hit, kInfinity, kGround));
    EXPECT_EQ(hit.collider, capsule);
    EXPECT_NEAR(hit.point.y, r.expected_y, 1e-6f) << r.x;
  }
  RaycastHit miss;
  EXPECT_FALSE(raycast(engine, {42.1f, 10, 0}, {0, -1, 0}, miss, kInfinity, kGround)) << "past the capsule's end";
  EXPECT_FALSE(raycast(engine, {-20, 2, 0}, {0, -1, 0}, miss, kInfinity, kGround)) << "from inside the sphere";
}

}  // namespace
}  // namespace physics_test
