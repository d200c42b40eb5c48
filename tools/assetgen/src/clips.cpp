/*
 * Turns a clip plan into keyframes for one skeleton. For each key time make_clip asks pose_at for
 * a pose, a plain set of angles: Poser::at builds the plan's start and end postures, blend mixes
 * them and accent adds the overlays. Poser::apply then converts the angles into joint rotations
 * and a root position. Many posture helpers add to the pose they are given while others overwrite
 * parts of it, so the order of their calls matters. Time t runs from 0 to 1 over the clip, and
 * phase counts motion cycles.
 */
#include "clips.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace assetgen {

using engine::Quat;

namespace {

constexpr float kTau = 2 * engine::kPi;

// Serves arms as well as legs: hip, knee and ankle turn the upper, middle and lower joint of the
// limb.
struct LegPose {
  float hip = 0, knee = 0, ankle = 0, spread = 0;
};
struct WingPose {
  float out = 0, sweep = 0, fold = 0;  // out: 0 raised over the back, 90 spread, 165 folded down
};

// Angles in degrees; lift is the root's rise as a fraction of the hip height.
struct Pose {
  float lift = 0, pitch = 0, roll = 0, yaw = 0;
  float spine_pitch = 0, spine_yaw = 0;
  float neck_pitch = 0, neck_yaw = 0, head_pitch = 0, head_yaw = 0, jaw = 0;
  float tail_pitch = 0, tail_yaw = 0, tail_wave = 0, tail_phase = 0;
  std::array<LegPose, 4> legs{};  // hind left, hind right, front left, front right
  std::array<LegPose, 2> arms{};
  std::array<WingPose, 2> wings{};  // in skeleton order (right, left)
};

// Treats both poses as flat runs of floats, which covers the nested legs, arms and wings. Pose and
// its parts may therefore hold floats only; an int member would pass the size check and still be
// mixed as float bits.
template <class F>
void each_float(Pose& a, const Pose& b, F f) {
  const float* pb = reinterpret_cast<const float*>(&b);
  float* pa = reinterpret_cast<float*>(&a);
  static_assert(sizeof(Pose) % sizeof(float) == 0);
  for (size_t i = 0; i < sizeof(Pose) / sizeof(float); ++i) f(pa[i], pb[i]);
}

// Mixes the angles as plain numbers: t = 0 gives a, t = 1 gives b, and a jaw going from 10 to 30
// stands at 15 for t = 0.25.
Pose blend(Pose a, const Pose& b, float t) {
  each_float(a, b, [t](float& x, float y) { x += (y - x) * t; });
  return a;
}

float wave(float phase) { return std::sin(kTau * phase); }
// Flat at both ends, so a transition starts and stops softly: 0.25 gives about 0.16, 0.5 gives
// 0.5. Meant for t in 0..1; callers clamp.
float ease(float t) { return t * t * (3 - 2 * t); }

// Computes poses from the plan's proportions and keeps no state between calls. It holds
// references, so the skeleton and its plan must outlive it, and the skeleton's plan pointer must
// not be null.
class Poser {
 public:
  Poser(const Skeleton& s) : s_(s), plan_(*s.plan) {}

  bool quad() const { return plan_.stance == Stance::Quadruped; }
  bool flyer() const { return plan_.stance == Stance::Flyer; }

  // Starts from the rest pose and lets one posture change it. p.side is the direction for Strafe,
  // the flank for Dead and the stepping direction for Rear.
  Pose at(const Posture& p, float phase) const {
    Pose o = rest(p.stance);
    switch (p.base) {
      case Base::Stand: stand(o, phase); break;
      case Base::Walk: gait(o, phase, 1, 24, 38); break;
      // The negated phase plays the steps backwards: the knee now lifts while the hip swings the
      // other way.
      case Base::Back: gait(o, -phase, 1, 18, 30); break;
      case Base::Run: run(o, phase); break;
      case Base::Strafe: strafe(o, phase, p.side); break;
      case Base::Eat: eat(o, phase, p.stance == 2 ? 0.8f : 1.0f); break;
      // The jaw is assigned after eat, replacing the chewing that eat adds; it moves between 2 and
      // 10 degrees.
      case Base::Drink: eat(o, phase, 1.15f), o.jaw = 6 + 4 * wave(phase * 6); break;
      case Base::Chew: stand(o, phase), o.jaw = 6 + 6 * wave(phase * 4); break;
      case Base::Sit: sit(o, phase); break;
      case Base::Sleep: sleep(o, phase); break;
      case Base::Dead: dead(o, p.side); break;
      case Base::Rear: rear(o, phase, p.side); break;
      case Base::Crouch: crouch(o); break;
      case Base::Air: air(o, phase, false); break;
      case Base::AirAttack: air(o, phase, true); break;
      case Base::Attack: lunge(o, phase); break;
      case Base::TailSwing: tail_swing(o, phase); break;
      case Base::Charge: charge(o, phase); break;
      case Base::Fly: fly(o, phase, 40); break;
      case Base::Glide: glide(o, phase); break;
      case Base::Dive: dive(o, phase); break;
      case Base::Hover: hover(o, phase); break;
      case Base::Fall: fall(o, phase); break;
    }
    return o;
  }

