// The movement keys, the left button, jumps and flight.
#include "controller_builder.h"
#include "states.h"

namespace assetgen {

namespace K = creatures;

// The state a held key combination asks for.
std::string ControllerBuilder::intent(K::KeyBits keys) const {
  for (const K::KeyStates& k : t_.keys)
    if (K::all_held(keys, k.keys)) return first(k.states);
  return {};
}

// The states the movement keys (and dying) leave: standing, the key gaits and the walk of
// a creature left to itself, which no key holds (a "WalkGrowl" where Ctrl+W takes
// "Steps+") and would otherwise keep a player's creature strolling whatever is pressed.
std::vector<std::string> ControllerBuilder::ground_from() const {
  std::vector<std::string> from = {idle_};
  from.insert(from.end(), steady_.begin(), steady_.end());
  if (!stroll_.empty() && !steady_.count(stroll_) && stroll_ != idle_) from.push_back(stroll_);
  return from;
}

void ControllerBuilder::collect_keys() {
  for (const K::KeyRule& r : s_.control->state_rules) {
    const std::string to = intent(r.keys);
    if (to.empty() || key_of_.count(to)) continue;
    key_of_[to] = r.state;
    moves_.push_back({r.state, to});
    if (loops(to)) steady_.insert(to);
  }
  stroll_ = !key_of_.count("WalkGrowl") && has("WalkGrowl") ? "WalkGrowl" : first({"Walk"});
}

void ControllerBuilder::key_transitions() {
  jumps();
  for (const auto& [value, to] : moves_) {
    const float fade = to == "StandJumpUp" ? JumpTiming::kTakeOff : 0.2f;
    for (const std::string& from : ground_from()) go(from, to, {cond("State", "equals", value)}, fade);
  }
  // A walk finishes its stride before it stops (so that a wandering walk lasts a cycle).
  for (const std::string& st : steady_)
    go(st, idle_, {cond("State", "equals", 0)}, 0.25f, st == stroll_ ? 1.0f : -1.0f);
  for (const auto& [value, to] : moves_)
    if (!loops(to) && to != "Takeoff" && to != "StandJumpUp") after(to, idle_);
  if (flyer_) flight();
}

void ControllerBuilder::jumps() {
  if (!has("StandJumpUp") || !has("JumpLoop")) return;
  const int space = key_value("StandJumpUp", 2);
  const int run = key_value("Run", 4);
  // The jump-up clips are timed with these fades (see JumpTiming). The flight starts once
  // the body is off the ground, and lands as soon as "Onground" is true again, so a falling
  // body never sinks below the ground waiting for the landing.
  for (const char* running : {"Run", "RunGrowl"}) go(running, "RunJumpUp", {cond("State", "equals", space)}, JumpTiming::kTakeOff);
  after("StandJumpUp", "JumpLoop", {is("Onground", false)}, JumpTiming::kHandOver);
  after("RunJumpUp", "JumpLoop", {is("Onground", false)}, JumpTiming::kHandOver);
  if (attack_param_) go("JumpLoop", "JumpLoopAttack", {attack_on()}, 0.1f);
  for (const char* air : {"JumpLoop", "JumpLoopAttack"}) {
    go(air, "RunJumpDown", {is("Onground", true), cond("State", "equals", run)}, JumpTiming::kLanding);
    go(air, "StandJumpDown", {is("Onground", true)}, JumpTiming::kLanding);
  }
  after("RunJumpDown", "Run", {cond("State", "equals", run)});
  after("RunJumpDown", idle_);
  after("StandJumpDown", idle_);
}

// Flyers: Space takes off into a hover, W flies on, Shift sinks; touching ground lands.
void ControllerBuilder::flight() {
  const int climb = 2, forward = 1, sink = -3, back = -1;
  const int run = key_value("Run", 3);
  go("Run", "RunToFlight", {cond("State", "equals", climb)}, 0.2f);
  after("RunToFlight", "Flight");
  after("Takeoff", "Stationary");
  go("Stationary", "StationaryUp", {cond("State", "equals", climb)});
  go("StationaryUp", "Stationary", {cond("State", "not_equals", climb)});
  for (const char* hover : {"Stationary", "StationaryUp"}) go(hover, "Flight", {cond("State", "equals", forward)}, 0.4f);
  go("Stationary", "Landing", {cond("State", "equals", sink), is("Onground", true)}, 0.3f, 0.5f);
  go("Flight", "Dive", {cond("State", "equals", sink)}, 0.4f);
  go("Dive", "Flight", {cond("State", "not_equals", sink)}, 0.4f);
  go("Flight", "Stationary", {cond("State", "equals", back)}, 0.5f);
  go("Flight", "Glide", {cond("State", "equals", 0)}, 0.6f, 2.0f);
  go("Glide", "Flight", {cond("State", "not_equals", 0)}, 0.4f);
  for (const char* air : {"Flight", "Glide", "Dive"}) {
    go(air, "FlightToRun", {is("Onground", true)}, 0.3f, 0.5f);
    go(air, "FlightGrowl", {cond("Idle", "equals", 1)}, 0.3f);
  }
  after("FlightGrowl", "Flight");
  go("Glide", "GlideGrowl", {cond("State", "equals", 0)}, 0.3f, 3.0f);
  after("GlideGrowl", "Glide");
  go("Stationary", "StationaryGrowl", {cond("Idle", "equals", 1)}, 0.3f);
  after("StationaryGrowl", "Stationary");
  after("FlightToRun", "Run", {cond("State", "equals", run)});
  after("FlightToRun", idle_);
  after("Landing", idle_);
  if (attack_param_) {
    go("Stationary", "AttackFly", {attack_on()}, 0.2f);
    after("AttackFly", "Stationary");
    go(idle_, "Atk", {attack_on()}, 0.2f);
    go("Atk", "AtkTakeoff", {cond("State", "equals", climb)}, 0.2f);
    after("AtkTakeoff", "Stationary");
    after("Atk", idle_);
  }
  // Dying in the air: fall, then lie where it lands.
  for (const char* air : {"Stationary", "StationaryUp", "Flight", "Glide", "Dive"})
    go(air, "Fall", {cond("Idle", "equals", -1)}, 0.3f);
  go("Fall", first({"Die1", "Die"}), {is("Onground", true)}, 0.2f);
}

void ControllerBuilder::left_button() {
  if (!attack_param_ || flyer_) return;
  const std::string stand = first({"AttackA", "Stand1Attack", "StandAttack", "Atk", "GroundAttack", "AttackC"});
  go(idle_, stand, {attack_on()}, 0.15f);
  for (const std::string& st : idle_moves_) go(st, stand, {attack_on()}, 0.15f);
  go(stand, "AttackB", {attack_on()}, 0.1f, 1.0f);
  after("AttackB", idle_);
  after(stand, idle_);
  go(second_, "Stand2Attack", {attack_on()}, 0.15f);
  after("Stand2Attack", second_);
  const std::string walking = first({"WalkAttackA", "WalkAttack", "StepAttack1", "Step1Attack"});
  go("Walk", walking, {attack_on()}, 0.15f);
  after(walking, "Walk", {cond("State", "equals", key_value("Walk", 1))});
  after(walking, idle_);
  const std::string running = first({"RunAttackA", "RunAttack", "RunAttackB"});
  const int run = key_value("Run", 3);
  go("Run", "JumpAttack", {attack_on(), cond("State", "equals", key_value("StandJumpUp", 2))}, 0.1f);
  after("JumpAttack", "Run");
  go("Run", running, {attack_on()}, 0.15f);
  go(running, "RunAttackB", {attack_on()}, 0.1f, 1.0f);
  for (const std::string& r : {running, std::string("RunAttackB")}) {
    after(r, "Run", {cond("State", "equals", run)});
    after(r, idle_);
  }
  // The tail-swingers' attack loop.
  go("Stand1ToAttackA", "AttackLoopGrowl", {attack_on()}, 0.2f, 1.0f);
  go("AttackLoopGrowl", "AttackToStand2", {attack_off()}, 0.2f);
  after("AttackToStand2", second_);
}

// Ornithopods rear onto their hind legs while the button is held.
void ControllerBuilder::rearing() {
  for (const char* n : {"1", "2"}) {
    const std::string up = std::string("Rise") + n, stand = up + "Stand", down = up + "-";
    const std::string base = std::string(n) == "1" ? idle_ : second_;
    go(base, up, {is("Rise", true)}, 0.2f);
    after(up, stand);
    go(stand, down, {is("Rise", false)}, 0.2f);
    after(down, base);
    go(stand, up + "Step+", {cond("State", "equals", key_value("Walk", 1))}, 0.2f);
    go(stand, up + "Step-", {cond("State", "equals", key_value("Walk-", -1))}, 0.2f);
    after(up + "Step+", stand);
    after(up + "Step-", stand);
    go(stand, up + "Growl", {is("Rise", true)}, 0.2f, 3.0f);
    after(up + "Growl", stand);
  }
}

// Held long enough, a gait breaks into its growling variant and back.
void ControllerBuilder::growl_variants() {
  const std::pair<const char*, const char*> pairs[] = {
      {"Run", "RunGrowl"}, {"Walk-", "WalkGrowl-"}, {"Steps+", "StepsGrowl+"}, {"Steps-", "StepsGrowl-"}};
  for (const auto& [gait, growl] : pairs) {
    if (!has(gait) || !has(growl) || key_of_.count(growl) || stroll_ == growl) continue;
    const int v = key_value(gait);
    if (v == 0) continue;
    go(gait, growl, {cond("State", "equals", v)}, 0.3f, loops(gait) ? 3.0f : 1.0f);
    after(growl, gait, {cond("State", "equals", v)});
    after(growl, idle_);
  }
}

}  // namespace assetgen
