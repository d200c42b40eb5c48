/*
 * Derives a creature's bind-pose skeleton from a bone roster, which sets the joint counts, and a
 * body plan, which sets the proportions. Y is up, Z points forward, the left side has negative X,
 * and positions are in model space rather than relative to the parent. build_skeleton grows the
 * joints outward from the root: spine, then pelvis and tail, neck and head, and finally the limbs.
 * The order matters, because each part reads the position and index of joints added before it.
 */
#include "rig.h"

#include <algorithm>
#include <cmath>

namespace assetgen {

using creatures::Bone;

namespace {

// Returns the highest offset within the range, not a count, so a roster holding only Tail0 and
// Tail5 gives 5 and later yields six tail joints. No match gives -1. The range must be contiguous
// in the enum.
int last_index(const creatures::Roster& r, Bone first, Bone last) {
  int out = -1;
  for (Bone b : r.bones)
    if (b >= first && b <= last) out = std::max(out, static_cast<int>(b) - static_cast<int>(first));
  return out;
}

// Unit vector in the side plane: 0 degrees is straight ahead, 90 is up, and negative angles point
// down.
Vec3 dir_deg(float degrees_up) {
  const float a = degrees_up * engine::kDeg2Rad;
  return {0, std::sin(a), std::cos(a)};
}

std::string side_name(int side, const char* what) { return std::string(side < 0 ? "left " : "right ") + what; }

// Spine from the root forward to the shoulder, slightly arched.
void add_spine(Skeleton& s, int count, Vec3 shoulder) {
  // Copied by value, since adding joints below may move the stored ones.
  const Vec3 hip = s.joints[s.root].pos;
  const float arch = s.plan->body_r * s.plan->length * 0.25f;
  int parent = s.root;
  for (int i = 0; i < count; ++i) {
    // f ends at exactly 1, so the last spine joint lands on the shoulder. With four joints the
    // arch peaks at the second, where f is 0.5.
    const float f = static_cast<float>(i + 1) / static_cast<float>(count);
    Vec3 p = hip + (shoulder - hip) * f;
    p.y += arch * std::sin(engine::kPi * f);
    parent = s.add("spine" + std::to_string(i), parent, p, Role::Spine, 0, i);
    s.spine.push_back(parent);
  }
}

void add_neck_and_head(Skeleton& s, int last_neck) {
  const BodyPlan& p = *s.plan;
  const float L = p.length;
  const int base = s.spine.back();
  const int count = last_neck + 1;
  Vec3 at = s.joints[base].pos;
  // The first neck joint and the head each advance half a segment and the other joints a full one,
  // so the steps add up to exactly the planned neck length. count must be at least 1.
  const float seg = p.neck * L / static_cast<float>(count);
  int parent = base;
  for (int i = 0; i < count; ++i) {
    // The max avoids 0 / 0 for a single neck joint, which then takes the full neck angle.
    const float f = static_cast<float>(i) / static_cast<float>(std::max(1, count - 1));
    // The neck leaves the shoulders at its angle and levels off toward the head.
    const float angle = p.neck_angle * (1.0f - 0.45f * f);
    at += dir_deg(angle) * (i == 0 ? seg * 0.5f : seg);
    parent = s.add("neck" + std::to_string(i), parent, at, Role::Neck, 0, i);
    s.neck.push_back(parent);
  }
  // Uses the reduced angle of the last joint in a longer neck: a 60 degree neck arrives at the
  // head at 33 degrees.
  at += dir_deg(p.neck_angle * 0.55f) * (seg * 0.5f);
  s.head = s.add("head", parent, at, Role::Head);
  const Vec3 h = s.joints[s.head].pos;
  const float head_len = p.head * L;
  const float head_r = p.head_r * L;
  const Vec3 snout_dir = dir_deg(-12.0f);
  // A plain position, not a joint, like tail_tip and the tip of each limb.
  s.snout_tip = h + snout_dir * head_len + Vec3{0, -head_r * 0.2f, 0};
  s.jaw = s.add("jaw", s.head, h + Vec3{0, -head_r * 0.45f, head_len * 0.12f}, Role::Jaw);
  for (int side : {-1, 1}) {
    const Vec3 eye = h + Vec3{side * head_r * 0.62f, head_r * 0.38f, head_len * 0.28f};
    s.eyes.push_back(s.add(side_name(side, "eye"), s.head, eye, Role::Eye, side));
  }
}

void add_tail(Skeleton& s, int tail_parent, int last_tail) {
  const BodyPlan& p = *s.plan;
  const float L = p.length;
  const Vec3 start = s.joints[tail_parent].pos;
  const int count = last_tail + 1;
  const float total = p.tail * L;
  // The extra segment carries the tail from the last joint to tail_tip: four joints on a tail of
  // length 1 sit 0.2 apart and the tip ends at 1.
  const float seg = total / static_cast<float>(count + 1);
  int parent = tail_parent;
  for (int i = 0; i < count; ++i) {
    const float f = static_cast<float>(i + 1) / static_cast<float>(count + 1);
    // The quarter sine lets the tail sink fastest near its base and level off behind, by less than
    // 12 percent of the hip height.
    const Vec3 at = start + Vec3{0, -p.hip * L * 0.12f * std::sin(engine::kPi * 0.5f * f), -seg * (i + 1)};
    parent = s.add("tail" + std::to_string(i), parent, at, Role::Tail, 0, i);
    s.tail.push_back(parent);
  }
  const Vec3 last = s.joints[parent].pos;
  s.tail_tip = last + Vec3{0, -p.hip * L * 0.01f, -seg};
}

// Hip, knee, ankle and toe of a hind leg: knee forward, ankle back, toes forward.
Limb add_hind_leg(Skeleton& s, int parent, int side, float hip_y, Vec3 hip_at) {
  const BodyPlan& p = *s.plan;
  const float x = side * p.body_r * p.length * 0.62f;
  // Heights are fractions of hip_y measured from the ground, so the toe rests at y = 0. Only the z
  // of hip_at is used.
  const float H = hip_y;
  Limb l;
  l.side = side;
  l.upper = s.add(side_name(side, "leg0"), parent, {x, H * 0.92f, hip_at.z}, Role::Thigh, side);
  l.middle = s.add(side_name(side, "leg1"), l.upper, {x * 1.05f, H * 0.52f, hip_at.z + H * 0.14f}, Role::Shin, side);
  l.lower = s.add(side_name(side, "foot"), l.middle, {x * 1.05f, H * 0.12f, hip_at.z - H * 0.06f}, Role::Foot, side);
  l.tip = {x * 1.05f, 0.0f, hip_at.z + H * (p.stance == Stance::Biped ? 0.16f : 0.08f)};
  return l;
}

Limb add_front_leg(Skeleton& s, int parent, int side, Vec3 shoulder) {
  const BodyPlan& p = *s.plan;
  const float x = side * p.body_r * p.length * 0.58f;
  // The shoulder height scales the whole leg, so raising the shoulder lengthens the leg and keeps
  // the toe on the ground.
  const float H = shoulder.y;
  Limb l;
  l.side = side;
  l.front = true;
  l.upper = s.add(side_name(side, "arm0"), parent, {x, H * 0.9f, shoulder.z}, Role::Shoulder, side);
  l.middle = s.add(side_name(side, "arm1"), l.upper, {x * 1.04f, H * 0.5f, shoulder.z - H * 0.08f}, Role::Elbow, side);
  l.lower = s.add(side_name(side, "hand"), l.middle, {x * 1.04f, H * 0.1f, shoulder.z}, Role::Hand, side);
  l.tip = {x * 1.04f, 0.0f, shoulder.z + H * 0.06f};
  return l;
}

Limb add_arm(Skeleton& s, int parent, int side) {
  const BodyPlan& p = *s.plan;
  const Vec3 at = s.joints[parent].pos;
  const float len = p.arm * p.length;
  const float x = side * p.body_r * p.length * 0.7f;
  // Unlike a front leg, the arm is laid out by its own length from a point below and behind the
  // spine joint, so it hangs free of the ground.
  const Vec3 shoulder{x, at.y - p.body_r * p.length * 0.55f, at.z - p.body_r * p.length * 0.2f};
  Limb l;
  l.side = side;
  l.upper = s.add(side_name(side, "arm0"), parent, shoulder, Role::Shoulder, side);
  l.middle = s.add(side_name(side, "arm1"), l.upper, shoulder + Vec3{0, -len * 0.45f, -len * 0.05f}, Role::Elbow, side);
  l.lower = s.add(side_name(side, "hand"), l.middle, shoulder + Vec3{0, -len * 0.7f, len * 0.2f}, Role::Hand, side);
  l.tip = shoulder + Vec3{0, -len * 0.85f, len * 0.38f};
  return l;
}

// Flyer wings are bound raised over the back, membranes facing the side, so that the side
// projection (the coloring page) shows them; the clips swing them out to fly.
Limb add_wing(Skeleton& s, int parent, int side) {
  const BodyPlan& p = *s.plan;
  const Vec3 at = s.joints[parent].pos;
  const float span = p.arm * p.length;
  const float x = side * p.body_r * p.length * 0.8f;
  const Vec3 shoulder{x, at.y + p.body_r * p.length * 0.3f, at.z};
  Limb l;
  l.side = side;
  l.front = true;
  l.upper = s.add(side_name(side, "wing0"), parent, shoulder, Role::Wing0, side);
  // Offsets are fractions of the span, nearly all upward: the tip ends 0.95 above the shoulder but
  // only 0.1 outward.
  l.middle = s.add(side_name(side, "wing1"), l.upper, shoulder + Vec3{side * span * 0.05f, span * 0.38f, span * 0.05f},
                   Role::Wing1, side);
  l.lower = s.add(side_name(side, "wing2"), l.middle, shoulder + Vec3{side * span * 0.08f, span * 0.52f, span * 0.02f},
                  Role::Wing2, side);
  l.tip = shoulder + Vec3{side * span * 0.1f, span * 0.95f, -span * 0.22f};
  return l;
}

}  // namespace

// Returns the new joint's index, which callers keep as a parent for later joints. The builders add
// a parent before its children; only the armature has parent -1.
int Skeleton::add(std::string name, int parent, Vec3 pos, Role role, int side, int index) {
  joints.push_back({std::move(name), parent, pos, role, side, index});
  return static_cast<int>(joints.size()) - 1;
}

std::string Skeleton::path(int j) const {
  std::string out;
  // Walks up to the armature and prepends each name, so spine0 under prefix Rex becomes
  // "Rex/root/spine0".
  for (int i = j; i >= 0; i = joints[i].parent) out = out.empty() ? joints[i].name : joints[i].name + "/" + out;
  return out;
}

// Compares full paths, so a bare joint name matches only the armature. Each call rebuilds the
// paths it compares; no match gives -1.
int Skeleton::find(const std::string& name_path) const {
  for (size_t i = 0; i < joints.size(); ++i)
    if (path(static_cast<int>(i)) == name_path) return static_cast<int>(i);
  return -1;
}

Skeleton build_skeleton(const creatures::Roster& roster, const BodyPlan& plan) {
  Skeleton s;
  // Keeps a pointer to the caller's plan, which must outlive the skeleton.
  s.plan = &plan;
  s.prefix = roster.prefix;
  const float L = plan.length;
  const float H = plan.hip * L;
  s.hip = H;
  // Must be the first joint, because root names index 0 as its parent.
  s.add(roster.prefix, -1, {0, 0, 0}, Role::Armature);
  s.root = s.add("root", 0, {0, H, 0}, Role::Root);

  const float torso = plan.torso * L;
  // The biped height, just above the hip; the two checks below replace it for the other stances.
  float shoulder_y = H + plan.body_r * L * 0.1f;
  if (plan.stance == Stance::Quadruped) shoulder_y = H * plan.front;
  if (plan.stance == Stance::Flyer) shoulder_y = H * 1.15f;
  // Adds at least one spine joint as long as neck_base is not negative; the neck and limbs attach
  // to the last one and would have nothing to read from an empty spine.
  add_spine(s, roster.neck_base + 1, {0, shoulder_y, torso});

  int tail_parent = s.root;
  switch (roster.tail) {
    case creatures::TailType::Pelvis:
      s.pelvis = tail_parent = s.add("pelvis", s.root, {0, H, -plan.body_r * L * 0.3f}, Role::Pelvis);
      break;
    case creatures::TailType::LowSpine: {
      // The chain runs backwards from the root and sinks slightly to 0.96 of the hip height, with
      // the pelvis at its end, so the tail and hind legs follow the lower spine.
      const int a = s.add("low spine0", s.root, {0, H, -torso * 0.2f}, Role::LowSpine, 0, 0);
      const int b = s.add("low spine1", a, {0, H * 0.98f, -torso * 0.4f}, Role::LowSpine, 0, 1);
      s.low_spine = {a, b};
      s.pelvis = tail_parent = s.add("pelvis", b, {0, H * 0.96f, -torso * 0.55f}, Role::Pelvis);
      break;
    }
    case creatures::TailType::Root:
    case creatures::TailType::None:
      break;
  }
  const int last_tail = last_index(roster, Bone::Tail0, Bone::Tail11);
  if (roster.tail != creatures::TailType::None && last_tail >= 0) add_tail(s, tail_parent, last_tail);
  // Without tail joints the tip still gets a usable place, one body radius behind the tail's
  // parent.
  if (s.tail.empty()) s.tail_tip = s.joints[tail_parent].pos + Vec3{0, 0, -plan.body_r * L};

  // A roster without neck bones still gets one neck joint, which keeps the segment length from
  // dividing by zero.
  add_neck_and_head(s, std::max(0, last_index(roster, Bone::Neck0, Bone::Neck16)));

  const int leg_parent = s.pelvis >= 0 ? s.pelvis : s.root;
  // A flyer's legs start at the z of the pelvis or root. Other stances keep them at z = 0, even
  // where the pelvis lies further back.
  const Vec3 hip_at = plan.stance == Stance::Flyer ? s.joints[leg_parent].pos : Vec3{0, H, 0};
  const float leg_h = plan.stance == Stance::Flyer ? H * 0.95f : H;
  // Left comes before right, and hind legs before front legs, so a quadruped's list is hind left,
  // hind right, front left, front right.
  for (int side : {-1, 1}) s.legs.push_back(add_hind_leg(s, leg_parent, side, leg_h, hip_at));
  const int shoulder = s.spine.back();
  if (plan.stance == Stance::Quadruped) {
    const Vec3 at = s.joints[shoulder].pos + Vec3{0, -plan.body_r * L * 0.2f, -torso * 0.08f};
    for (int side : {-1, 1}) s.legs.push_back(add_front_leg(s, shoulder, side, at));
  } else if (plan.stance == Stance::Biped) {
    for (int side : {-1, 1}) s.arms.push_back(add_arm(s, shoulder, side));
  } else {
    // Flyers: the wings hang from spine2 (the roster's wing paths).
    const int wing_parent = s.spine.size() > 2 ? s.spine[2] : shoulder;
    // Wings go right first, the reverse of legs and arms, so wings[0] is the right one.
    for (int side : {1, -1}) s.wings.push_back(add_wing(s, wing_parent, side));
  }
  return s;
}

}  // namespace assetgen
