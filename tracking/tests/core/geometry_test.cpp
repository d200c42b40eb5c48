/*
 * Checks the page geometry by arithmetic alone, with no images. A page pose is projected to four
 * corners, the same pose is turned into a homography that must land on the same corners, and the
 * pose is then recovered from them. Further tests cover corner order, input that has no pose, and
 * inverting and multiplying homographies. They share one camera and one page shape.
 */
#include <gtest/gtest.h>

#include "tracking/geometry.h"

namespace tracking {
namespace {

const Intrinsics kCamera = Intrinsics::from_vertical_fov(640, 480, 45);
// Width over height, about 1.415. The homography calls below pass the same page as 1600 and 1131,
// so these numbers must change together.
constexpr double kAspect = 1600.0 / 1131.0;

PagePose pose(engine::Vec3 at, engine::Vec3 euler) { return {engine::Quat::euler(euler), at}; }

TEST(PageGeometry, FrontalPageIsUprightWithCornersInOrder) {
  const Corners c = project_page(pose({0, 0, 2}, {0, 0, 0}), kCamera, kAspect);
  // C0 top-left, C1 bottom-left, C2 top-right, C3 bottom-right (y grows downwards).
  EXPECT_LT(c[0].x, kCamera.cx);
  EXPECT_LT(c[0].y, kCamera.cy);
  EXPECT_LT(c[1].x, kCamera.cx);
  EXPECT_GT(c[1].y, kCamera.cy);
  EXPECT_GT(c[2].x, kCamera.cx);
  EXPECT_LT(c[2].y, kCamera.cy);
  EXPECT_GT(c[3].x, kCamera.cx);
  EXPECT_GT(c[3].y, kCamera.cy);
  // One page width at distance 2 spans fx / 2 pixels; its height 1/aspect of that.
  EXPECT_NEAR(c[2].x - c[0].x, kCamera.fx / 2, 1e-3);
  EXPECT_NEAR(c[1].y - c[0].y, kCamera.fy / 2 / kAspect, 1e-3);
}

TEST(PageGeometry, TiltingAboutXTakesTheTopEdgeAway) {
  const Corners c = project_page(pose({0, 0, 2}, {40, 0, 0}), kCamera, kAspect);
  // Index 0 to 2 is the top edge and 1 to 3 the bottom one.
  EXPECT_LT(c[2].x - c[0].x, c[3].x - c[1].x);  // the top edge is farther, so shorter
}

TEST(PageGeometry, PoseHomographyCornersAndBackAgree) {
  const struct {
    engine::Vec3 at, euler;
  } cases[] = {{{0, 0, 2}, {0, 0, 0}},       {{0.3f, -0.2f, 1.5f}, {30, 0, 0}}, {{-0.4f, 0.1f, 3}, {-50, 20, 10}},
               {{0, 0, 1.2f}, {65, 0, 90}}, {{0.1f, 0.2f, 4}, {10, -35, -150}}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "tilt " << k.euler.x << " turn " << k.euler.y << " roll " << k.euler.z);
    const PagePose p = pose(k.at, k.euler);
    const Corners projected = project_page(p, kCamera, kAspect);
    const Corners mapped = page_corners(homography_from_pose(p, kCamera, 1600, 1131), 1600, 1131);
    EXPECT_LT(max_corner_error(projected, mapped), 1e-2);
    const auto back = pose_from_corners(projected, kCamera, kAspect);
    // An assertion and not an expectation, because the lines below dereference the result.
    ASSERT_TRUE(back.has_value());
    EXPECT_LT(engine::angle_between(back->rotation, p.rotation), 0.05f);
    EXPECT_NEAR(back->position.x, p.position.x, 1e-3);
    EXPECT_NEAR(back->position.y, p.position.y, 1e-3);
    // The depth tolerance grows with distance: 0.0012 at 1.2 units and 0.004 at 4.
    EXPECT_NEAR(back->position.z, p.position.z, 1e-3 * p.position.z);
  }
}

TEST(PageGeometry, NoPoseForDegenerateCorners) {
  Corners collapsed;
  collapsed.fill({320, 240});
  EXPECT_FALSE(pose_from_corners(collapsed, kCamera, kAspect).has_value());
  // Starts from corners that have a valid pose, so the single NaN is the only ground for refusal.
  Corners nan = project_page(pose({0, 0, 2}, {0, 0, 0}), kCamera, kAspect);
  nan[2].x = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(pose_from_corners(nan, kCamera, kAspect).has_value());
}

TEST(PageGeometry, HomographyAlgebra) {
  const Homography h = homography_from_pose(pose({0.1f, 0, 2}, {20, 10, 5}), kCamera, 1600, 1131);
  const auto inv = invert(h);
  ASSERT_TRUE(inv.has_value());
  const engine::Vec2 p{123, 456};
  const engine::Vec2 q = map_point(*inv, map_point(h, p));
  EXPECT_NEAR(q.x, p.x, 1e-3);
  EXPECT_NEAR(q.y, p.y, 1e-3);
  const engine::Vec2 r = map_point(multiply(h, identity_homography()), p);
  EXPECT_NEAR(r.x, map_point(h, p).x, 1e-4);
  // A default-constructed homography must be reported as having no inverse.
  EXPECT_FALSE(invert(Homography{}).has_value());
}

}  // namespace
}  // namespace tracking
