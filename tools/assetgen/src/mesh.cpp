/*
 * Builds one detail level of a creature's skinned triangle mesh from its skeleton and body plan.
 * Chains of joints become keys, keys become smoothly spaced rings, and rings become tubes; cones,
 * ellipsoids, slabs and fins add the rest. Everything is appended to one vertex array, while the
 * triangles go to separate index lists for body and eyes. The torso has to be built first, because
 * its rings stay behind as the reference from which sails, plates and spikes take their height,
 * width and skin. Nearly all sizes are fractions of the body length.
 */
#include "mesh.h"

#include <algorithm>
#include <cmath>

namespace assetgen {

using engine::cross;
using engine::length;
using engine::normalize;

// Merges into a slot that already holds the joint, else replaces the weakest slot if the new
// weight is larger. Adding 0.15 for a new joint to 0.4, 0.3, 0.2, 0.1 pushes out the 0.1 and
// leaves a sum of 1.05, so callers that add several joints normalize afterwards. The test for w[i]
// > 0 keeps the joint number of an empty slot from counting as a match.
void Weights::add(int joint, float weight) {
  if (weight <= 0) return;
  for (int i = 0; i < 4; ++i)
    if (w[i] > 0 && joints[i] == joint) {
      w[i] += weight;
      return;
    }
  int weakest = 0;
  for (int i = 1; i < 4; ++i)
    if (w[i] < w[weakest]) weakest = i;
  if (w[weakest] < weight) {
    joints[weakest] = static_cast<uint16_t>(joint);
    w[weakest] = weight;
  }
}

// Without any weight the vertex is tied fully to the joint in the first slot, which avoids a
// division by zero.
void Weights::normalize() {
  float sum = w[0] + w[1] + w[2] + w[3];
  if (sum <= 0) {
    w = {1, 0, 0, 0};
    return;
  }
  for (float& x : w) x /= sum;
}

// Goes from these weights at t = 0 to those of o at t = 1. Up to eight contributions compete for
// four slots, so the smallest can be lost and the rest must be scaled back to a sum of 1.
Weights Weights::blended(const Weights& o, float t) const {
  Weights out;
  for (int i = 0; i < 4; ++i) {
    out.add(joints[i], w[i] * (1 - t));
    out.add(o.joints[i], o.w[i] * t);
  }
  out.normalize();
  return out;
}

namespace {

Weights only(int joint) {
  Weights w;
  w.add(joint, 1);
  return w;
}

// t is the share of b and belongs in 0..1. When a and b are the same joint, add merges them into
// one full weight, so callers need not treat that case separately.
Weights mix(int a, int b, float t) {
  Weights w;
  w.add(a, 1 - t);
  w.add(b, t);
  w.normalize();
  return w;
}

// Smoothstep on 0..1: 0.25 gives 0.15625 and 0.5 gives 0.5. The slope is zero at both ends, so
// radii eased with it meet without a kink at the keys.
float smooth(float t) { return t * t * (3 - 2 * t); }

// One ring of a tube: centre, half width, half height, skin.
struct Ring {
  Vec3 c;
  float rx, ry;
  Weights w;
};

// A point of a chain with the radius there and the bone that carries the segment after it.
struct Key {
  Vec3 p;
  float r;
  int bone;  // joint that rotates the segment from this key to the next
};

// Passes through p1 at t = 0 and p2 at t = 1; p0 and p3 only set the tangents there, which lets
// neighbouring segments join smoothly.
Vec3 catmull(Vec3 p0, Vec3 p1, Vec3 p2, Vec3 p3, float t) {
  const float t2 = t * t, t3 = t2 * t;
  return (p1 * 2 + (p2 - p0) * t + (p0 * 2 - p1 * 5 + p2 * 4 - p3) * t2 + (p1 * 3 - p0 - p2 * 3 + p3) * t3) * 0.5f;
}

// Meant for a single build: it holds references to the skeleton and the output mesh, so both must
// outlive it, and it only ever appends to the mesh.
class Builder {
 public:
  Builder(const Skeleton& s, Detail d, MeshLevel& m) : s_(s), d_(d), m_(m), L_(s.plan->length) {}

  void build() {
    body();
    head();
    for (size_t i = 0; i < s_.legs.size(); ++i) leg(s_.legs[i], static_cast<int>(i));
    for (size_t i = 0; i < s_.arms.size(); ++i) arm(s_.arms[i], static_cast<int>(i));
    for (size_t i = 0; i < s_.wings.size(); ++i) wing(s_.wings[i], static_cast<int>(i));
    eyes();
    features();
  }

 private:
  const Skeleton& s_;
  Detail d_;
  MeshLevel& m_;
  float L_;
  // Rings of the torso from tail tip to head, left by body(). crests() swaps them out for a moment
  // and must put them back.
  std::vector<Ring> body_rings_;

  const Vec3& at(int j) const { return s_.joints[j].pos; }
  const BodyPlan& plan() const { return *s_.plan; }

  // Returns the new vertex's index. Primitives do not share vertices with each other, so each one
  // keeps its own normals, skin and part id where they touch.
  uint32_t vertex(Vec3 p, Vec3 n, const Weights& w, uint16_t part) {
    Vertex v;
    v.pos = p;
    v.normal = n;
    v.skin = w;
    v.part = part;
    m_.vertices.push_back(v);
    return static_cast<uint32_t>(m_.vertices.size() - 1);
  }
  // Triangles wind counter-clockwise seen from outside (normal = cross(b - a, c - a)).
  void tri(uint32_t a, uint32_t b, uint32_t c, bool eye = false) {
    // Eye triangles get their own index list but point into the same vertex array as the body.
    auto& out = eye ? m_.eyes : m_.body;
    out.insert(out.end(), {a, b, c});
  }