  // Adds a short bump around an overlay's peak. dt is a fraction of the clip, so the same accent
  // lasts longer in a longer clip: bump falls to about 37% at 0.09 from the peak, which is 0.18 s
  // in a 2 s clip.
  void accent(Pose& o, Accent a, float dt) const {
    const float bump = std::exp(-(dt * dt) / (0.09f * 0.09f));
    switch (a) {
      case Accent::Snap:
        // The jaw is widest, 38 degrees, at dt = -0.06. From dt = 0 on the factor 0.3 applies and
        // leaves about 5.5 degrees, so the bite shuts right at the peak.
        o.jaw += 38 * std::exp(-((dt + 0.06f) * (dt + 0.06f)) / 0.005f) * (dt < 0.0f ? 1.0f : 0.3f);
        o.neck_pitch += 10 * bump;
        o.head_pitch += 6 * bump;
        break;
      case Accent::Roar: {
        const float open = std::exp(-((dt - 0.1f) * (dt - 0.1f)) / 0.03f);
        o.jaw += 34 * open;
        o.neck_pitch -= 12 * open;
        o.head_pitch -= 10 * open;
        break;
      }
      case Accent::Sniff:
        o.head_pitch += 8 * bump;
        o.neck_pitch += 4 * bump;
        break;
      case Accent::Chew: o.jaw += 14 * bump; break;
    }
  }

  // Local rotations of every joint and the root's local translation for a pose.
  void apply(const Pose& o, std::vector<Quat>& rot, engine::Vec3& root_t) const {
    // Joints that no posture touches keep the identity rotation.
    rot.assign(s_.joints.size(), Quat::identity());
    // Lift scales with the hip height, so one posture suits small and large bodies: -0.5 with a
    // hip height of 4 lowers the root by 2.
    root_t = s_.joints[s_.root].pos + engine::Vec3{0, o.lift * s_.hip, 0};
    rot[s_.root] = Quat::euler(o.pitch, o.yaw, o.roll);
    spread(rot, s_.spine, o.spine_pitch, o.spine_yaw);
    spread(rot, s_.neck, o.neck_pitch, o.neck_yaw);
    rot[s_.head] = Quat::euler(o.head_pitch, o.head_yaw, 0);
    rot[s_.jaw] = Quat::euler(std::max(0.0f, o.jaw), 0, 0);
    const int n = static_cast<int>(s_.tail.size());
    for (int i = 0; i < n; ++i) {
      // Each joint lags the one before by 0.08 of a cycle, so the wave travels down the tail. A
      // skeleton without a tail skips the loop, and n = 0 never divides.
      const float w = o.tail_wave * std::sin(kTau * (o.tail_phase - 0.08f * i)) / std::sqrt(static_cast<float>(n));
      rot[s_.tail[i]] = Quat::euler(o.tail_pitch / n, o.tail_yaw / n + w, 0);
    }
    // The skeleton sets the counts, so it may have at most four legs, two arms and two wings, the
    // sizes of the arrays in Pose.
    for (size_t i = 0; i < s_.legs.size(); ++i) limb(rot, s_.legs[i], o.legs[i]);
    for (size_t i = 0; i < s_.arms.size(); ++i) limb(rot, s_.arms[i], o.arms[i]);
    for (size_t i = 0; i < s_.wings.size(); ++i) wing(rot, s_.wings[i], o.wings[i]);
  }

 private:
  const Skeleton& s_;
  const BodyPlan& plan_;

