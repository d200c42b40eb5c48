/*
 * Checks that intrinsics built from a vertical field of view give the same angle back.
 */
#include <gtest/gtest.h>

#include "tracking/pipeline.h"

namespace tracking {
namespace {

TEST(Intrinsics, VerticalFieldOfViewRoundTripsWithCentredPrincipalPoint) {
  for (double fov : {30.0, 60.0, 90.0}) {
    const Intrinsics k = Intrinsics::from_vertical_fov(640, 480, fov);
    EXPECT_NEAR(k.vertical_fov_degrees(), fov, 1e-9);
    EXPECT_DOUBLE_EQ(k.cx, 320.0);
    EXPECT_DOUBLE_EQ(k.cy, 240.0);
    EXPECT_DOUBLE_EQ(k.fx, k.fy);
  }
  // tan(45 degrees) is 1, so fy equals half the height, 240.
  EXPECT_NEAR(Intrinsics::from_vertical_fov(640, 480, 90.0).fy, 240.0, 1e-9);
  EXPECT_EQ(Intrinsics{}.vertical_fov_degrees(), 0.0);
}

}  // namespace
}  // namespace tracking