  // Rings from keys: Catmull-Rom through the key points, radius eased between keys, each
  // ring skinned half and half to the bones on either side of the nearest key.
  std::vector<Ring> rings(const std::vector<Key>& keys, float width, int first_parent = -1) const {
    std::vector<Ring> out;
    const int n = static_cast<int>(keys.size());
    for (int k = 0; k + 1 < n; ++k) {
      const Key& a = keys[k];
      const Key& b = keys[k + 1];
      // At the ends of the chain the missing neighbour is replaced by the end key itself. keys
      // must not be empty.
      const Vec3 p0 = keys[std::max(0, k - 1)].p, p3 = keys[std::min(n - 1, k + 2)].p;
      // The first key has no segment before it: its rings blend with first_parent if one is given,
      // otherwise they belong to the first bone alone.
      const int prev_bone = k > 0 ? keys[k - 1].bone : (first_parent >= 0 ? first_parent : a.bone);
      const int next_bone = k + 2 < n ? b.bone : a.bone;
      for (int i = 0; i < d_.samples; ++i) {
        // f stops short of 1, because the ring at the next key is made by the next segment; the
        // very last one is added after the loop. Four keys with 3 samples give 3 * 3 + 1 = 10
        // rings.
        const float f = static_cast<float>(i) / static_cast<float>(d_.samples);
        Ring r;
        r.c = catmull(p0, a.p, b.p, p3, f);
        r.ry = a.r + (b.r - a.r) * smooth(f);
        r.rx = r.ry * width;
        // At a key the two bones share the ring equally; at f = 0.25 this segment's bone has 0.75,
        // from f = 0.5 the next bone starts to gain, and at the next key it reaches one half
        // again. The weights are thus continuous along the whole chain.
        r.w = f < 0.5f ? mix(prev_bone, a.bone, 0.5f + f) : mix(a.bone, next_bone, f - 0.5f);
        out.push_back(r);
      }
    }
    Ring last;
    last.c = keys.back().p;
    last.ry = keys.back().r;
    last.rx = last.ry * width;
    // No segment follows the last key, so the ring takes the bone of the segment that ends there.
    last.w = only(keys.size() > 1 ? keys[n - 2].bone : keys.back().bone);
    out.push_back(last);
    return out;
  }

  void tube(const std::vector<Ring>& rs, uint16_t part, bool cap_start = true, bool cap_end = true) {
    const int sides = d_.sides;
    const int n = static_cast<int>(rs.size());
    if (n < 2) return;
    std::vector<uint32_t> first(n);
    for (int i = 0; i < n; ++i) {
      // The direction comes from the rings on both sides, or from one side at the ends.
      // Neighbouring rings must not share a centre at an end, or there is no direction to
      // normalize.
      const Vec3 t = normalize(rs[std::min(n - 1, i + 1)].c - rs[std::max(0, i - 1)].c);
      Vec3 side = cross(Vec3::up(), t);
      // A tube running straight up or down has no horizontal side from the cross product, so a
      // fixed one is used.
      if (length(side) < 1e-3f) side = Vec3::right();
      side = normalize(side);
      const Vec3 up = cross(t, side);
      first[i] = static_cast<uint32_t>(m_.vertices.size());
      for (int j = 0; j < sides; ++j) {
        const float a = 2 * engine::kPi * static_cast<float>(j) / static_cast<float>(sides);
        const Vec3 off = side * (rs[i].rx * std::cos(a)) + up * (rs[i].ry * std::sin(a));
        // The normal of an ellipse divides by the radii instead of multiplying: with rx = 1 and ry
        // = 2 at 45 degrees the offset is (0.71, 1.41) but the normal is (0.89, 0.45). The lower
        // bound keeps a ring of zero radius from dividing by zero.
        const Vec3 nrm = normalize(side * (std::cos(a) / std::max(rs[i].rx, 1e-4f)) +
                                   up * (std::sin(a) / std::max(rs[i].ry, 1e-4f)));
        vertex(rs[i].c + off, nrm, rs[i].w, part);
      }
    }
    for (int i = 0; i + 1 < n; ++i)
      for (int j = 0; j < sides; ++j) {
        // a and b lie on this ring, c and e at the same angles on the next; the modulo closes the
        // seam between the last side and the first.
        const uint32_t a = first[i] + j, b = first[i] + (j + 1) % sides;
        const uint32_t c = first[i + 1] + j, e = first[i + 1] + (j + 1) % sides;
        tri(a, b, c);
        tri(b, e, c);
      }
    // Closes an end with a fan round a new centre vertex, reusing the rim vertices and their
    // radial normals. The start faces backwards along the tube, so its winding is reversed.
    auto cap = [&](int i, bool start) {
      const Vec3 t = normalize(rs[std::min(n - 1, i + 1)].c - rs[std::max(0, i - 1)].c);
      const uint32_t centre = vertex(rs[i].c, start ? -t : t, rs[i].w, part);
      for (int j = 0; j < sides; ++j) {
        const uint32_t a = first[i] + j, b = first[i] + (j + 1) % sides;
        if (start) tri(centre, b, a);
        else tri(centre, a, b);
      }
    };
    if (cap_start) cap(0, true);
    if (cap_end) cap(n - 1, false);
  }

