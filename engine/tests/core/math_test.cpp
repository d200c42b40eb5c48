/*
 * Pins down the conventions of the math library: a left-handed frame with Y up, angles in degrees,
 * Euler order Z, X, Y, and readback between 0 and 360. It also checks scalar helpers at their
 * edges, blending of rotations, matrix inversion and seeded random ranges. Expected values are
 * mostly worked out by hand, and vectors are compared with a small tolerance.
 */
#include <gtest/gtest.h>

#include "engine/math.h"

using namespace engine;

static void expect_vec(Vec3 a, Vec3 b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

TEST(Math, EulerAppliesZThenXThenY) {
  // Forward rotated 90 about Y points right in a left-handed frame.
  expect_vec(Quat::euler(0, 90, 0) * Vec3::forward(), Vec3::right());
  // Up rotated 90 about X points forward; right rotated 90 about Z points up.
  expect_vec(Quat::euler(90, 0, 0) * Vec3::up(), Vec3::forward());
  expect_vec(Quat::euler(0, 0, 90) * Vec3::right(), Vec3::up());
  // Order: z first, then x, then y.
  Quat q = Quat::euler(30, 40, 50);
  // The rightmost factor acts on the vector first: 50 about Z, then 30 about X, then 40 about Y.
  Quat manual = Quat::angle_axis(40, Vec3::up()) * Quat::angle_axis(30, Vec3::right()) * Quat::angle_axis(50, Vec3::forward());
  Vec3 v{0.3f, -0.5f, 0.8f};
  expect_vec(q * v, manual * v);
}

TEST(Math, EulerReadbackIsInZeroTo360) {
  struct Case {
    Vec3 in, out;
  } cases[] = {
      {{10, 20, 30}, {10, 20, 30}},
      {{-10, -20, -30}, {350, 340, 330}},
      {{0, 370, 0}, {0, 10, 0}},
      {{0, 0, 0}, {0, 0, 0}},
      {{45, 180, 90}, {45, 180, 90}},
  };
  for (auto& c : cases) {
    Vec3 e = Quat::euler(c.in).euler_angles();
    SCOPED_TRACE(testing::Message() << c.in.x << "," << c.in.y << "," << c.in.z);
    // Uses a wider tolerance than the default for the trip through a quaternion and back. For
    // example, -10 must read back as 350 and 370 as 10.
    expect_vec(e, c.out, 2e-3f);
    for (int i = 0; i < 3; ++i) {
      EXPECT_GE(e[i], 0.0f);
      EXPECT_LT(e[i], 360.0f);
    }
  }
}

TEST(Math, LookRotationIsLeftHanded) {
  Quat q = Quat::look_rotation({1, 0, 0}, Vec3::up());
  expect_vec(q * Vec3::forward(), {1, 0, 0});
  expect_vec(q * Vec3::up(), {0, 1, 0});
  // With forward turned to +X and up unchanged, right must point along -Z.
  expect_vec(q * Vec3::right(), {0, 0, -1});
  EXPECT_NEAR(q.euler_angles().y, 90, 1e-3);
}

TEST(Math, ScalarHelpers) {
  struct {
    float a, b, want;
  } deltas[] = {{10, 350, -20}, {350, 10, 20}, {0, 180, 180}, {0, -180, 180}, {0, 540, 180}, {90, -90, 180}, {0, 181, -179}};
  // The result is the shortest signed turn, above -180 and up to 180. From 10 to 350 is 340, which
  // becomes -20; a half turn gives +180 in either direction.
  for (auto& d : deltas) EXPECT_NEAR(mathf::delta_angle(d.a, d.b), d.want, 1e-4) << d.a << " -> " << d.b;

  struct {
    float in, want;
  } rounds[] = {{0.5f, 0}, {1.5f, 2}, {2.5f, 2}, {-0.5f, 0}, {-1.5f, -2}, {0.49f, 0}, {0.51f, 1}, {3.0f, 3}};
  // Ties go to the even neighbour: 0.5 gives 0, but 1.5 and 2.5 both give 2.
  for (auto& r : rounds) EXPECT_EQ(mathf::round_half_even(r.in), r.want) << r.in;

  // The blend factor is clamped to 0..1, so 1.5 stops at the end value and -1 at the start.
  EXPECT_EQ(mathf::lerp(0, 10, 1.5f), 10);
  EXPECT_EQ(mathf::lerp(0, 10, -1), 0);
  // Wraps upward for negative input: -10 becomes 350, and 725 loses two full turns to become 5.
  EXPECT_FLOAT_EQ(mathf::repeat(-10, 360), 350);
  EXPECT_FLOAT_EQ(mathf::repeat(725, 360), 5);
}

TEST(Math, NlerpTakesTheShorterWay) {
  Quat a = Quat::euler(0, 10, 0);
  Quat b = Quat::euler(0, 350, 0);
  Quat neg_b{-b.x, -b.y, -b.z, -b.w};  // same rotation, other hemisphere
  Quat mid = nlerp(a, neg_b, 0.5f);
  // From 10 to 350 degrees the short way passes through 0, and the long way would put the midpoint
  // at 180.
  EXPECT_NEAR(angle_between(mid, Quat::identity()), 0, 1e-2);
}

TEST(Math, MatrixInverseAndTrs) {
  Mat4 m = Mat4::trs({1, 2, 3}, Quat::euler(10, 20, 30), {2, 2, 2});
  Mat4 i = m * m.inverse();
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(i.at(r, c), r == c ? 1 : 0, 1e-5);
  // The origin is unaffected by scale and rotation, so it lands on the translation.
  expect_vec(m.transform_point({0, 0, 0}), {1, 2, 3});
}

TEST(Math, RandomRangesAndSeeds) {
  Random a(42), b(42), c(43);
  bool differs = false;
  for (int i = 0; i < 100; ++i) {
    float x = a.range(-1.0f, 1.0f);
    // a and b share a seed and must be drawn from equally often in this loop, or their sequences
    // would no longer match.
    EXPECT_EQ(x, b.range(-1.0f, 1.0f));
    differs |= x != c.range(-1.0f, 1.0f);
    EXPECT_GE(x, -1.0f);
    EXPECT_LE(x, 1.0f);
  }
  EXPECT_TRUE(differs);
  int seen[3] = {0, 0, 0};
  for (int i = 0; i < 3000; ++i) {
    // Integer ranges leave out the upper bound, so 3 never appears and v can index seen directly.
    int v = a.range(0, 3);
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 3);
    seen[v]++;
  }
  // About 1000 hits are expected for each value; 800 leaves room for chance.
  for (int s : seen) EXPECT_GT(s, 800);
  // An empty range returns its bound, for integers and for floats.
  EXPECT_EQ(a.range(5, 5), 5);
  EXPECT_EQ(a.range(2.0f, 2.0f), 2.0f);
}