  // Shares the bend among the joints, so the total stays the same for any chain length: 30 degrees
  // over three joints is 10 each.
  static void spread(std::vector<Quat>& rot, const std::vector<int>& chain, float pitch, float yaw) {
    const float n = static_cast<float>(std::max<size_t>(1, chain.size()));
    for (int j : chain) rot[j] = Quat::euler(pitch / n, yaw / n, 0);
  }
  static void limb(std::vector<Quat>& rot, const Limb& l, const LegPose& p) {
    rot[l.upper] = Quat::euler(p.hip, 0, p.spread * static_cast<float>(l.side));
    rot[l.middle] = Quat::euler(p.knee, 0, 0);
    rot[l.lower] = Quat::euler(p.ankle, 0, 0);
  }
  // The side's sign mirrors the angles for the two wings. The middle joint takes the whole fold
  // and the lower one half as much again.
  static void wing(std::vector<Quat>& rot, const Limb& l, const WingPose& p) {
    const float side = static_cast<float>(l.side);
    rot[l.upper] = Quat::euler(0, p.sweep * side, -p.out * side);
    rot[l.middle] = Quat::euler(0, 0, -p.fold * side);
    rot[l.lower] = Quat::euler(0, 0, -p.fold * 0.5f * side);
  }

  // Falls back to 0, which is still a valid index into Pose::wings when the skeleton has no wing
  // on that side.
  int wing_index(int side) const {
    for (size_t i = 0; i < s_.wings.size(); ++i)
      if (s_.wings[i].side == side) return static_cast<int>(i);
    return 0;
  }

  // Positive pitch tips the head down, so stance 2 leans forward. The walking gait adds its sweep
  // to these wing angles, while the flight postures replace them.
  Pose rest(int stance) const {
    Pose o;
    if (stance == 2) o.spine_pitch = 6, o.neck_pitch = 10, o.head_pitch = 4;
    if (flyer()) {
      // On the ground a flyer walks on its folded wings.
      for (WingPose& w : o.wings) w = {150, -10, 140};  // finger folded back along the arm
    }
    return o;
  }

  // depth scales the chest movement only; the sway of tail and neck stays the same.
  void breathe(Pose& o, float phase, float depth = 1) const {
    o.lift += 0.008f * depth * wave(phase);
    o.spine_pitch += 1.5f * depth * wave(phase);
    o.tail_yaw += 4 * wave(phase);
    o.neck_yaw += 3 * wave(phase + 0.25f);
  }

  void stand(Pose& o, float phase) const {
    breathe(o, phase);
    o.head_yaw += 6 * wave(phase + 0.1f);
  }

  // Legs step in turn: hind left, hind right, then the front legs a quarter cycle later.
  void gait(Pose& o, float phase, float stride, float hip, float knee) const {
    static constexpr float walk_offset[4] = {0.0f, 0.5f, 0.25f, 0.75f};
    for (int i = 0; i < 4; ++i) {
      const float ph = phase + walk_offset[i];
      LegPose& l = o.legs[i];
      // The knee bends only in the half cycle in which the hip swings from -hip to +hip, so the
      // foot is lifted on the way and the leg is straight on the return. For Walk at ph = 0.25 the
      // hip is at 0, the knee at 38 and the ankle at -22.8.
      l.hip = -hip * stride * std::cos(kTau * ph);
      l.knee = knee * stride * std::max(0.0f, std::sin(kTau * ph));
      l.ankle = -0.6f * l.knee;
    }
    for (int i = 0; i < 2; ++i) o.arms[i].hip = 8 * std::cos(kTau * (phase + 0.5f * i));
    // Doubling the rate makes the body bob once per hind step, twice a cycle.
    o.lift += -0.02f * stride * std::cos(2 * kTau * phase);
    o.roll += 2 * wave(phase);
    o.tail_yaw += 8 * wave(phase);
    o.tail_wave = 4, o.tail_phase = phase;
    o.neck_pitch += 3 * std::cos(2 * kTau * phase);
    if (flyer()) {
      // The wings take the offsets 0.25 and 0.75 that the front legs have in walk_offset.
      o.wings[wing_index(-1)].sweep += 18 * std::cos(kTau * (phase + 0.25f));
      o.wings[wing_index(1)].sweep += 18 * std::cos(kTau * (phase + 0.75f));
    }
  }