  // Finds the ring whose centre is closest and copies its skin, so an attached piece moves with
  // the body beneath it. With no rings it falls back to the root joint.
  Weights body_weights_near(Vec3 p) const {
    float best = 1e30f;
    Weights w = only(s_.root);
    for (const Ring& r : body_rings_) {
      const float d = length(r.c - p);
      if (d < best) best = d, w = r.w;
    }
    return w;
  }
  // The top of the body surface above the path nearest to z (for sails and plates).
  const Ring* ring_at_z(float z) const {
    // Compares z alone and returns null only when there are no rings. On a tie the earlier ring
    // wins, the one nearer the tail. The pointer is good only while body_rings_ is left unchanged.
    const Ring* best = nullptr;
    for (const Ring& r : body_rings_)
      if (!best || std::fabs(r.c.z - z) < std::fabs(best->c.z - z)) best = &r;
    return best;
  }

  // Half width as a share of half height, applied to the whole torso tube. Armour is tested first
  // and so overrides the stance.
  float body_width() const {
    const BodyPlan& p = plan();
    if (p.features & kArmour) return 1.35f;
    if (p.stance == Stance::Quadruped) return 0.95f;
    return 0.78f;
  }

  // Lays one chain of keys from the tail tip through root, spine and neck to the head. The order
  // matters: rings() gives a key's bone to the segment that follows it.
  void body() {
    const BodyPlan& p = plan();
    std::vector<Key> keys;
    const float tr = p.tail_r * L_, br = p.body_r * L_, nr = p.neck_r * L_;
    const int tail_n = static_cast<int>(s_.tail.size());
    keys.push_back({s_.tail_tip, tail_n ? tr * 0.12f : br * 0.35f, tail_n ? s_.tail.back() : s_.root});
    for (int i = tail_n - 1; i >= 0; --i) {
      const float f = static_cast<float>(i + 1) / static_cast<float>(tail_n + 1);
      // The chain runs from the tip towards the root here, so the segment after a tail joint is
      // the one its parent rotates. From the root onwards the chain runs outwards and each joint
      // carries its own segment.
      const int parent = s_.joints[s_.tail[i]].parent;
      // With four tail joints f goes from 0.8 at the last to 0.2 at the first, so the radius grows
      // from 0.32 to 0.83 of tail_r.
      keys.push_back({at(s_.tail[i]), tr * (1.0f - 0.85f * f), parent});
    }
    // A negative pelvis index means that the skeleton has none.
    if (s_.pelvis >= 0) keys.push_back({at(s_.pelvis), br * 0.8f, s_.joints[s_.pelvis].parent});
    for (int i = static_cast<int>(s_.low_spine.size()) - 1; i >= 0; --i)
      keys.push_back({at(s_.low_spine[i]), br * 0.85f, s_.joints[s_.low_spine[i]].parent});
    keys.push_back({at(s_.root), br * 0.92f, s_.root});
    const int sn = static_cast<int>(s_.spine.size());
    for (int i = 0; i < sn; ++i) {
      const float f = static_cast<float>(i + 1) / static_cast<float>(sn);
      float r = br * (0.95f + 0.12f * std::sin(engine::kPi * f));
      // Quadrupeds keep a barrel that swells to 1.07 in the middle and ends at 0.95; other stances
      // taper from full radius to 0.62 at the last spine joint.
      if (p.stance != Stance::Quadruped) r = br * (1.0f - 0.38f * f * f);
      keys.push_back({at(s_.spine[i]), r, s_.spine[i]});
    }
    const int nn = static_cast<int>(s_.neck.size());
    for (int i = 0; i < nn; ++i) {
      // The bound of 1 avoids a division by zero for a single neck joint, which then gets the wide
      // base radius of 1.45.
      const float f = static_cast<float>(i) / static_cast<float>(std::max(1, nn - 1));
      keys.push_back({at(s_.neck[i]), nr * (1.45f - 0.45f * f), s_.neck[i]});
    }
    keys.push_back({at(s_.head), nr * 0.95f, s_.head});
    body_rings_ = rings(keys, body_width());
    tube(body_rings_, part_id(PartKind::Body));
  }

  // Builds skull and lower jaw as separate tubes, so the jaw can turn on its own joint. The snout
  // tip must differ from the head joint, as it gives the forward direction.
  void head() {
    const BodyPlan& p = plan();
    const Vec3 h = at(s_.head);
    const float hl = p.head * L_, hr = p.head_r * L_;
    const Vec3 fwd = normalize(s_.snout_tip - h);
    const Vec3 up = Vec3::up();
    // Sets how thick the front of the skull is; a long snout takes precedence over a beak. The
    // default 0.4 gives radii of 0.85 and 0.28 of the head radius at the last two points, a long
    // snout 0.67 and 0.154.
    const float snout = (p.features & kLongSnout) ? 0.22f : (p.features & kBeak ? 0.28f : 0.4f);
    const float width = (p.features & kLongSnout) ? 0.7f : 0.85f;
    const int neck_end = s_.neck.empty() ? s_.head : s_.neck.back();
    std::vector<Ring> rs;
    const Vec3 pts[] = {h - fwd * (hl * 0.12f) + up * (hr * 0.15f), h + fwd * (hl * 0.2f) + up * (hr * 0.2f),
                        h + fwd * (hl * 0.6f) + up * (hr * 0.02f), s_.snout_tip};
    const float radii[] = {hr * 0.8f, hr, hr * (0.45f + snout), hr * snout * 0.7f};
    const int segs = std::max(2, d_.samples * 2);
    for (int k = 0; k < 3; ++k)
      for (int i = 0; i < segs; ++i) {
        const float f = static_cast<float>(i) / static_cast<float>(segs);
        Ring r;
        r.c = catmull(pts[std::max(0, k - 1)], pts[k], pts[k + 1], pts[std::min(3, k + 2)], f);
        r.ry = radii[k] + (radii[k + 1] - radii[k]) * smooth(f);
        r.rx = r.ry * width;
        // Only the rearmost ring leans partly on the neck, to soften the join; the rest of the
        // skull is rigid. Without a neck both joints are the head and merge.
        r.w = k == 0 && i == 0 ? mix(neck_end, s_.head, 0.6f) : only(s_.head);
        rs.push_back(r);
      }
    rs.push_back({pts[3], radii[3], radii[3] * width, only(s_.head)});
    tube(rs, part_id(PartKind::Head));

    const Vec3 j = at(s_.jaw);
    std::vector<Key> jaw = {{j, hr * 0.42f, s_.jaw},
                            {j + fwd * (hl * 0.45f) + up * (-hr * 0.12f), hr * 0.3f, s_.jaw},
                            {s_.snout_tip + up * (-hr * 0.3f) - fwd * (hl * 0.06f), hr * 0.1f, s_.jaw}};
    std::vector<Ring> jr = rings(jaw, width * 0.95f, s_.jaw);
    // The jaw is rigid: all its rings hang on the jaw joint alone.
    for (Ring& r : jr) r.w = only(s_.jaw);
    tube(jr, part_id(PartKind::Jaw));
  }

