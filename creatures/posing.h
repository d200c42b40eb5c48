// The posing pass: runs every frame after the animator has written the key-framed pose.
// It shapes the steering values into bends, bends spine, neck, head, tail, arms and wings on
// top of the animation, sets the rigid body up for the frame, lays the creature onto the
// ground below it and refreshes its appearance (textures, level of detail, `infos`, scale,
// mass). One routine for every species; what differs is a `PosingTable` per species, kept in
// the "posing" section of the species' family file.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "creatures/species.h"

namespace creatures {

class Creature;

// ---------------------------------------------------------------------------------------
// Bend values and bend triples
// ---------------------------------------------------------------------------------------

// The values a bend angle is made of, in degrees, after shaping.
struct BendValues {
  float yaw = 0;        // Y, clamped spineYaw
  float pitch = 0;      // P, clamped spinePitch
  float roll = 0;       // R, spineRoll (0 for species without it)
  float balance = 0;    // B
  float fly_roll = 0;   // flyers: body bank
  float fly_pitch = 0;  // flyers: body climb
};

// One bend angle as a linear combination of the bend values: "B - 2 * Y" has balance 1 and
// yaw -2. A plain number converts to a constant term, so tables can write 0.
struct BendTerm {
  float constant = 0, yaw = 0, pitch = 0, roll = 0, balance = 0, fly_roll = 0, fly_pitch = 0;

  constexpr BendTerm() = default;
  constexpr BendTerm(float c) : constant(c) {}  // NOLINT(google-explicit-constructor): "0" in tables
  constexpr BendTerm(float c, float y, float p, float r, float b, float fr, float fp)
      : constant(c), yaw(y), pitch(p), roll(r), balance(b), fly_roll(fr), fly_pitch(fp) {}

  constexpr float of(const BendValues& v) const {
    return constant + yaw * v.yaw + pitch * v.pitch + roll * v.roll + balance * v.balance +
           fly_roll * v.fly_roll + fly_pitch * v.fly_pitch;
  }
  constexpr BendTerm operator+(BendTerm o) const {
    return {constant + o.constant, yaw + o.yaw, pitch + o.pitch, roll + o.roll, balance + o.balance,
            fly_roll + o.fly_roll, fly_pitch + o.fly_pitch};
  }
  constexpr BendTerm operator*(float k) const {
    return {constant * k, yaw * k, pitch * k, roll * k, balance * k, fly_roll * k, fly_pitch * k};
  }
  constexpr BendTerm operator/(float k) const { return *this * (1.0f / k); }
  constexpr BendTerm operator-() const { return *this * -1.0f; }
  constexpr BendTerm operator-(BendTerm o) const { return *this + -o; }
};
constexpr BendTerm operator*(float k, BendTerm t) { return t * k; }

// The names the bend tables are written in: Y, P, R, B and the flyers' body angles.
namespace bend_terms {
inline constexpr BendTerm Y{0, 1, 0, 0, 0, 0, 0};
inline constexpr BendTerm P{0, 0, 1, 0, 0, 0, 0};
inline constexpr BendTerm R{0, 0, 0, 1, 0, 0, 0};
inline constexpr BendTerm B{0, 0, 0, 0, 1, 0, 0};
inline constexpr BendTerm flyRoll{0, 0, 0, 0, 0, 1, 0};
inline constexpr BendTerm flyPitch{0, 0, 0, 0, 0, 0, 1};
}  // namespace bend_terms

// Bends each listed bone by the Euler triple (x, y, z): the freshly animated local rotation is
// multiplied on the right by Quat::euler(x, y, z).
struct BoneBend {
  std::vector<Bone> bones;
  BendTerm x, y, z;
};
namespace table {
// bend({{Neck0, Neck3}, Head}, P, -R, B - Y): runs are inclusive, single bones stand alone.
BoneBend bend(std::initializer_list<BoneRun> bones, BendTerm x, BendTerm y, BendTerm z);
}  // namespace table

// ---------------------------------------------------------------------------------------
// Bend shaping
// ---------------------------------------------------------------------------------------

enum class RollRule : uint8_t {
  FromClamped,    // clamp Y and P first, then R = Y * P * k
  FromUnclamped,  // R from Y and P as behaviour left them, then clamp
  None,           // the species has no roll
};

struct BendShaping {
  float yaw_min = 0, yaw_max = 0;
  float pitch_min = 0, pitch_max = 0;
  RollRule roll = RollRule::FromClamped;
  float roll_factor = 0;  // k of R = Y * P * k
  float lean_factor = 0;  // B <- lerp(B, lean_factor * ang, lean_rate)
  float lean_rate = 0.05f;
  float lean_limit = std::numeric_limits<float>::infinity();  // flyers: |B| <= 10
};

// ---------------------------------------------------------------------------------------
// Ground following
// ---------------------------------------------------------------------------------------

enum class GroundVariant : uint8_t {
  Planted,  // always laid onto the surface; no "Onground"
  Jumper,   // skipped while "Idle" is 100; airborne test; writes "Onground"
  Flyer,    // airborne test; writes "Onground"
};

struct GroundFollowing {
  GroundVariant variant = GroundVariant::Planted;
  float height_rate = 1;    // pull of the height towards the hit point
  float turn_rate = 0.025f; // approach of the surface (or level) rotation
  std::vector<std::string> holding_states = {};  // current-state suffixes that keep the height
};

// ---------------------------------------------------------------------------------------
// The species' posing table
// ---------------------------------------------------------------------------------------

// Bends chosen by the current state (the quetzal neck): `in_states` while the current state
// is one of `states`, else `otherwise`.
struct StateBends {
  std::vector<std::string> states;
  std::vector<BoneBend> in_states;
  std::vector<BoneBend> otherwise;
};

struct PosingTable {
  BendShaping shaping = {};
  std::vector<BoneBend> bends = {};           // applied in every state
  std::vector<StateBends> by_state = {};      // applied after `bends`
  std::vector<std::string> resting_states = {};  // rigid body kinematic in these
  GroundFollowing ground = {};
  float mass_factor = 8;  // mass = scale * mass_factor
};

namespace table {
// Readable constructors for the family tables.
BendShaping shaping(float yaw_limit, float pitch_min, float pitch_max, RollRule roll, float roll_factor,
                    float lean_factor, float lean_rate);
BendShaping flyer_shaping(float yaw_limit, float pitch_limit, float roll_factor, float lean_factor);
GroundFollowing planted();
GroundFollowing jumper(std::vector<std::string> jump_states, float height_rate = 0.1f);
GroundFollowing flyer(float height_rate, float turn_rate);
// The jump states of the jumping bipeds, with or without "JumpLoopAttack".
std::vector<std::string> jump_states(bool with_loop_attack);
// The flight states in which a flyer keeps its height.
std::vector<std::string> flight_states();
}  // namespace table

// ---------------------------------------------------------------------------------------
// The pass
// ---------------------------------------------------------------------------------------

// Bend shaping on the component's fields: clamps spineYaw/spinePitch in place, derives spineRoll,
// eases (and for flyers limits) balance. Returns the values the bones are bent with.
BendValues shape_bends(const BendShaping& s, float& spine_yaw, float& spine_pitch, float* spine_roll,
                       float& balance, float ang);

// The whole pass for one creature; nothing happens before its rig is bound.
void pose(Creature& c);

// The ray cast layer mask of ground following: collision layer 8 only.
constexpr uint32_t kGroundLayerMask = 1u << 8;

}  // namespace creatures
