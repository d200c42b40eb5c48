#include "controller.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "states.h"

namespace assetgen {

using creatures::Species;
using nlohmann::json;
namespace K = creatures;

namespace {

bool has_state(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

// Splits "Stand2ToSleep" at "To" followed by a capital letter.
bool split_to(const std::string& s, std::string& a, std::string& b) {
  for (size_t i = 1; i + 2 < s.size(); ++i)
    if (s[i] == 'T' && s[i + 1] == 'o' && std::isupper(static_cast<unsigned char>(s[i + 2]))) {
      a = s.substr(0, i);
      b = s.substr(i + 2);
      return true;
    }
  return false;
}

json cond(const std::string& param, const std::string& op, int value) {
  return {{"param", param}, {"op", op}, {"value", value}};
}
json is(const std::string& param, bool v) { return {{"param", param}, {"op", v ? "true" : "false"}}; }

class Builder {
 public:
  Builder(const Species& s, const std::map<std::string, StateInfo>& states) : s_(s), states_(states) {}

  json build(const std::string& model_path) {
    idle_ = first({"StandA", "Stand1A", "Stand"});
    flyer_ = has("Takeoff") || has("Flight");
    attack_param_ = s_.control->left_button == K::LeftButton::AttackBool || s_.control->left_button == K::LeftButton::AttackInt;
    rise_param_ = s_.control->left_button == K::LeftButton::RiseBool;
    collect_keys();
    left_button();
    if (s_.control->left_button == K::LeftButton::RiseBool) rearing();
    key_transitions();
    number_keys();
    growl_variants();
    second_stance();
    bridges();
    wander();
    json j;
    j["model"] = model_path;
    j["parameters"] = parameters();
    j["entry"] = full(idle_);
    j["states"] = json::array();
    for (const auto& [name, info] : states_)
      j["states"].push_back({{"name", full(name)}, {"clip", name}, {"speed", 1.0}, {"loop", info.loop}});
    j["transitions"] = transitions_;
    return j;
  }

 private:
  const Species& s_;
  const std::map<std::string, StateInfo>& states_;
  std::string idle_;
  bool flyer_ = false, attack_param_ = false, rise_param_ = false;
  json transitions_ = json::array();
  std::set<std::string> steady_;        // looping states the movement keys reach
  std::map<std::string, int> key_of_;   // state -> "State" value that holds it
  std::vector<std::string> idle_moves_; // one-shot idle states in number-key order
  std::vector<std::pair<int, std::string>> moves_;  // "State" value -> state, key-table order
  std::string stroll_;                  // the walk of a creature left to itself

  bool has(const std::string& s) const { return states_.count(s) > 0; }
  bool loops(const std::string& s) const { return has(s) && states_.at(s).loop; }
  std::string first(std::initializer_list<const char*> names) const {
    for (const char* n : names)
      if (has(n)) return n;
    return {};
  }
  std::string full(const std::string& suffix) const { return s_.prefix() + "|" + suffix; }

  void go(const std::string& from, const std::string& to, json conditions, float duration = 0.25f, float exit = -1) {
    if (from.empty() || to.empty() || from == to || !has(to) || (from != "*" && !has(from))) return;
    json t = {{"from", from == "*" ? "*" : full(from)}, {"to", full(to)}, {"conditions", std::move(conditions)},
              {"duration", duration}, {"fixed_duration", true}};
    if (exit >= 0) t["exit_time"] = exit;
    if (t["conditions"].empty() && exit < 0) t["exit_time"] = 1.0;  // never an unconditional instant jump
    transitions_.push_back(std::move(t));
  }
  // After one pass of a one-shot state, back to `to`.
  void after(const std::string& from, const std::string& to, json conditions = json::array(), float duration = 0.2f) {
    go(from, to, std::move(conditions), duration, 1.0f);
  }

  json parameters() const {
    json p = json::array();
    p.push_back({{"name", "State"}, {"type", "int"}, {"default", 0}});
    p.push_back({{"name", "Idle"}, {"type", "int"}, {"default", 0}});
    if (s_.control->left_button == K::LeftButton::AttackInt) p.push_back({{"name", "Attack"}, {"type", "int"}, {"default", 0}});
    else if (attack_param_) p.push_back({{"name", "Attack"}, {"type", "bool"}, {"default", false}});
    if (rise_param_) p.push_back({{"name", "Rise"}, {"type", "bool"}, {"default", false}});
    p.push_back({{"name", "Onground"}, {"type", "bool"}, {"default", true}});
    return p;
  }
  json attack_off() const {
    return s_.control->left_button == K::LeftButton::AttackInt ? cond("Attack", "equals", 0) : is("Attack", false);
  }
  json attack_on() const {
    return s_.control->left_button == K::LeftButton::AttackInt ? cond("Attack", "equals", 1) : is("Attack", true);
  }

  // The state a held key combination asks for.
  std::string intent(uint8_t keys) const {
    using namespace creatures;
    const bool w = keys & W, sft = keys & Shift, spc = keys & Space, ctl = keys & Ctrl, a = keys & A, d = keys & D,
               back = keys & S;
    if (flyer_) {
      if (spc) return first({"Takeoff"});
      if (sft && w) return first({"Run"});
      if (sft) return {};
    }
    if (a) return first({"Strafe+", "Strafe1+"});
    if (d) return first({"Strafe-", "Strafe1-"});
    if (sft && w) return first({"Run"});
    if (ctl && w) return first({"Steps+", "Step1+", "StepsGrowl+", "WalkGrowl", "Walk"});
    if (spc && w) return first({"Step1", "Steps+", "Step1+", "WalkGrowl", "Walk"});
    if (spc && back) return first({"WalkGrowl-", "Step1-", "Steps-", "Walk-"});
    if (w) return first({"Walk"});
    if (back) return first({"Walk-", "Steps-", "Step1-", "Step2-"});
    if (spc) return first({"StandJumpUp", "Stand1ToAttackA"});
    if (ctl) return first({"Stand1ToAttackB", "GroundAttack", "StandE"});
    return {};
  }

  // The states the movement keys (and dying) leave: standing, the key gaits and the walk of
  // a creature left to itself, which no key holds (a "WalkGrowl" where Ctrl+W takes
  // "Steps+") and would otherwise keep a player's creature strolling whatever is pressed.
  std::vector<std::string> ground_from() const {
    std::vector<std::string> from = {idle_};
    from.insert(from.end(), steady_.begin(), steady_.end());
    if (!stroll_.empty() && !steady_.count(stroll_) && stroll_ != idle_) from.push_back(stroll_);
    return from;
  }

  void collect_keys() {
    for (const K::KeyRule& r : s_.control->state_rules) {
      const std::string to = intent(r.keys);
      if (to.empty() || key_of_.count(to)) continue;
      key_of_[to] = r.state;
      moves_.push_back({r.state, to});
      if (loops(to)) steady_.insert(to);
    }
    stroll_ = !key_of_.count("WalkGrowl") && has("WalkGrowl") ? "WalkGrowl" : first({"Walk"});
  }

  void key_transitions() {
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

  int key_value(const std::string& st, int fallback = 0) const {
    auto it = key_of_.find(st);
    return it == key_of_.end() ? fallback : it->second;
  }

  void jumps() {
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
  void flight() {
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

  // ---- number keys ----

  std::vector<std::string> idle_variants() const {
    std::vector<std::string> out;
    for (const auto& [name, info] : states_) {
      if (name == idle_ || name.rfind("Stand", 0) != 0 || name.find("To") != std::string::npos) continue;
      if (name.find("Attack") != std::string::npos || name.find("Eat") != std::string::npos ||
          name.find("Jump") != std::string::npos)
        continue;
      out.push_back(name);
    }
    return out;
  }

  // Eat, drink, sit, sleep (those the species has), in that order, for the last number keys.
  std::vector<std::string> activities() const {
    std::vector<std::string> out;
    const bool rear_by_key = !rise_param_ && has("Rise") && has("Die-");  // the long necks rear on a number key
    if (rear_by_key) out.push_back("rear");
    if (has(first({"EatA", "StandEat", "EatB"}))) out.push_back("eat");
    if (has("Drink")) out.push_back("drink");
    if (has(first({"SitLoop", "SitA", "Sitting+", "Sitting"}))) out.push_back("sit");
    if (has(first({"SleepLoop", "Sleep"}))) out.push_back("sleep");
    return out;
  }

  void number_keys() {
    std::vector<int> values;
    for (int v : s_.control->idle_keys)
      if (v > 0) values.push_back(v);
    std::vector<std::string> acts = activities();
    while (acts.size() > values.size()) acts.erase(acts.begin());
    const std::vector<std::string> variants = idle_variants();
    const size_t free_keys = values.size() - acts.size();
    for (size_t i = 0; i < values.size(); ++i) {
      if (i < free_keys) {
        if (i < variants.size()) idle_variant(variants[i], values[i]);
      } else {
        activity(acts[i - free_keys], values[i]);
      }
    }
    death();
  }

  std::vector<std::string> resting_from() const {
    std::vector<std::string> from = {idle_};
    for (const std::string& st : steady_)
      if (st.find("Strafe") == std::string::npos) from.push_back(st);
    return from;
  }

  void idle_variant(const std::string& st, int v) {
    go(idle_, st, {cond("Idle", "equals", v)});
    if (st == "Stand2A") return;  // the second stance is held until input moves on (see second_stance)
    if (loops(st)) go(st, idle_, {cond("Idle", "not_equals", v)});
    else after(st, idle_);
    idle_moves_.push_back(st);
  }

  // A resting activity: an optional way in, a loop, an optional way out.
  void rest(int v, const std::string& in, const std::string& loop, const std::string& out,
            const std::vector<std::string>& extra_loops = {}) {
    if (loop.empty()) return;
    const json held = {cond("Idle", "equals", v)}, released = {cond("Idle", "not_equals", v)};
    for (const std::string& from : resting_from()) go(from, in.empty() ? loop : in, held, 0.3f);
    if (!in.empty()) after(in, loop);
    // Held long, the activity moves round its variants: loop -> first extra -> ... -> loop.
    std::vector<std::string> ring = {loop};
    for (const std::string& x : extra_loops)
      if (has(x)) ring.push_back(x);
    for (size_t i = 1; i < ring.size(); ++i) {
      go(ring[i - 1], ring[i], held, 0.3f, 2.0f);
      go(ring[i], out.empty() ? idle_ : out, released, 0.3f);
    }
    if (ring.size() > 1) {
      if (loops(ring.back())) go(ring.back(), loop, held, 0.3f, 2.0f);
      else after(ring.back(), loop, held);
    }
    go(loop, out.empty() ? idle_ : out, released, 0.3f, 1.0f);  // a rest finishes its pass
    if (!out.empty()) after(out, idle_);
  }

  void activity(const std::string& what, int v) {
    if (what == "eat") {
      const std::string main = first({"EatA", "StandEat", "EatB"});
      std::vector<std::string> more;
      for (const char* e : {"EatB", "EatC", "StandEat"})
        if (has(e) && main != e) more.push_back(e);
      rest(v, "", main, "", more);
    } else if (what == "drink") {
      rest(v, "", "Drink", "");
    } else if (what == "sit") {
      rest(v, first({"Sitting+", "Sitting"}), first({"SitLoop", "SitA"}), first({"Sitting-", "Rising"}),
           has("SitGrowl") ? std::vector<std::string>{"SitGrowl"} : std::vector<std::string>{"SitB"});
    } else if (what == "sleep") {
      rest(v, first({"Sleep+", "StandToSleep", "Stand2ToSleep", "Step1ToSleep"}), first({"SleepLoop", "Sleep"}),
           first({"Sleep-", "SleepToStand", "SleepToStand2", "Stand2ToSleep-"}));
    } else if (what == "rear") {
      rest(v, "Rise", first({"RiseGrowl"}).empty() ? "Rise" : "RiseGrowl", "Rise-");
    }
  }

  void death() {
    const std::string die = first({"Die1", "Die"});
    if (die.empty()) return;
    const std::string die2 = first({"Die2"});
    const json dying = {cond("Idle", "equals", -1)}, alive = {cond("Idle", "not_equals", -1)};
    for (const std::string& st : steady_)
      if (st.rfind("Run", 0) == 0 && !die2.empty()) go(st, die2, dying, 0.3f);
    for (const std::string& from : ground_from()) go(from, die, dying, 0.3f);
    for (const std::string& st : idle_moves_) go(st, die, dying, 0.3f);
    const bool rears = has("Die1-") || has("Die-");
    const std::string rise1 = rears ? first({"Die1-", "Die-"}) : first({"Rise1", "Rise"});
    const std::string rise2 = rears ? first({"Die2-"}) : first({"Rise2"});
    go(die, rise1, alive, 0.3f, 1.0f);
    go(die2, rise2.empty() ? rise1 : rise2, alive, 0.3f, 1.0f);
    after(rise1, idle_);
    after(rise2, idle_);
  }

  // ---- left button ----

  void left_button() {
    if (!attack_param_ || flyer_) return;
    const std::string stand = first({"AttackA", "Stand1Attack", "StandAttack", "Atk", "GroundAttack", "AttackC"});
    go(idle_, stand, {attack_on()}, 0.15f);
    for (const std::string& st : idle_moves_) go(st, stand, {attack_on()}, 0.15f);
    go(stand, "AttackB", {attack_on()}, 0.1f, 1.0f);
    after("AttackB", idle_);
    after(stand, idle_);
    go("Stand2A", "Stand2Attack", {attack_on()}, 0.15f);
    after("Stand2Attack", "Stand2A");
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
    after("AttackToStand2", "Stand2A");
  }

  // Ornithopods rear onto their hind legs while the button is held.
  void rearing() {
    for (const char* n : {"1", "2"}) {
      const std::string up = std::string("Rise") + n, stand = up + "Stand", down = up + "-";
      const std::string base = std::string(n) == "1" ? idle_ : first({"Stand2A"});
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

  // ---- in-between states ----

  // A state a word of a transition name stands for: "Stand2" -> "Stand2A", "Sleep" -> "SleepLoop".
  std::string resolve(const std::string& word) const {
    if (has(word)) return word;
    if (word == "Stand" || word == "Stand1") return idle_;
    if (word == "Stand2") return first({"Stand2A"});
    if (word == "Sleep") return first({"SleepLoop", "Sleep"});
    if (word == "Sit") return first({"SitLoop", "SitA"});
    return {};
  }

  // "WalkToStand" plays where the controller already goes from walking to standing: it takes
  // over that transition's conditions and hands on to standing when it ends. Starts from
  // standing stay direct (W walks at once); those states join the autonomous round instead.
  void bridges() {
    for (const auto& [name, info] : states_) {
      std::string a, b;
      if (!split_to(name, a, b)) continue;
      const std::string from = resolve(a), to = resolve(b);
      if (from.empty() || to.empty() || from == to || from == name || to == name || from == idle_) continue;
      for (size_t i = 0; i < transitions_.size(); ++i) {
        if (transitions_[i]["from"] != full(from) || transitions_[i]["to"] != full(to)) continue;
        json t = transitions_[i];
        t["to"] = full(name);
        transitions_.insert(transitions_.begin() + static_cast<long>(i), std::move(t));
        after(name, to);
        if (to == idle_) keys_from(name);
        break;
      }
    }
  }

  // A state on its way to standing answers the movement keys the way standing does (Space
  // right after letting go of W still jumps).
  void keys_from(const std::string& st) {
    for (const auto& [value, to] : moves_)
      go(st, to, {cond("State", "equals", value)}, to == "StandJumpUp" ? JumpTiming::kTakeOff : 0.2f);
  }

  // Held long enough, a gait breaks into its growling variant and back.
  void growl_variants() {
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

  // The second stance ("Stand2A"): the movement keys leave it by its own moves ("Strafe2+",
  // "Step2", "Stand2ToWalk"), the number keys play its idles, and with no input it stands up.
  void second_stance() {
    const std::string base = "Stand2A";
    if (!loops(base)) return;
    for (const auto& [value, to] : moves_) {
      std::string own = to;
      if (to.rfind("Strafe1", 0) == 0 || to.rfind("Step1", 0) == 0) own[to.find('1')] = '2';
      if (to == "Walk") own = first({"Stand2ToWalk", "Step2ToWalk"});
      if (to == "Run") own = first({"Stand2ToRun", "Step2ToRun"});
      if (to == "Walk-") own = first({"Step2-"});
      if (own.empty() || own == to || !has(own)) continue;
      go(base, own, {cond("State", "equals", value)}, 0.2f);
      if (loops(own)) go(own, base, {cond("State", "equals", 0)}, 0.25f);
      std::string a, b;
      if (split_to(own, a, b) && !resolve(b).empty()) after(own, resolve(b));
      else if (!loops(own)) after(own, base);
    }
    std::vector<int> values;
    for (int v : s_.control->idle_keys)
      if (v > 0) values.push_back(v);
    size_t k = 0;
    for (const auto& [name, info] : states_) {
      if (name.rfind("Stand2", 0) != 0 || name.size() != 7 || name == base || k >= values.size()) continue;
      go(base, name, {cond("Idle", "equals", values[k++])}, 0.25f);
      after(name, base);
    }
    go(base, idle_, {cond("Idle", "equals", 0), cond("State", "equals", 0)}, 0.4f, 2.0f);
  }

  // ---- left to itself ----

  // States reachable from the entry over the transitions so far and the extra edges.
  std::set<std::string> reachable(const std::vector<std::string>& ring) const {
    std::set<std::string> reached = {idle_};
    reached.insert(ring.begin(), ring.end());
    const size_t cut = s_.prefix().size() + 1;
    for (bool grew = true; grew;) {
      grew = false;
      for (const json& t : transitions_) {
        const std::string from = t["from"], to = t["to"];
        if ((from == "*" || reached.count(from.substr(cut))) && reached.insert(to.substr(cut)).second) grew = true;
      }
    }
    return reached;
  }

  // Without input ("State" and "Idle" 0) the creature goes round: an idle move, a walk,
  // another idle move, a meal, a sit, then every state no key reaches, and stands again.
  void wander() {
    json calm = {cond("State", "equals", 0), cond("Idle", "equals", 0)};
    if (attack_param_) calm.push_back(attack_off());
    std::vector<std::string> ring = {idle_};
    auto add = [&](const std::string& st) {
      if (!st.empty() && has(st) && st != ring.back()) ring.push_back(st);
    };
    add(idle_moves_.empty() ? std::string() : idle_moves_.front());
    add(stroll_);
    add(idle_moves_.size() > 1 ? idle_moves_[1] : std::string());
    add(first({"EatA", "StandEat", "EatB", "Drink"}));
    const std::string sit = first({"Sitting+", "Sitting", "StandToSleep"});
    const std::set<std::string> reached = reachable(ring);
    std::vector<std::string> tour;
    for (const auto& [name, info] : states_)
      if (!reached.count(name) && name != sit) tour.push_back(name);
    add(sit);
    for (const std::string& st : tour) add(st);
    json round = json::array();
    for (size_t i = 0; i + 1 < ring.size(); ++i) {
      const std::string& from = ring[i];
      float exit = 1.0f;
      if (from == idle_) exit = 3.0f;
      else if (loops(from)) exit = from == "Walk" ? 1.0f : 2.0f;
      round.push_back({{"from", full(from)}, {"to", full(ring[i + 1])}, {"conditions", calm}, {"duration", 0.4},
                       {"fixed_duration", true}, {"exit_time", exit}});
    }
    // The last one stands up again, with or without input; a sit ends by its own way out.
    const std::string& last = ring.back();
    if (last != idle_ && !(last == sit && tour.empty()))
      round.push_back({{"from", full(last)}, {"to", full(idle_)}, {"conditions", json::array()}, {"duration", 0.4},
                       {"fixed_duration", true}, {"exit_time", loops(last) ? 2.0f : 1.0f}});
    // The round is tried first from each state, before the key transitions back to standing.
    round.insert(round.end(), transitions_.begin(), transitions_.end());
    transitions_ = std::move(round);
  }
};

}  // namespace

std::vector<std::string> controller_extra_states(const Species& s, const std::vector<std::string>& table) {
  std::vector<std::string> extra;
  if (!has_state(table, "StandA") && !has_state(table, "Stand1A") && !has_state(table, "Stand")) extra.push_back("StandA");
  const bool flyer = has_state(table, "Takeoff") || has_state(table, "Flight");
  if (!flyer && !has_state(table, "Drink")) extra.push_back("Drink");
  (void)s;
  return extra;
}

json build_controller(const Species& s, const std::map<std::string, StateInfo>& states, const std::string& model_path) {
  return Builder(s, states).build(model_path);
}

}  // namespace assetgen