  void limb(const Limb& l, std::array<float, 4> radii, float width, uint16_t part) {
    const int parent = s_.joints[l.upper].parent;
    // The tip is a point and not a joint, so it moves with the lower joint like the segment
    // leading to it.
    std::vector<Key> keys = {{at(l.upper), radii[0], l.upper},
                             {at(l.middle), radii[1], l.middle},
                             {at(l.lower), radii[2], l.lower},
                             {l.tip, radii[3], l.lower}};
    // The top of a limb reaches into the body so the joint never opens a gap.
    const Vec3 inward{-static_cast<float>(l.side) * radii[0] * 0.6f, radii[0] * 0.5f, 0};
    // This extra first key belongs to the parent bone, so the root of the limb stays with the body
    // while the limb swings. For radius 0.2 on side 1 it lies 0.12 towards the middle and 0.1
    // above the joint.
    keys.insert(keys.begin(), Key{at(l.upper) + inward, radii[0] * 0.9f, parent});
    tube(rings(keys, width, parent), part);
  }

  // The foot's tube would reach below the toe point; its sole is cut flat on the ground
  // plane instead, so the model stands on y = 0 and not in it.
  void flatten_sole(size_t first_vertex) {
    // Treats everything from first_vertex to the end of the array, so it has to run right after
    // the limb and before other geometry is added.
    for (size_t i = first_vertex; i < m_.vertices.size(); ++i) {
      Vertex& v = m_.vertices[i];
      if (v.pos.y >= 0) continue;
      v.pos.y = 0;
      v.normal = Vec3{0, -1, 0};
    }
  }

  void leg(const Limb& l, int index) {
    const float r = plan().leg_r * L_;
    // Taken before the limb is built, so that only this leg's vertices are flattened; the claw is
    // added after that and keeps its shape.
    const size_t first = m_.vertices.size();
    if (l.front) limb(l, {r * 1.2f, r * 0.7f, r * 0.5f, r * 0.5f}, 0.9f, part_id(PartKind::FrontLeg, index));
    else limb(l, {r * 1.3f, r * 0.72f, r * 0.5f, r * 0.45f}, 0.8f, part_id(PartKind::HindLeg, index));
    flatten_sole(first);
    if (!l.front && (plan().features & kSickleClaw)) {
      const Vec3 base = at(l.lower) + Vec3{0, -r * 0.2f, r * 0.6f};
      cone(base, normalize(Vec3{0, -0.3f, 1}), r * 1.4f, r * 0.22f, only(l.lower), part_id(PartKind::Spike, 40 + index));
    }
  }

  void arm(const Limb& l, int index) {
    const float r = plan().leg_r * L_;
    limb(l, {r * 0.55f, r * 0.38f, r * 0.28f, r * 0.08f}, 0.85f, part_id(PartKind::Arm, index));
  }

  void wing(const Limb& l, int index) {
    const float r = plan().leg_r * L_;
    limb(l, {r * 0.7f, r * 0.5f, r * 0.35f, r * 0.05f}, 0.8f, part_id(PartKind::Arm, index));
    membrane(l, index);
  }

