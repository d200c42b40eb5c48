// The world matrix cache: what it computes, and that it follows every way a transform changes.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/component.h"
#include "engine/math.h"
#include "engine/scene.h"

using namespace engine;

namespace {

// Compares bytes, which is stricter than == for zeros: 0.0f and -0.0f are equal as numbers but
// differ here in the sign bit.
bool same_bits(const Mat4& a, const Mat4& b) { return std::memcmp(a.m, b.m, sizeof a.m) == 0; }
bool same_bits(Vec3 a, Vec3 b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct Pose {
  Vec3 position;
  Quat rotation;
  Vec3 scale;
};

// Zeros of both signs, axis-aligned and skewed rotations, unnormalised quaternions, mirrors.
const Pose kPoses[] = {
    {{0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}},
    {{-0.0f, 0, -0.0f}, {0, 0, 0, 1}, {1, -0.0f, 1}},
    {{1.5f, -2.25f, 3}, {0, 0.7071068f, 0, 0.7071068f}, {1, 1, 1}},
    {{-0.0f, 12, 0.1f}, {0, 0, -0.0f, -1}, {2, 2, 2}},
    {{1e-7f, -3e5f, 7}, {0.1f, -0.2f, 0.3f, 0.9f}, {0.05f, 0.05f, 0.05f}},
    {{3, 1, -4}, {2, 1, -1, 3}, {-1, 1, 1}},
    {{0.3f, 0.2f, 0.1f}, {-0.5f, 0.5f, -0.5f, 0.5f}, {1, 3, 0.5f}},
};

}  // namespace

// Takes all 49 pairs of the seven poses, one for the parent and one for the child. The expected
// matrices come straight from Mat4::trs, apart from the scene's cache; the grandchild adds a third
// level.
TEST(WorldMatrix, RootsAndTheirChildrenComputeWhatTheMatrixProductsGive) {
  // Bit for bit: behaviour reading positions and rotations of shallow objects stays the same.
  Scene scene;
  for (const Pose& p : kPoses)
    for (const Pose& c : kPoses) {
      GameObject* parent = scene.create_object("parent");
      GameObject* child = scene.create_object("child", parent);
      GameObject* grandchild = scene.create_object("grandchild", child);
      parent->local_position = p.position;
      parent->local_rotation = p.rotation;
      parent->local_scale = p.scale;
      child->local_position = c.position;
      child->local_rotation = c.rotation;
      child->local_scale = c.scale;
      grandchild->local_position = p.position;
      const Mat4 lp = Mat4::trs(p.position, p.rotation, p.scale), lc = Mat4::trs(c.position, c.rotation, c.scale);
      EXPECT_TRUE(same_bits(parent->world_matrix(), lp));
      EXPECT_TRUE(same_bits(child->world_matrix(), lp * lc));
      EXPECT_TRUE(same_bits(child->position(), lp.transform_point(c.position)));
      // An object's own rotation and scale do not move its origin, so the position is its local
      // position taken through the parent's world matrix, here lp * lc.
      EXPECT_TRUE(same_bits(grandchild->position(), (lp * lc).transform_point(p.position)));
    }
}

TEST(WorldMatrix, RandomPosesComputeWhatTheMatrixProductsGive) {
  Scene scene;
  // A fixed seed makes each run draw the same poses, so a failing i can be repeated.
  Random random(7);
  // Components are often exactly zero in rigs (a bone turning about one axis only).
  auto value = [&](float range) { return random.range(0, 4) == 0 ? 0.0f : random.range(-range, range); };
  for (int i = 0; i < 2000; ++i) {
    GameObject* parent = scene.create_object("parent");
    GameObject* child = scene.create_object("child", parent);
    for (GameObject* o : {parent, child}) {
      o->local_position = {value(50), value(50), value(50)};
      o->local_rotation = {value(1), value(1), value(1), value(1)};
      o->local_scale = {value(3), value(3), value(3)};
    }
    const Mat4 lp = parent->local_matrix(), lc = child->local_matrix();
    ASSERT_TRUE(same_bits(parent->world_matrix(), lp)) << i;
    ASSERT_TRUE(same_bits(child->world_matrix(), lp * lc)) << i;
  }
}

// The fields are plain members written without a setter, so nothing announces a change; each read
// has to notice by itself that the object or an ancestor was written.
TEST(WorldMatrix, FollowsWritesToTheFieldsOfTheObjectAndItsAncestors) {
  Scene scene;
  GameObject* a = scene.create_object("a");
  GameObject* b = scene.create_object("b", a);
  GameObject* c = scene.create_object("c", b);
  c->local_position = {1, 0, 0};
  // This read fills the cache, so the reads after the writes below would return a stale value if a
  // change went unnoticed.
  EXPECT_EQ(c->position(), (Vec3{1, 0, 0}));
  a->local_position = {0, 5, 0};  // a moved grandparent moves the grandchild at once
  EXPECT_EQ(c->position(), (Vec3{1, 5, 0}));
  b->local_scale = {2, 2, 2};
  // c lies 1 along X from b, doubled by b's scale to 2; a adds its 5 in Y.
  EXPECT_EQ(c->position(), (Vec3{2, 5, 0}));
  a->local_rotation = Quat::angle_axis(90, Vec3::up());  // +X turns to -Z
  Vec3 p = c->transform_point(Vec3::zero());
  EXPECT_NEAR(p.x, 0, 1e-5f);
  // Seen from a, c lies at {2, 0, 0}; the turn takes that to {0, 0, -2}.
  EXPECT_NEAR(p.z, -2, 1e-5f);
  c->local_position = {0, 1, 0};
  // 1 up, doubled by b's scale, plus a's 5 gives 7; the turn about Y leaves heights alone.
  EXPECT_NEAR(c->position().y, 7, 1e-5f);
  // Takes a world position and must store the matching local one; the last check goes back through
  // b's inverse and finds that same local_position.
  c->set_position({4, 4, 4});
  EXPECT_NEAR(length(c->position() - Vec3{4, 4, 4}), 0, 1e-5f);
  EXPECT_NEAR(length(b->world_to_local().transform_point(c->position()) - c->local_position), 0, 1e-5f);
}

TEST(WorldMatrix, FollowsReparenting) {
  Scene scene;
  GameObject* left = scene.create_object("left");
  GameObject* right = scene.create_object("right");
  GameObject* child = scene.create_object("child", left);
  left->local_position = {-10, 0, 0};
  right->local_position = {10, 0, 0};
  child->local_position = {0, 1, 0};
  // Both parents have built their matrix once: the versions alone cannot tell them apart.
  EXPECT_EQ(left->world_matrix().m[12], -10);
  EXPECT_EQ(right->world_matrix().m[12], 10);
  EXPECT_EQ(child->world_matrix().transform_point(Vec3::zero()), (Vec3{-10, 1, 0}));

  // Without the second argument the local position stays {0, 1, 0}, so the child jumps from x =
  // -10 to x = 10.
  child->set_parent(right);
  EXPECT_EQ(child->world_matrix().transform_point(Vec3::zero()), (Vec3{10, 1, 0}));
  left->local_position = {-20, 0, 0};  // the old parent no longer moves it
  EXPECT_EQ(child->position(), (Vec3{10, 1, 0}));
  right->local_position = {20, 0, 0};
  EXPECT_EQ(child->position(), (Vec3{20, 1, 0}));

  // With left at x = -20, staying at 20 means a local x of 40; left's move to -30 then puts the
  // child at 10.
  child->set_parent(left, true);  // keeping the world pose
  EXPECT_NEAR(length(child->position() - Vec3{20, 1, 0}), 0, 1e-5f);
  left->local_position = {-30, 0, 0};
  EXPECT_NEAR(length(child->position() - Vec3{10, 1, 0}), 0, 1e-5f);

  child->set_parent(nullptr);
  EXPECT_EQ(child->world_matrix(), Mat4::trs(child->local_position, child->local_rotation, child->local_scale));
}

TEST(TransformPass, UpdatesEveryObjectOnceAndReadsWhatItsStartLeft) {
  Scene scene;
  GameObject* root = scene.create_object("root");
  GameObject* leaf = scene.create_object("leaf", scene.create_object("mid", root));
  leaf->local_position = {0, 0, 1};
  EXPECT_EQ(scene.transform_pass(), 0u);
  {
    // The pass lasts as long as this object: transform_pass() is nonzero inside the braces and 0
    // again after them.
    Scene::TransformPass pass(scene);
    EXPECT_NE(scene.transform_pass(), 0u);
    EXPECT_EQ(leaf->position(), (Vec3{0, 0, 1}));
    EXPECT_EQ(leaf->world_matrix().m[14], 1);
  }
  EXPECT_EQ(scene.transform_pass(), 0u);
  root->local_position = {0, 3, 0};  // after the pass every read checks again
  EXPECT_EQ(leaf->position(), (Vec3{0, 3, 1}));
  {
    Scene::TransformPass pass(scene);  // the next pass brings the move in
    EXPECT_EQ(leaf->world_matrix().m[13], 3);
  }
}

TEST(SceneStructure, VersionChangesWithObjectsParentsAndComponents) {
  Scene scene;
  uint64_t v = scene.structure_version();
  // Each call also takes the current version as the new base, so the next call covers only what
  // happened since.
  auto changed = [&] {
    const bool c = scene.structure_version() != v;
    v = scene.structure_version();
    return c;
  };
  GameObject* a = scene.create_object("a");
  EXPECT_TRUE(changed());
  GameObject* b = scene.create_object("b");
  EXPECT_TRUE(changed());
  a->local_position = {1, 2, 3};  // moving is not a change of structure
  EXPECT_FALSE(changed());
  b->set_parent(a);
  EXPECT_TRUE(changed());
  b->add_component<Component>();
  EXPECT_TRUE(changed());
  scene.destroy_now(a);
  EXPECT_TRUE(changed());
  // b hangs under a, so destroying a removes both.
  EXPECT_EQ(scene.object_count(), 0u);
}

TEST(WorldMatrix, SubtreeUpdatesAndDeepChainsNeedNoRecursion) {
  Scene scene;
  GameObject* top = scene.create_object("top");
  GameObject* leaf = top;
  // At this depth, one nested function call per level could use up the stack.
  for (int i = 0; i < 20000; ++i) {
    leaf = scene.create_object("link", leaf);
    leaf->local_position = {0, 1, 0};
  }
  // The 20000 steps of 1 add up exactly, as a float holds whole numbers up to 2^24.
  EXPECT_EQ(leaf->position(), (Vec3{0, 20000, 0}));
  top->local_position = {3, 0, 0};
  top->update_world_matrices();  // the whole chain in one pass, parents first
  EXPECT_EQ(leaf->world_matrix().m[12], 3);
  EXPECT_EQ(leaf->world_matrix().m[13], 20000);
  {
    Scene::TransformPass pass(scene);
    EXPECT_EQ(leaf->position(), (Vec3{3, 20000, 0}));
  }
}