  void run(Pose& o, float phase) const {
    gait(o, phase, 1, 38, 65);
    if (quad()) {
      // Gallop: the front pair lands half a cycle after the hind pair.
      for (int i = 2; i < 4; ++i) {
        const float ph = phase + 0.5f + 0.1f * (i - 2);
        o.legs[i].hip = -34 * std::cos(kTau * ph);
        o.legs[i].knee = 55 * std::max(0.0f, std::sin(kTau * ph));
      }
      // Moves the right hind leg from half a cycle to a tenth of a cycle ahead of the left, so the
      // hind pair swings nearly together.
      o.legs[1].hip = -38 * std::cos(kTau * (phase + 0.1f));
    }
    o.pitch += 6;
    o.tail_pitch += 8;
    o.neck_pitch -= 4;
    o.lift += 0.02f;
    for (LegPose& a : o.arms) a.hip = -20, a.knee = 30;
  }

  void strafe(Pose& o, float phase, int side) const {
    for (int i = 0; i < 4; ++i) {
      // Gives the same offsets as walk_offset: 0, 0.5, 0.25 and 0.75.
      const float ph = phase + (i % 2 ? 0.5f : 0.0f) + (i >= 2 ? 0.25f : 0.0f);
      o.legs[i].spread = 12 * std::sin(kTau * ph) * static_cast<float>(side);
      o.legs[i].knee = 30 * std::max(0.0f, std::sin(kTau * ph));
      o.legs[i].ankle = -0.6f * o.legs[i].knee;
    }
    o.roll += 4 * static_cast<float>(side) * std::fabs(wave(phase));
    o.tail_yaw += 12 * static_cast<float>(side);
    o.spine_yaw += 6 * static_cast<float>(side);
    o.lift += -0.015f * std::cos(2 * kTau * phase);
  }

  // Head down to the ground: the long necks do it with the neck, bipeds lean forward.
  void eat(Pose& o, float phase, float depth) const {
    // The comparison is strict: arge_cs (.40) and brach_cs (.38) pass, quet_cs at exactly .30 does
    // not.
    const bool long_neck = plan_.neck > 0.3f;
    if (quad() || flyer()) {
      o.neck_pitch += (long_neck ? 75 : 45) * depth;
      o.head_pitch += 25 * depth;
      o.spine_pitch += 4 * depth;
    } else {
      o.pitch += 25 * depth;
      o.neck_pitch += 40 * depth;
      o.head_pitch += 20 * depth;
      o.tail_pitch += 20 * depth;
      for (int i = 0; i < 2; ++i) o.legs[i].hip = -10, o.legs[i].knee = 20, o.legs[i].ankle = -10;
    }
    o.jaw += 8 + 8 * wave(phase * 3);
    o.tail_yaw += 5 * wave(phase);
  }

  // The legs are assigned outright, while breathe adds its small motion on top.
  void sit(Pose& o, float phase) const {
    o.lift -= quad() ? 0.5f : 0.55f;
    for (int i = 0; i < 2; ++i) o.legs[i] = {-55, 110, -60, 8};
    for (int i = 2; i < 4; ++i) o.legs[i] = quad() ? LegPose{-25, 60, -30, 6} : LegPose{};
    o.pitch += quad() ? 0 : -6;
    o.tail_pitch -= 10;
    breathe(o, phase, 0.7f);
  }

  // Builds on sit, so sit has to run first.
  void sleep(Pose& o, float phase) const {
    sit(o, phase);
    o.lift -= 0.05f;
    o.neck_pitch += 35;
    o.head_pitch += 15;
    o.neck_yaw += plan_.neck > 0.3f ? 50 : 15;
    o.tail_yaw += 25;
    o.jaw = 0;
    o.spine_pitch += 2.0f * wave(phase);
  }

  // Lying on one flank with the legs slack.
  void dead(Pose& o, int side) const {
    const float half = plan_.body_r * plan_.length * (plan_.features & kArmour ? 1.3f : 0.9f);
    // Lowers a root that rests at hip height until it lies half a body above the ground: hip 4 and
    // half 1 give -0.75, a drop of 3. The hip height must not be 0.
    o.lift = -(1 - half / s_.hip);
    o.roll = 84.0f * static_cast<float>(side);
    for (LegPose& l : o.legs) l = {-20, 25, -10, 10};
    for (LegPose& a : o.arms) a = {-20, 20, 0, 0};
    o.neck_pitch = 10, o.neck_yaw = 20 * static_cast<float>(side), o.head_pitch = 10, o.jaw = 14;
    o.tail_yaw = 10;
    for (WingPose& w : o.wings) w = {120, 0, 20};
  }

