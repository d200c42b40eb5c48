// The physics service on Bullet: a collision world of every active collider, rigid-body
// dynamics for objects with a Rigidbody, ray casts, trigger reports and pointer presses.
#pragma once

#include <memory>

#include "engine/physics/physics.h"

namespace engine::bullet {

std::unique_ptr<PhysicsWorld> make_bullet_world();

}  // namespace engine::bullet
