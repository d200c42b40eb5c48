// Capsules against triangle meshes (a creature's body on the ground): Bullet's convex-against-
// concave algorithm, with the triangles that lie wholly to the side of the capsule left out
// before the per-triangle narrow phase. The contacts are exactly Bullet's.
#pragma once

#include <btBulletCollisionCommon.h>

namespace engine::bullet {

// Registers the algorithm for capsules against scaled BVH triangle meshes, in both orders.
void use_capsule_mesh_collision(btCollisionDispatcher& dispatcher);

}  // namespace engine::bullet
