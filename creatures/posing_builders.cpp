// Constructors of the posing tables; plain data, no engine dependency.
#include "creatures/posing.h"

namespace creatures::table {

// Expands the runs into single bones once, when the table is built, so the posing pass just loops
// over them.
BoneBend bend(std::initializer_list<BoneRun> bones, BendTerm x, BendTerm y, BendTerm z) {
  return {bone_list(bones), x, y, z};
}

// The yaw range is symmetric, so yaw_limit must not be negative. lean_limit stays infinite:
// balance eases towards lean_factor * ang without a cap.
BendShaping shaping(float yaw_limit, float pitch_min, float pitch_max, RollRule roll, float roll_factor,
                    float lean_factor, float lean_rate) {
  BendShaping s;
  s.yaw_min = -yaw_limit;
  s.yaw_max = yaw_limit;
  s.pitch_min = pitch_min;
  s.pitch_max = pitch_max;
  s.roll = roll;
  s.roll_factor = roll_factor;
  s.lean_factor = lean_factor;
  s.lean_rate = lean_rate;
  return s;
}

// Balance still eases towards lean_factor * ang but is held within -10 to 10.
BendShaping flyer_shaping(float yaw_limit, float pitch_limit, float roll_factor, float lean_factor) {
  BendShaping s = shaping(yaw_limit, -pitch_limit, pitch_limit, RollRule::FromUnclamped, roll_factor, lean_factor, 0.05f);
  s.lean_limit = 10;
  return s;
}

// A height rate of 1 puts the creature at the hit height in a single pass, while its tilt closes
// only 2.5% per pass.
GroundFollowing planted() { return {GroundVariant::Planted, 1, 0.025f, {}}; }

// The given states become the holding states, in which follow_ground leaves the height alone.
GroundFollowing jumper(std::vector<std::string> jump_states, float height_rate) {
  return {GroundVariant::Jumper, height_rate, 0.1f, std::move(jump_states)};
}

GroundFollowing flyer(float height_rate, float turn_rate) {
  return {GroundVariant::Flyer, height_rate, turn_rate, flight_states()};
}

std::vector<std::string> jump_states(bool with_loop_attack) {
  std::vector<std::string> s{"StandJumpUp", "RunJumpUp", "JumpLoop"};
  if (with_loop_attack) s.emplace_back("JumpLoopAttack");
  return s;
}

// Any flight state left out here would have its height pulled to the ground.
std::vector<std::string> flight_states() {
  return {"Takeoff", "Landing", "RunToFlight", "StationaryUp", "Stationary", "StationaryGrowl", "Dive",
          "Glide",   "GlideGrowl", "Flight",  "FlightGrowl",  "AttackFly",  "Fall"};
}

}  // namespace creatures::table
