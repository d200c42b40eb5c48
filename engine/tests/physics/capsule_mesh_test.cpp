// The capsule-against-mesh algorithm leaves triangles out before Bullet's narrow phase; its
// contacts must be Bullet's own, point for point and bit for bit, step after step.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <btBulletCollisionCommon.h>
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>

#include "capsule_mesh_collision.h"

namespace {

using engine::bullet::use_capsule_mesh_collision;

// A bumpy ground of `cells` x `cells` unit squares, two triangles each.
struct Ground {
  // Member order matters: the shape points at the array, and the array at the storage of the two
  // vectors. Destruction runs bottom up, so the pointers go first, and neither vector may grow
  // once the constructor has taken its data pointer.
  std::vector<btScalar> vertices;
  std::vector<int> indices;
  std::unique_ptr<btTriangleIndexVertexArray> array;
  std::unique_ptr<btBvhTriangleMeshShape> bvh;

  // The walk in the test calls this too, so the capsule follows the same curve the vertices were
  // sampled from; between vertices the flat triangles depart a little from it.
  static btScalar height(btScalar x, btScalar z) { return 0.4f * std::sin(1.3f * x) * std::cos(0.9f * z) + 0.05f * x; }

  explicit Ground(int cells) {
    const int n = cells + 1;
    for (int z = 0; z < n; ++z)
      for (int x = 0; x < n; ++x) {
        const btScalar px = static_cast<btScalar>(x - cells / 2), pz = static_cast<btScalar>(z - cells / 2);
        vertices.insert(vertices.end(), {px, height(px, pz), pz});
      }
    for (int z = 0; z < cells; ++z)
      for (int x = 0; x < cells; ++x) {
        // With 12 cells a row has n = 13 vertices, so the first square has a = 0, b = 1, c = 13, d
        // = 14 and gives triangles (0, 13, 14) and (0, 14, 1). They share the diagonal a-d, and
        // both wind so that their cross product points up.
        const int a = z * n + x, b = a + 1, c = a + n, d = c + 1;
        indices.insert(indices.end(), {a, c, d, a, d, b});
      }
    btIndexedMesh part;
    part.m_numTriangles = static_cast<int>(indices.size() / 3);
    part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(indices.data());
    // Strides are in bytes, from one triangle or vertex to the next; the base pointers are byte
    // pointers for the same reason.
    part.m_triangleIndexStride = 3 * sizeof(int);
    part.m_numVertices = n * n;
    part.m_vertexBase = reinterpret_cast<const unsigned char*>(vertices.data());
    part.m_vertexStride = 3 * sizeof(btScalar);
    array = std::make_unique<btTriangleIndexVertexArray>();
    array->addIndexedMesh(part, PHY_INTEGER);
    bvh = std::make_unique<btBvhTriangleMeshShape>(array.get(), true, true);
  }
};

// A collision world holding the ground and one capsule, with Bullet's algorithm or ours.
struct World {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btCollisionWorld world{&dispatcher, &broadphase, &config};
  // Wraps the tree of the Ground passed in and adds only a scale, so several worlds can share one
  // mesh. That Ground must outlive the World.
  btScaledBvhTriangleMeshShape ground_shape;
  btCollisionObject ground, capsule;

