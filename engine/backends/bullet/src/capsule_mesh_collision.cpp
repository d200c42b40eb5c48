#include "capsule_mesh_collision.h"

#include <BulletCollision/CollisionDispatch/btActivatingCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btConvexConcaveCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btSubSimplexConvexCast.h>

namespace engine::bullet {

namespace {

// Passes on to Bullet's triangle callback the triangles a capsule may touch. Bullet's narrow phase
// adds a contact only where the capsule's axis comes within radius + triangle margin + contact
// breaking threshold of a triangle; a triangle whose edge has the whole axis beyond that (with a
// wide allowance for rounding) can add none, so leaving it out changes no contact.
struct BesideTriangleFilter : btTriangleCallback {
  btTriangleCallback* inner = nullptr;
  btVector3 end0, end1;  // the capsule's axis in the mesh's space
  btScalar reach = 0;

  void processTriangle(btVector3* triangle, int part, int index) override {
    if (!beside(triangle)) inner->processTriangle(triangle, part, index);
  }

  // Both ends of the axis more than `reach` outside one edge, in the triangle's plane.
  bool beside(const btVector3* t) const {
    const btVector3 normal = (t[1] - t[0]).cross(t[2] - t[0]);
    if (!(normal.length2() > 0)) return false;  // degenerate: Bullet decides
    for (int i = 0; i < 3; ++i) {
      const btVector3& a = t[i];
      const btVector3 out = (t[(i + 1) % 3] - a).cross(normal);  // away from the third corner
      const btScalar limit = reach * out.length();
      if (out.dot(end0 - a) > limit && out.dot(end1 - a) > limit) return true;
    }
    return false;
  }
};

// btConvexConcaveCollisionAlgorithm for a capsule against a triangle mesh, with the filter in
// front of its triangle callback; the rest as Bullet's.
class CapsuleMeshAlgorithm : public btActivatingCollisionAlgorithm {
 public:
  CapsuleMeshAlgorithm(const btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* body0,
                       const btCollisionObjectWrapper* body1, bool swapped)
      : btActivatingCollisionAlgorithm(ci, body0, body1),
        triangles_(ci.m_dispatcher1, body0, body1, swapped),
        swapped_(swapped) {}

  void processCollision(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                        const btDispatcherInfo& info, btManifoldResult* result) override {
    const btCollisionObjectWrapper* capsule_wrap = swapped_ ? body1 : body0;
    const btCollisionObjectWrapper* mesh_wrap = swapped_ ? body0 : body1;
    const auto* mesh = static_cast<const btConcaveShape*>(mesh_wrap->getCollisionShape());
    const auto* capsule = static_cast<const btCapsuleShape*>(capsule_wrap->getCollisionShape());
    const btScalar triangle_margin = mesh->getMargin();

    result->setPersistentManifold(triangles_.m_manifoldPtr);
    triangles_.setTimeStepAndCounters(triangle_margin, info, capsule_wrap, mesh_wrap, result);
    triangles_.m_manifoldPtr->setBodies(capsule_wrap->getCollisionObject(), mesh_wrap->getCollisionObject());

    const btTransform in_mesh = mesh_wrap->getWorldTransform().inverse() * capsule_wrap->getWorldTransform();
    btVector3 half(0, 0, 0);
    half[capsule->getUpAxis()] = capsule->getHalfHeight();
    filter_.inner = &triangles_;
    filter_.end0 = in_mesh(half);
    filter_.end1 = in_mesh(-half);
    const btScalar contact = capsule->getMargin() + triangle_margin +
                             triangles_.m_manifoldPtr->getContactBreakingThreshold() + result->m_closestPointDistanceThreshold;
    filter_.reach = contact * btScalar(1.25) + btScalar(1e-3);
    mesh->processAllTriangles(&filter_, triangles_.getAabbMin(), triangles_.getAabbMax());

    result->refreshContactPoints();
    triangles_.clearWrapperData();
  }

  // Continuous dispatch only (the world steps discretely): a swept sphere against the triangles
  // along the motion, as Bullet's algorithm does.
  btScalar calculateTimeOfImpact(btCollisionObject* body0, btCollisionObject* body1, const btDispatcherInfo&,
                                 btManifoldResult*) override {
    btCollisionObject* capsule = swapped_ ? body1 : body0;
    btCollisionObject* mesh = swapped_ ? body0 : body1;
    const btScalar motion2 =
        (capsule->getInterpolationWorldTransform().getOrigin() - capsule->getWorldTransform().getOrigin()).length2();
    if (motion2 < capsule->getCcdSquareMotionThreshold()) return 1;

    const btTransform to_mesh = mesh->getWorldTransform().inverse();
    SweptSphere sweep;
    sweep.from = to_mesh * capsule->getWorldTransform();
    sweep.to = to_mesh * capsule->getInterpolationWorldTransform();
    sweep.radius = capsule->getCcdSweptSphereRadius();
    sweep.fraction = capsule->getHitFraction();
    btVector3 lo = sweep.from.getOrigin(), hi = sweep.from.getOrigin();
    lo.setMin(sweep.to.getOrigin());
    hi.setMax(sweep.to.getOrigin());
    const btVector3 r(sweep.radius, sweep.radius, sweep.radius);
    static_cast<btConcaveShape*>(mesh->getCollisionShape())->processAllTriangles(&sweep, lo - r, hi + r);
    if (sweep.fraction < capsule->getHitFraction()) {
      capsule->setHitFraction(sweep.fraction);
      return sweep.fraction;
    }
    return 1;
  }

  void getAllContactManifolds(btManifoldArray& manifolds) override {
    if (triangles_.m_manifoldPtr) manifolds.push_back(triangles_.m_manifoldPtr);
  }

 private:
  struct SweptSphere : btTriangleCallback {
    btTransform from, to;
    btScalar radius = 0, fraction = 1;
    void processTriangle(btVector3* t, int, int) override {
      btTransform identity;
      identity.setIdentity();
      btConvexCast::CastResult cast;
      cast.m_fraction = fraction;
      btSphereShape sphere(radius);
      btTriangleShape triangle(t[0], t[1], t[2]);
      btVoronoiSimplexSolver simplex;
      btSubsimplexConvexCast caster(&sphere, &triangle, &simplex);
      if (caster.calcTimeOfImpact(from, to, identity, identity, cast) && cast.m_fraction < fraction) fraction = cast.m_fraction;
    }
  };

  btConvexTriangleCallback triangles_;
  BesideTriangleFilter filter_;
  bool swapped_;
};

template <bool kSwapped>
struct CreateCapsuleMesh : btCollisionAlgorithmCreateFunc {
  btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* body0,
                                                 const btCollisionObjectWrapper* body1) override {
    void* mem = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(CapsuleMeshAlgorithm));
    return new (mem) CapsuleMeshAlgorithm(ci, body0, body1, kSwapped);
  }
};

}  // namespace

void use_capsule_mesh_collision(btCollisionDispatcher& dispatcher) {
  static CreateCapsuleMesh<false> capsule_first;
  static CreateCapsuleMesh<true> mesh_first;
  dispatcher.registerCollisionCreateFunc(CAPSULE_SHAPE_PROXYTYPE, SCALED_TRIANGLE_MESH_SHAPE_PROXYTYPE, &capsule_first);
  dispatcher.registerCollisionCreateFunc(SCALED_TRIANGLE_MESH_SHAPE_PROXYTYPE, CAPSULE_SHAPE_PROXYTYPE, &mesh_first);
}

}  // namespace engine::bullet