  void rear(Pose& o, float phase, int stepping) const {
    o.pitch -= 38;
    o.lift += 0.06f;
    o.tail_pitch -= 25;
    o.neck_pitch += 25;
    o.head_pitch += 10;
    for (int i = 0; i < 2; ++i) o.legs[i].hip = 30, o.legs[i].knee = 10, o.legs[i].ankle = 5;
    for (int i = 2; i < 4; ++i) o.legs[i] = {-30, 60, -20, 5};
    breathe(o, phase);
    // The sign of stepping sets whether the hind legs step forwards or backwards; 0 keeps them
    // still.
    if (stepping) {
      for (int i = 0; i < 2; ++i) {
        const float ph = (stepping > 0 ? phase : -phase) + 0.5f * i;
        o.legs[i].hip += -15 * std::cos(kTau * ph);
        o.legs[i].knee += 25 * std::max(0.0f, std::sin(kTau * ph));
      }
    }
  }

  void crouch(Pose& o) const {
    o.lift -= 0.25f;
    // The three angles add up to 0, so the foot keeps its tilt relative to the body.
    for (int i = 0; i < 4; ++i) o.legs[i] = {-35, 70, -35, 0};
    o.pitch += 6;
    o.tail_pitch += 5;
  }

  void air(Pose& o, float phase, bool attack) const {
    for (int i = 0; i < 2; ++i) o.legs[i] = attack ? LegPose{-70, 25, 20, 6} : LegPose{-40, 75, -20, 4};
    for (LegPose& a : o.arms) a = attack ? LegPose{-70, -20, 0, 0} : LegPose{-25, 30, 0, 0};
    o.tail_pitch += 10 + 4 * wave(phase);
    o.pitch -= attack ? 10 : 3;
    if (attack) o.jaw = 22 + 6 * wave(phase * 2);
  }

  void lunge(Pose& o, float phase) const {
    // Half a sine: 0 at the start, full at phase 0.5 and 0 again at 1. The clamp holds it at 0
    // afterwards, so a plan with more cycles still lunges once.
    const float c = std::sin(engine::kPi * std::clamp(phase, 0.0f, 1.0f));
    o.neck_pitch += 14 * c;
    o.spine_pitch += 6 * c;
    o.pitch += 5 * c;
    o.tail_pitch += 8 * c;
    for (LegPose& a : o.arms) a.hip -= 40 * c;
    if (flyer()) for (WingPose& w : o.wings) w.out -= 40 * c;
  }

  void tail_swing(Pose& o, float phase) const {
    o.tail_yaw += 75 * wave(phase);
    o.spine_yaw -= 10 * wave(phase);
    o.tail_wave = 10, o.tail_phase = phase;
    o.neck_yaw += 10 * wave(phase);
  }

  void charge(Pose& o, float phase) const {
    const float c = std::sin(engine::kPi * std::clamp(phase, 0.0f, 1.0f));
    o.neck_pitch += 25 * c;
    o.head_pitch += 22 * c;
    o.pitch += 4 * c;
    for (int i = 0; i < 2; ++i) o.legs[i].hip = 12 * c;
    o.tail_pitch += 10 * c;
  }

  void airborne_legs(Pose& o) const {
    for (int i = 0; i < 2; ++i) o.legs[i] = {65, 10, 20, 4};
    o.tail_pitch += 4;
  }

  void fly(Pose& o, float phase, float amplitude) const {
    airborne_legs(o);
    // The wings beat between 50 and 130 degrees around level. They fold only while out is below
    // 90, the raised half of the beat.
    for (WingPose& w : o.wings) w = {90 + amplitude * wave(phase), 10 * wave(phase + 0.25f), 18 * std::max(0.0f, -wave(phase))};
    o.lift += 0.03f * wave(phase + 0.5f);
    o.neck_pitch -= 6;
  }

  void glide(Pose& o, float phase) const {
    airborne_legs(o);
    for (WingPose& w : o.wings) w = {96 + 2 * wave(phase), 4, 4};
    o.neck_pitch -= 6;
    o.head_yaw += 8 * wave(phase);
  }

  void dive(Pose& o, float phase) const {
    airborne_legs(o);
    for (WingPose& w : o.wings) w = {125 + 3 * wave(phase * 2), 35, 35};
    o.pitch += 12;
    o.neck_pitch -= 10;
  }

