// The skeleton of a species: the armature node named by the prefix, the "root" below it and
// every node the roster's bone paths pass through, plus legs, feet, arms, wings, jaw and eyes.
// In the bind pose every joint has the identity rotation; positions are model space.
#pragma once

#include <string>
#include <vector>

#include "body_plans.h"
#include "creatures/species.h"
#include "engine/math.h"

namespace assetgen {

using engine::Vec3;

enum class Role : uint8_t {
  Armature, Root, Pelvis, LowSpine, Spine, Neck, Head, Jaw, Eye, Tail,
  Thigh, Shin, Foot,        // hind legs
  Shoulder, Elbow, Hand,    // arms and front legs
  Wing0, Wing1, Wing2,      // flyer arms (shoulder, wrist, finger)
};

struct Joint {
  std::string name;
  int parent = -1;
  Vec3 pos;          // model-space bind position
  Role role = Role::Root;
  int side = 0;      // -1 left (-X), +1 right, 0 centre
  int index = 0;     // position in its chain
};

// Three joints of a leg, arm or wing and the point its last segment ends in.
struct Limb {
  int upper = -1, middle = -1, lower = -1;
  Vec3 tip;
  int side = 0;
  bool front = false;  // front leg of a quadruped (or a flyer's wing-arm on the ground)
};

struct Skeleton {
  const BodyPlan* plan = nullptr;
  std::string prefix;
  std::vector<Joint> joints;  // parents before children; joints[0] is the armature
  int root = -1, pelvis = -1, head = -1, jaw = -1;
  std::vector<int> spine, neck, tail, low_spine, eyes;
  std::vector<Limb> legs;   // hind legs, then front legs
  std::vector<Limb> arms;   // biped arms
  std::vector<Limb> wings;
  Vec3 tail_tip, snout_tip;
  float hip = 0;            // hip height

  int find(const std::string& name_path) const;  // "Rap/root/spine0", -1 when absent
  std::string path(int joint) const;              // "Rap/root/spine0"
  int add(std::string name, int parent, Vec3 pos, Role role, int side = 0, int index = 0);
};

Skeleton build_skeleton(const creatures::Roster& roster, const BodyPlan& plan);

}  // namespace assetgen