  // Leading edge along the wing bones, trailing edge curving from the wing tip down to the
  // flank at the hips; rows between are skinned from both edges.
  void membrane(const Limb& l, int index) {
    const Vec3 lead[] = {at(l.upper), at(l.middle), at(l.lower), l.tip};
    // The wing tip has no joint of its own, so the lower one stands in for the last entry.
    const int lead_bone[] = {l.upper, l.middle, l.lower, l.lower};
    const int body_bone = s_.low_spine.empty() ? s_.root : s_.low_spine.back();
    const Vec3 hip = at(body_bone) + Vec3{static_cast<float>(l.side) * plan().body_r * L_ * 0.7f, 0, 0};
    // Three bone segments with d_.samples steps each, plus the closing column, so every wing joint
    // falls exactly on a column: 2 samples give 7 columns.
    const int cols = 3 * d_.samples + 1;
    const int rows = std::max(2, d_.samples + 1);
    auto lead_at = [&](float s, Weights& w) {
      const float x = s * 3;
      // At s = 1 x is 3, which would start a fourth segment; the clamp keeps k = 2 with f = 1, the
      // wing tip.
      const int k = std::min(2, static_cast<int>(x));
      const float f = x - static_cast<float>(k);
      w = mix(lead_bone[k], lead_bone[k + 1], f);
      return lead[k] + (lead[k + 1] - lead[k]) * f;
    };
    auto trail_at = [&](float s, Weights& w) {
      // Control point of a quadratic curve from the hip (s = 0) to the wing tip (s = 1), pushed
      // down and back in proportion to the span. Both edges meet at the tip with the same skin, so
      // the last column shrinks to one point without tearing when animated.
      const Vec3 bulge = (hip + l.tip) * 0.5f + Vec3{0, -0.12f * length(l.tip - hip), -0.15f * length(l.tip - hip)};
      const float u = 1 - s;
      w = mix(body_bone, l.lower, s);
      return hip * (u * u) + bulge * (2 * u * s) + l.tip * (s * s);
    };
    const float thick = plan().leg_r * L_ * 0.12f;
    const uint16_t part = part_id(PartKind::Membrane, index);
    // The membrane is made twice, shifted apart along X with opposite normals, so it has a front
    // for either side.
    for (int face = 0; face < 2; ++face) {
      const float off = (face == 0 ? 1.0f : -1.0f) * thick;
      const Vec3 n{static_cast<float>(l.side) * (face == 0 ? 1.0f : -1.0f), 0, 0};
      const uint32_t first = static_cast<uint32_t>(m_.vertices.size());
      for (int c = 0; c < cols; ++c) {
        const float s = static_cast<float>(c) / static_cast<float>(cols - 1);
        Weights wl, wt;
        const Vec3 a = lead_at(s, wl), b = trail_at(s, wt);
        for (int r = 0; r < rows; ++r) {
          const float t = static_cast<float>(r) / static_cast<float>(rows - 1);
          vertex(a + (b - a) * t + Vec3{static_cast<float>(l.side) * off, 0, 0}, n, wl.blended(wt, t), part);
        }
      }
      // True exactly when this face looks towards +X. Changing either the face or the side of the
      // body mirrors the grid, so the winding has to change with it.
      const bool flip = (face == 0) == (l.side > 0);
      for (int c = 0; c + 1 < cols; ++c)
        for (int r = 0; r + 1 < rows; ++r) {
          // Vertices are stored column by column: b is the next row, e and f are the same two rows
          // one column further.
          const uint32_t a = first + c * rows + r, b = a + 1, e = a + rows, f = e + 1;
          if (flip) tri(a, e, b), tri(b, e, f);
          else tri(a, b, e), tri(b, f, e);
        }
    }
  }

  // Builds an ellipsoid with its own radius per axis. With 8 sides it has 4 stacks, 40 vertices
  // and 64 triangles; each pole is a full row of coinciding vertices, which keeps the indexing
  // uniform.
  void sphere(Vec3 c, Vec3 radii, const Weights& w, uint16_t part, bool eye) {
    const int seg = std::max(6, d_.sides);
    const int stacks = std::max(4, seg / 2);
    const uint32_t first = static_cast<uint32_t>(m_.vertices.size());
    for (int i = 0; i <= stacks; ++i) {
      const float th = engine::kPi * static_cast<float>(i) / static_cast<float>(stacks);
      for (int j = 0; j < seg; ++j) {
        const float ph = 2 * engine::kPi * static_cast<float>(j) / static_cast<float>(seg);
        const Vec3 n{std::sin(th) * std::cos(ph), std::cos(th), std::sin(th) * std::sin(ph)};
        vertex(c + Vec3{n.x * radii.x, n.y * radii.y, n.z * radii.z}, n, w, part);
      }
    }
    for (int i = 0; i < stacks; ++i)
      for (int j = 0; j < seg; ++j) {
        const uint32_t a = first + i * seg + j, b = first + i * seg + (j + 1) % seg;
        const uint32_t c2 = a + seg, e = b + seg;
        tri(a, c2, b, eye);
        tri(b, c2, e, eye);
      }
  }

  // Each eye hangs on its own joint, so it can move apart from the head.
  void eyes() {
    const float r = eye_radius(plan());
    for (size_t i = 0; i < s_.eyes.size(); ++i)
      sphere(at(s_.eyes[i]), {r, r, r}, only(s_.eyes[i]), part_id(PartKind::Eye, static_cast<int>(i)), true);
  }

  // dir need not have unit length but must not be zero. The lower bound of 5 sides keeps horns and
  // spikes round enough at coarse detail.
  void cone(Vec3 base, Vec3 dir, float len, float radius, const Weights& w, uint16_t part) {
    dir = normalize(dir);
    Vec3 side = cross(dir, Vec3::up());
    if (length(side) < 1e-3f) side = Vec3::right();
    side = normalize(side);
    const Vec3 up = cross(side, dir);
    const int sides = std::max(5, d_.sides / 2);
    const uint32_t tip = vertex(base + dir * len, dir, w, part);
    const uint32_t centre = vertex(base, -dir, w, part);
    const uint32_t first = static_cast<uint32_t>(m_.vertices.size());
    for (int j = 0; j < sides; ++j) {
      const float a = 2 * engine::kPi * static_cast<float>(j) / static_cast<float>(sides);
      const Vec3 off = side * std::cos(a) + up * std::sin(a);
      // The wall normals lean a little towards the tip. The base shares these vertices, so its
      // shading runs from the wall's normal to the centre's.
      vertex(base + off * radius, normalize(off + dir * 0.3f), w, part);
    }
    for (int j = 0; j < sides; ++j) {
      const uint32_t a = first + j, b = first + (j + 1) % sides;
      tri(a, tip, b);
      tri(a, b, centre);
    }
  }