  void hover(Pose& o, float phase) const {
    for (int i = 0; i < 2; ++i) o.legs[i] = {15, 25, -10, 6};
    for (WingPose& w : o.wings) w = {85 + 55 * wave(phase), 25 * wave(phase + 0.25f), 25 * std::max(0.0f, -wave(phase))};
    o.pitch -= 30;
    o.neck_pitch += 20;
    o.lift += 0.04f * wave(phase + 0.5f);
  }

  void fall(Pose& o, float phase) const {
    // The rates 1.5 here and 0.5 in the roll meet again only after two cycles, so a seamless loop
    // needs an even number of cycles.
    for (WingPose& w : o.wings) w = {100 + 35 * wave(phase), 20 * wave(phase * 1.5f), 30};
    for (int i = 0; i < 2; ++i) o.legs[i] = {20 * wave(phase + 0.5f * i), 30, 0, 10};
    o.roll += 12 * wave(phase * 0.5f);
    o.jaw = 20;
  }
};

// Normalized time distance of t from a peak; loops wrap around.
float accent_dt(float t, float peak, bool loop) {
  float d = t - peak;
  // Takes the shorter way round the loop: t = 0.05 with a peak at 0.95 gives 0.1 instead of -0.9,
  // so an accent near the end carries on into the start.
  if (loop) d -= std::round(d);
  return d;
}

Pose pose_at(const Poser& poser, const ClipPlan& plan, float t) {
  const float phase = t * plan.cycles;
  Pose p = poser.at(plan.from, phase);
  // Equal postures need no blend. The two death cases below start again from the unblended
  // postures and replace this result.
  if (!(plan.from == plan.to)) p = blend(p, poser.at(plan.to, phase), ease(std::clamp(t, 0.0f, 1.0f)));
  // Falls finish at the death event; revivals linger on the ground first.
  if (plan.to.base == Base::Dead && !(plan.from == plan.to)) p = blend(poser.at(plan.from, phase), poser.at(plan.to, phase), ease(std::clamp(t / 0.75f, 0.0f, 1.0f)));
  // Stays in the dead pose until t = 0.2; at t = 0.6 the blend is halfway.
  if (plan.from.base == Base::Dead && !(plan.from == plan.to)) p = blend(poser.at(plan.from, phase), poser.at(plan.to, phase), ease(std::clamp((t - 0.2f) / 0.8f, 0.0f, 1.0f)));
  // Accents come after the blending, so a transition does not weaken them.
  for (const Overlay& o : plan.overlays) poser.accent(p, o.kind, accent_dt(t, o.time, plan.loop));
  return p;
}

}  // namespace

// Samples the plan at even steps and regroups the rotations by joint. A looping clip closes
// without a jump only if the postures return to their start after plan.cycles.
Clip make_clip(const ClipPlan& plan, const Skeleton& s) {
  Clip c;
  c.name = plan.name;
  c.duration = plan.duration;
  c.loop = plan.loop;
  const Poser poser(s);
  // About 24 steps per second but at least 8: 2 s gives 48, 0.2 s gives 8 instead of 5.
  const int keys = std::max(8, static_cast<int>(std::lround(plan.duration * 24)));
  std::vector<std::vector<Quat>> per_key;
  // The end is included, so there is one key more than steps and the last falls on the clip's full
  // duration.
  for (int k = 0; k <= keys; ++k) {
    const float t = static_cast<float>(k) / static_cast<float>(keys);
    c.times.push_back(t * plan.duration);
    std::vector<Quat> rot;
    engine::Vec3 root_t;
    poser.apply(pose_at(poser, plan, t), rot, root_t);
    per_key.push_back(std::move(rot));
    c.root_translation.push_back(root_t);
  }
  // Joint 0 and the eyes get no track, so rotations set on them do not reach the clip.
  for (size_t j = 1; j < s.joints.size(); ++j) {
    if (s.joints[j].role == Role::Eye) continue;
    Track tr;
    tr.joint = static_cast<int>(j);
    // Turns key-by-joint into joint-by-key order; each track ends up with as many rotations as
    // c.times has entries.
    for (const auto& key : per_key) tr.rotations.push_back(key[j]);
    c.tracks.push_back(std::move(tr));
  }
  return c;
}

}  // namespace assetgen