  World(Ground& g, btVector3 scale, const btTransform& ground_pose, btCollisionShape& capsule_shape, bool filtered,
        bool ground_first)
      : ground_shape(g.bvh.get(), scale) {
    // Registered before the objects are added, so no pair has been given an algorithm yet.
    if (filtered) use_capsule_mesh_collision(dispatcher);
    ground.setCollisionShape(&ground_shape);
    ground.setWorldTransform(ground_pose);
    capsule.setCollisionShape(&capsule_shape);
    // The object added first is the pair's first body: both orders of the algorithm.
    if (ground_first) world.addCollisionObject(&ground);
    world.addCollisionObject(&capsule);
    if (!ground_first) world.addCollisionObject(&ground);
  }
  ~World() {
    // The collision objects are declared after the world and so die before it. Taking them out
    // here keeps the world's destructor from walking over dead objects.
    world.removeCollisionObject(&capsule);
    world.removeCollisionObject(&ground);
  }
  void detect(const btTransform& capsule_pose) {
    capsule.setWorldTransform(capsule_pose);
    world.performDiscreteCollisionDetection();
  }
};

template <class T>
bool same_bits(const T& a, const T& b) {
  // Stricter than ==: 0.0 and -0.0 count as different, while two NaNs of the same bit pattern
  // count as equal.
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

bool same_vector(const btVector3& a, const btVector3& b) {
  // The components are compared one by one because btVector3 carries a fourth float that is no
  // part of the position or normal.
  return same_bits(a.x(), b.x()) && same_bits(a.y(), b.y()) && same_bits(a.z(), b.z());
}

// Every manifold and contact point of `b` equals `a`'s; returns the number of points.
int expect_same_contacts(const World& a, const World& b) {
  const int manifolds = a.dispatcher.getNumManifolds();
  EXPECT_EQ(manifolds, b.dispatcher.getNumManifolds());
  // Leaves early because the loop below indexes both worlds with the same m. A fatal ASSERT cannot
  // be used in a function that returns a value, so the caller checks for failures instead.
  if (manifolds != b.dispatcher.getNumManifolds()) return 0;
  int points = 0;
  for (int m = 0; m < manifolds; ++m) {
    const btPersistentManifold* ma = a.dispatcher.getManifoldByIndexInternal(m);
    const btPersistentManifold* mb = b.dispatcher.getManifoldByIndexInternal(m);
    EXPECT_EQ(ma->getNumContacts(), mb->getNumContacts());
    if (ma->getNumContacts() != mb->getNumContacts()) return points;
    for (int i = 0; i < ma->getNumContacts(); ++i, ++points) {
      const btManifoldPoint& pa = ma->getContactPoint(i);
      const btManifoldPoint& pb = mb->getContactPoint(i);
      EXPECT_TRUE(same_vector(pa.m_positionWorldOnB, pb.m_positionWorldOnB)) << "point " << i;
      EXPECT_TRUE(same_vector(pa.m_positionWorldOnA, pb.m_positionWorldOnA)) << "point " << i;
      EXPECT_TRUE(same_vector(pa.m_normalWorldOnB, pb.m_normalWorldOnB)) << "point " << i;
      EXPECT_TRUE(same_vector(pa.m_localPointA, pb.m_localPointA)) << "point " << i;
      EXPECT_TRUE(same_bits(pa.m_distance1, pb.m_distance1)) << "point " << i;
      EXPECT_EQ(pa.m_index0, pb.m_index0);
      EXPECT_EQ(pa.m_index1, pb.m_index1);
      // Equal lifetimes show that a point was kept through the same number of steps in both
      // worlds, not dropped and found again in one of them.
      EXPECT_EQ(pa.m_lifeTime, pb.m_lifeTime);
    }
  }
  return points;
}

struct Random {
  // A fixed seed makes the walks repeatable. It must not be zero, since xorshift never leaves that
  // state.
  uint32_t state = 2463534242u;
  btScalar unit() {
    state ^= state << 13, state ^= state >> 17, state ^= state << 5;
    // Keeps the top 24 bits, which a float holds exactly, so the result runs from 0 up to but not
    // including 1.
    return static_cast<btScalar>(state >> 8) / static_cast<btScalar>(1u << 24);
  }
  btScalar in(btScalar lo, btScalar hi) { return lo + (hi - lo) * unit(); }
};

TEST(CapsuleMeshCollision, ContactsAreBulletsOwnWhereverTheCapsuleLies) {
  Ground ground(12);
  struct Case {
    const char* what;
    btVector3 scale;
    btTransform pose;
    bool ground_first;
  } cases[] = {
      {"plain ground, capsule first", {1, 1, 1}, btTransform::getIdentity(), false},
      {"plain ground, ground first", {1, 1, 1}, btTransform::getIdentity(), true},
      {"scaled, turned and raised ground", {1.5f, 0.8f, 1.2f},
       btTransform(btQuaternion(btVector3(0, 1, 0), 0.7f), btVector3(0.3f, 1, -0.2f)), false},
      {"mirrored ground", {-1, 1, 1}, btTransform::getIdentity(), true},
  };
  Random random;
  int touching_poses = 0, free_poses = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int shape = 0; shape < 12; ++shape) {
      const btScalar radius = random.in(0.03f, 0.6f), length = random.in(0, 1.6f);
      std::unique_ptr<btCapsuleShape> capsule;
      if (shape % 3 == 0) capsule = std::make_unique<btCapsuleShapeX>(radius, length);
      if (shape % 3 == 1) capsule = std::make_unique<btCapsuleShape>(radius, length);
      if (shape % 3 == 2) capsule = std::make_unique<btCapsuleShapeZ>(radius, length);
      // The two worlds share the capsule and the mesh and differ only in the `filtered` flag, so a
      // difference in contacts can come only from the algorithm.
      World bullet(ground, c.scale, c.pose, *capsule, false, c.ground_first);
      World ours(ground, c.scale, c.pose, *capsule, true, c.ground_first);
      // A walk over the ground: the manifold keeps points from one pose to the next.
      btVector3 at(random.in(-4, 4), 0, random.in(-4, 4));
      btScalar yaw = random.in(0, 6.3f);
      for (int step = 0; step < 40; ++step) {
        at += btVector3(std::cos(yaw), 0, std::sin(yaw)) * random.in(0, 0.3f);
        yaw += random.in(-0.5f, 0.5f);
        const btVector3 local = c.pose.inverse()(at);
        // Dividing by the scale leads back to the mesh's own coordinates, and the height is then
        // scaled and posed. With scale (1.5, 0.8, 1.2), local x = 3 samples the curve at x = 2 and
        // its height counts 0.8 times.
        const btScalar surface = c.pose(btVector3(local.x(), Ground::height(local.x() / c.scale.x(), local.z() / c.scale.z()) * c.scale.y(), local.z())).y();
        // From a little inside the ground to a little above it.
        const btVector3 centre(at.x(), surface + radius * random.in(-0.3f, 1.6f) + random.in(-0.05f, 0.05f), at.z());
        // Every fourth step may turn the capsule right over; the steps between lean it by at most
        // 0.4 radians, so old contact points get both abrupt and gentle changes.
        const btQuaternion tilt(btVector3(random.in(-1, 1), random.in(-1, 1), random.in(-1, 1)).normalized(),
                                random.in(0, step % 4 == 0 ? 3.14f : 0.4f));
        const btTransform pose(btQuaternion(btVector3(0, 1, 0), yaw) * tilt, centre);
        bullet.detect(pose);
        ours.detect(pose);
        (expect_same_contacts(bullet, ours) > 0 ? touching_poses : free_poses)++;
        // Manifolds carry history, so after a first difference the later ones would tell nothing
        // new.
        if (testing::Test::HasFailure()) return;
      }
    }
  }
  // Both kinds of pose occurred, so the comparison covered contacts and their absence.
  EXPECT_GT(touching_poses, 1000);
  // The 4 cases, 12 shapes and 40 steps make 1920 poses, which leaves room for both minimums.
  EXPECT_GT(free_poses, 100);
}

}  // namespace