  // A thin plate: the outline (in order around) extruded by +-thick along `normal`.
  void slab(const std::vector<Vec3>& outline, Vec3 normal, float thick, const Weights& w, uint16_t part) {
    // Each face is a fan round the mean of the outline, so the outline needs at least three points
    // and that mean must see all of its edges.
    const int n = static_cast<int>(outline.size());
    Vec3 centre;
    for (const Vec3& p : outline) centre += p;
    centre = centre / static_cast<float>(n);
    for (int face = 0; face < 2; ++face) {
      const float sgn = face == 0 ? 1.0f : -1.0f;
      const uint32_t c = vertex(centre + normal * (thick * sgn), normal * sgn, w, part);
      const uint32_t first = static_cast<uint32_t>(m_.vertices.size());
      for (const Vec3& p : outline) vertex(p + normal * (thick * sgn), normal * sgn, w, part);
      for (int i = 0; i < n; ++i) {
        const uint32_t a = first + i, b = first + (i + 1) % n;
        if (face == 0) tri(c, a, b);
        else tri(c, b, a);
      }
    }
  }

  // A fin standing on the back: base points on the body top, heights per point.
  void fin(const std::vector<Vec3>& base, const std::vector<float>& heights, float thick, uint16_t part) {
    // base and heights must be equally long. Every base point gives a lower and an upper vertex,
    // the upper at 0.4 of the thickness so the fin narrows upwards.
    const int n = static_cast<int>(base.size());
    for (int face = 0; face < 2; ++face) {
      const float sgn = face == 0 ? 1.0f : -1.0f;
      const Vec3 nrm{sgn, 0, 0};
      const uint32_t first = static_cast<uint32_t>(m_.vertices.size());
      for (int i = 0; i < n; ++i) {
        // The skin is looked up per base point, so a long fin bends with the back and not as one
        // stiff plate.
        const Weights w = body_weights_near(base[i]);
        vertex(base[i] + Vec3{sgn * thick, 0, 0}, nrm, w, part);
        vertex(base[i] + Vec3{sgn * thick * 0.4f, heights[i], 0}, nrm, w, part);
      }
      for (int i = 0; i + 1 < n; ++i) {
        const uint32_t a = first + 2 * i, b = a + 1, c = a + 2, e = a + 3;
        if (face == 0) tri(a, c, b), tri(b, c, e);
        else tri(a, b, c), tri(b, e, c);
      }
    }
  }

  Vec3 back_top(float z) const {
    // Stays a little inside the surface, at 0.92 of the half height, so that what stands there is
    // rooted in the body. The hip height serves when there are no rings.
    const Ring* r = ring_at_z(z);
    return r ? r->c + Vec3{0, r->ry * 0.92f, 0} : Vec3{0, s_.hip, z};
  }

  // Needs the torso rings and at least one spine joint. z0 and z1 mark the back from the pelvis,
  // or the origin without one, to the last spine joint.
  void features() {
    const BodyPlan& p = plan();
    const uint32_t f = p.features;
    const float z0 = s_.pelvis >= 0 ? at(s_.pelvis).z : 0.0f;
    const float z1 = at(s_.spine.back()).z;
    if (f & (kSail | kLowSail)) sail(z0 - (z1 - z0) * 0.1f, z1, (f & kSail) ? 0.13f : 0.05f);
    if (f & kPlates) plates();
    if (f & kTailSpikes) tail_spikes();
    if (f & kShoulderSpikes) shoulder_spikes();
    if (f & kArmour) armour(z0, z1);
    if (f & kClub) club();
    head_features();
  }

  void sail(float za, float zb, float height) {
    const int n = 4 * d_.samples + 2;
    std::vector<Vec3> base;
    std::vector<float> h;
    for (int i = 0; i < n; ++i) {
      const float t = static_cast<float>(i) / static_cast<float>(n - 1);
      base.push_back(back_top(za + (zb - za) * t) + Vec3{0, -plan().body_r * L_ * 0.15f, 0});
      // The power below 1 makes the sine arch fuller. Rounding can leave the sine slightly
      // negative at t = 1, where pow would give NaN, hence the max. A tall sail reaches 0.13 +
      // 0.01 = 0.14 of the body length in the middle.
      h.push_back(height * L_ * std::pow(std::max(0.0f, std::sin(engine::kPi * t)), 0.7f) + 0.01f * L_);
    }
    fin(base, h, plan().body_r * L_ * 0.06f, part_id(PartKind::Sail));
  }

