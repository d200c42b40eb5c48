// A running scene with the Bullet physics service, and helpers to build colliders.
#pragma once

#include <gtest/gtest.h>

#include <cmath>

#include "engine_bullet/bullet.h"
#include "engine/engine.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"

namespace physics_test {

using namespace engine;

inline void expect_near(Vec3 a, Vec3 b, float eps, const char* what) {
  EXPECT_NEAR(a.x, b.x, eps) << what;
  EXPECT_NEAR(a.y, b.y, eps) << what;
  EXPECT_NEAR(a.z, b.z, eps) << what;
}

// Two triangles spanning x, z in [-size, size] on the plane y = x * slope.
inline std::shared_ptr<Mesh> slope_mesh(float slope, float size = 10) {
  auto m = std::make_shared<Mesh>();
  m->positions = {{-size, -size * slope, -size}, {size, size * slope, -size}, {size, size * slope, size},
                  {-size, -size * slope, size}};
  m->indices = {0, 1, 2, 0, 2, 3};
  m->recompute_bounds();
  return m;
}

struct PhysicsFixture : testing::Test {
  Engine engine;
  PhysicsWorld* world = nullptr;
  Scene* scene = nullptr;

  void SetUp() override {
    world = static_cast<PhysicsWorld*>(engine.add_system(bullet::make_bullet_world()));
    scene = engine.set_scene(std::make_unique<Scene>("physics"));
  }

  GameObject* object(const std::string& name, Vec3 position, int layer = 0) {
    GameObject* o = scene->create_object(name);
    o->local_position = position;
    o->layer = layer;
    return o;
  }
  BoxCollider* box(const std::string& name, Vec3 position, Vec3 size, int layer = 0, bool trigger = false) {
    // Properties are set before the collider is added, as a scene file would.
    auto c = std::make_unique<BoxCollider>();
    c->size = size;
    c->is_trigger = trigger;
    return static_cast<BoxCollider*>(object(name, position, layer)->add_component(std::move(c)));
  }
  SphereCollider* sphere(const std::string& name, Vec3 position, float radius, int layer = 0, bool trigger = false) {
    auto c = std::make_unique<SphereCollider>();
    c->radius = radius;
    c->is_trigger = trigger;
    return static_cast<SphereCollider*>(object(name, position, layer)->add_component(std::move(c)));
  }
  // Advances whole physics steps of 0.02 s.
  void steps(int n) {
    for (int i = 0; i < n; ++i) engine.frame(engine.time().fixed_delta_time);
  }
};

}  // namespace physics_test