  void plates() {
    const BodyPlan& p = plan();
    // Plates together with shoulder spikes are fewer and smaller and end by the second tail joint;
    // otherwise they run on to the sixth, or to the last one of a shorter tail.
    const bool kent = p.features & kShoulderSpikes;
    const float za = at(s_.spine.back()).z;
    const float zb = s_.tail.empty() ? -za : at(s_.tail[std::min<size_t>(s_.tail.size() - 1, kent ? 1 : 5)]).z;
    const int count = kent ? 7 : 11;
    for (int i = 0; i < count; ++i) {
      const float t = static_cast<float>(i) / static_cast<float>(count - 1);
      const float z = za + (zb - za) * t;
      const Vec3 base = back_top(z);
      // The sine peaks at t = 0.4375, so the largest plate stands just before the middle of the
      // row; relative sizes run from 0.70 at the front over 1 to 0.54 at the back.
      const float size = p.body_r * L_ * (kent ? 0.55f : 0.95f) * (0.45f + 0.55f * std::sin(engine::kPi * (0.15f + 0.8f * t)));
      // Even plates stand left of the middle line in X and odd ones right of it, giving two
      // staggered rows.
      const float x = (i % 2 ? 1.0f : -1.0f) * p.body_r * L_ * 0.12f;
      const std::vector<Vec3> outline = {base + Vec3{x, -size * 0.1f, size * 0.4f}, base + Vec3{x, size * 0.75f, size * 0.12f},
                                         base + Vec3{x, size, -size * 0.15f}, base + Vec3{x, size * 0.55f, -size * 0.5f},
                                         base + Vec3{x, -size * 0.1f, -size * 0.4f}};
      slab(outline, Vec3::right(), size * 0.05f, body_weights_near(base), part_id(PartKind::Plate, i));
    }
  }

  void tail_spikes() {
    const int n = static_cast<int>(s_.tail.size());
    const float r = plan().tail_r * L_;
    int inst = 0;
    // Uses the last three tail joints, or as many as there are; without a tail no spike is made.
    for (int k = std::max(0, n - 3); k < n; ++k)
      for (int side : {-1, 1}) {
        const Vec3 base = at(s_.tail[k]) + Vec3{0, r * 0.25f, 0};
        cone(base, Vec3{side * 0.8f, 0.6f, -0.5f}, r * 2.4f, r * 0.22f, only(s_.tail[k]), part_id(PartKind::Spike, inst++));
      }
  }

  void shoulder_spikes() {
    const Vec3 s = at(s_.spine.back());
    const float r = plan().body_r * L_;
    // Tail spikes use instances 0 to 5 at most, so starting at 20 keeps the part ids apart.
    int inst = 20;
    for (int side : {-1, 1})
      cone(s + Vec3{side * r * 0.7f, -r * 0.1f, -r * 0.3f}, Vec3{side * 0.7f, 0.1f, -0.7f}, r * 1.1f, r * 0.12f,
           body_weights_near(s), part_id(PartKind::Spike, inst++));
  }

  void armour(float za, float zb) {
    const float r = plan().body_r * L_;
    int inst = 24;
    for (int i = 0; i < 5; ++i) {
      // Centres of five equal stretches: from 0 to 1 they are 0.1, 0.3, 0.5, 0.7 and 0.9.
      const float z = za + (zb - za) * (static_cast<float>(i) + 0.5f) / 5.0f;
      const Ring* ring = ring_at_z(z);
      if (!ring) continue;
      for (int side : {-1, 1})
        cone(ring->c + Vec3{side * ring->rx * 0.9f, ring->ry * 0.2f, 0}, Vec3{static_cast<float>(side), 0.35f, 0},
             r * 0.35f, r * 0.12f, ring->w, part_id(PartKind::Spike, inst++ % 64));
    }
  }

  void club() {
    const float r = plan().tail_r * L_;
    // Without tail joints the club is tied to the root.
    const int last = s_.tail.empty() ? s_.root : s_.tail.back();
    sphere(s_.tail_tip + Vec3{0, 0, r * 0.2f}, {r * 1.3f, r * 0.8f, r * 1.1f}, only(last), part_id(PartKind::Club), false);
  }

  void head_features() {
    const BodyPlan& p = plan();
    const uint32_t f = p.features;
    const Vec3 h = at(s_.head);
    const float hl = p.head * L_, hr = p.head_r * L_;
    const Vec3 fwd = normalize(s_.snout_tip - h);
    const Weights w = only(s_.head);
    // Horns of every sort share this counter, so the number a horn gets depends on the features
    // tested before it; changing the order of the blocks changes the part ids.
    int inst = 0;
    if (f & kNoseHorn)
      cone(h + fwd * (hl * 0.72f) + Vec3{0, hr * 0.45f, 0}, Vec3{0, 1, 0.35f}, hr * ((f & kBrowHorns) ? 0.6f : 1.3f),
           hr * 0.18f, w, part_id(PartKind::Horn, inst++));
    if (f & kBrowHorns)
      for (int side : {-1, 1})
        cone(h + fwd * (hl * 0.3f) + Vec3{side * hr * 0.35f, hr * 0.7f, 0},
             Vec3{side * 0.25f, (f & kFrill) ? 0.5f : 0.8f, (f & kFrill) ? 1.0f : 0.2f}, hr * ((f & kFrill) ? 1.6f : 0.5f),
             hr * 0.16f, w, part_id(PartKind::Horn, inst++));
    if (f & kCheekHorns)
      for (int side : {-1, 1})
        cone(h + fwd * (hl * 0.2f) + Vec3{side * hr * 0.7f, -hr * 0.2f, 0}, Vec3{static_cast<float>(side), -0.2f, 0},
             hr * 0.35f, hr * 0.12f, w, part_id(PartKind::Horn, inst++));
    // Starts 0.18 of the head length behind the snout tip and is 0.25 long, so roughly 0.07 sticks
    // out, bent slightly down.
    if (f & kBeak)
      cone(s_.snout_tip - fwd * (hl * 0.18f), fwd + Vec3{0, -0.25f, 0}, hl * 0.25f, hr * 0.3f, w, part_id(PartKind::Horn, inst++));
    if (f & kFrill) frill(h, fwd, hl, hr);
    if (f & kDome) sphere(h + Vec3{0, hr * 0.75f, hl * 0.1f}, {hr * 0.85f, hr * 0.7f, hr * 0.95f}, w, part_id(PartKind::Dome), false);
    if (f & (kCrest | kDoubleCrest | kTubeCrest | kHeadCrest)) crests(h, fwd, hl, hr);
    // The only piece here that is not fixed to the head: it follows the lower joint of each front
    // leg.
    if (f & kThumbSpike)
      for (const Limb& l : s_.legs)
        if (l.front) cone(at(l.lower) + Vec3{0, 0, plan().leg_r * L_ * 0.4f}, Vec3{0, 0.5f, 1}, plan().leg_r * L_ * 0.9f,
                          plan().leg_r * L_ * 0.2f, only(l.lower), part_id(PartKind::Spike, 50 + l.side));
  }

  void frill(Vec3 h, Vec3 fwd, float hl, float hr) {
    const uint32_t f = plan().features;
    const Vec3 c = h + Vec3{0, hr * 1.1f, -hl * 0.2f};
    const float size = hr * ((f & kFrillSpikes) ? 1.7f : 2.1f);
    const Vec3 n = normalize(fwd + Vec3{0, 0.45f, 0});  // frill faces forward and a little up
    Vec3 side = normalize(cross(Vec3::up(), n));
    const Vec3 up = cross(n, side);
    std::vector<Vec3> outline;
    const int pts = std::max(8, d_.sides);
    for (int i = 0; i < pts; ++i) {
      // Sweeps from -27 to 207 degrees, a little past a half circle, leaving the gap at the bottom
      // where the neck is.
      const float a = engine::kPi * (-0.15f + 1.3f * static_cast<float>(i) / static_cast<float>(pts - 1));
      // The rim curves back at the sides, so the frill shows as a shield from the side.
      outline.push_back(c + side * (std::cos(a) * size * 1.1f) + up * (std::sin(a) * size * 0.9f) -
                        fwd * (size * 0.7f * std::fabs(std::cos(a))));
    }
    slab(outline, n, hr * 0.05f, only(s_.head), part_id(PartKind::Frill));
    if (f & kFrillSpikes)
      for (int i = 1; i < 6; ++i) {
        // Five spikes at 30, 60, 90, 120 and 150 degrees, set slightly inside the rim so their
        // bases are buried in it.
        const float a = engine::kPi * static_cast<float>(i) / 6.0f;
        const Vec3 rim = c + side * (std::cos(a) * size * 1.05f) + up * (std::sin(a) * size * 0.85f);
        cone(rim, side * std::cos(a) + up * std::sin(a) - fwd * 0.4f, size * 0.9f, hr * 0.1f, only(s_.head),
             part_id(PartKind::Spike, 30 + i));
      }
  }

  void crests(Vec3 h, Vec3 fwd, float hl, float hr) {
    const uint32_t f = plan().features;
    const int n = 2 * d_.samples + 2;
    if (f & (kCrest | kDoubleCrest)) {
      const float tall = (f & kDoubleCrest) ? 0.7f : ((plan().stance == Stance::Biped && plan().length < 12) ? 0.9f : 0.35f);
      // side is also the part instance minus 1: a single crest gets 1 and a pair 0 and 2, leaving
      // 3 and 4 to the tube and head crests.
      for (int side : (f & kDoubleCrest) ? std::vector<int>{-1, 1} : std::vector<int>{0}) {
        std::vector<Vec3> base;
        std::vector<float> height;
        for (int i = 0; i < n; ++i) {
          const float t = static_cast<float>(i) / static_cast<float>(n - 1);
          base.push_back(h + fwd * (hl * (0.05f + 0.6f * t)) + Vec3{side * hr * 0.25f, hr * (0.75f - 0.35f * t), 0});
          height.push_back(hr * tall * std::sin(engine::kPi * t) + hr * 0.02f);
        }
        std::vector<Ring> saved;
        std::swap(saved, body_rings_);  // a crest follows the head, not the body
        // With this ring as the only candidate, fin's search for the nearest ring can return
        // nothing but the head's skin.
        body_rings_.push_back({h, 0, 0, only(s_.head)});
        fin(base, height, hr * 0.05f, part_id(PartKind::Crest, side + 1));
        // Puts the torso rings back; without it, later lookups would find only the head ring.
        std::swap(saved, body_rings_);
      }
    }
    if (f & kTubeCrest)
      cone(h + Vec3{0, hr * 0.7f, hl * 0.15f}, Vec3{0, 0.45f, -1}, hl * 1.4f, hr * 0.3f, only(s_.head), part_id(PartKind::Crest, 3));
    if (f & kHeadCrest) {
      const std::vector<Vec3> outline = {h + Vec3{0, hr * 0.5f, hl * 0.1f}, h + Vec3{0, hr * 1.4f, -hl * 0.45f},
                                         h + Vec3{0, hr * 0.9f, -hl * 0.6f}, h + Vec3{0, hr * 0.2f, -hl * 0.05f}};
      slab(outline, Vec3::right(), hr * 0.05f, only(s_.head), part_id(PartKind::Crest, 4));
    }
  }
};

}  // namespace

// About a quarter of the head's radius, or 0.36 of it for big eyes, in the same units as the body
// length.
float eye_radius(const BodyPlan& p) { return p.head_r * p.length * ((p.features & kBigEyes) ? 0.36f : 0.26f); }

// d needs at least one sample, since the membrane divides by its column count less one, and at
// least three sides for tubes to enclose a volume.
MeshLevel build_mesh(const Skeleton& s, Detail d) {
  MeshLevel m;
  Builder(s, d, m).build();
  return m;
}

}  // namespace assetgen
