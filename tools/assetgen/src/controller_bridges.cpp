// In-between states ("WalkToStand"), the second stance, and wandering without input.
#include "controller_builder.h"
#include "states.h"

namespace assetgen {

// A state a word of a transition name stands for: "Stand2" -> "Stand2A", "Sleep" -> "SleepLoop".
std::string ControllerBuilder::resolve(const std::string& word) const {
  if (has(word)) return word;
  if (word == "Stand" || word == "Stand1") return idle_;
  if (word == "Stand2") return second_;
  if (word == "Sleep") return first(t_.activities.sleep);
  if (word == "Sit") return first(t_.activities.sit);
  return {};
}

// "WalkToStand" plays where the controller already goes from walking to standing: it takes
// over that transition's conditions and hands on to standing when it ends. Starts from
// standing stay direct (W walks at once); those states join the autonomous round instead.
void ControllerBuilder::bridges() {
  for (const auto& [name, info] : states_) {
    const auto words = split_to(name);
    if (!words) continue;
    const std::string from = resolve(words->from), to = resolve(words->to);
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
void ControllerBuilder::keys_from(const std::string& st) {
  for (const auto& [value, to] : moves_)
    go(st, to, {cond("State", "equals", value)}, to == "StandJumpUp" ? JumpTiming::kTakeOff : 0.2f);
}

// The second stance ("Stand2A"): the movement keys leave it by its own moves ("Strafe2+",
// "Step2", "Stand2ToWalk"), the number keys play its idles, and with no input it stands up.
void ControllerBuilder::second_stance() {
  const std::string& base = second_;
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
    const auto words = split_to(own);
    if (words && !resolve(words->to).empty()) after(own, resolve(words->to));
    else if (!loops(own)) after(own, base);
  }
  const std::vector<int> values = number_key_values();
  size_t k = 0;
  for (const std::string& name : t_.second_stance_idles) {
    if (!has(name) || name == base || k >= values.size()) continue;
    go(base, name, {cond("Idle", "equals", values[k++])}, 0.25f);
    after(name, base);
  }
  go(base, idle_, {cond("Idle", "equals", 0), cond("State", "equals", 0)}, 0.4f, 2.0f);
}

// ---- left to itself ----

// States reachable from the entry over the transitions so far and the extra edges.
std::set<std::string> ControllerBuilder::reachable(const std::vector<std::string>& ring) const {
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
void ControllerBuilder::wander() {
  json calm = {cond("State", "equals", 0), cond("Idle", "equals", 0)};
  if (attack_param_) calm.push_back(attack_off());
  std::vector<std::string> ring = {idle_};
  auto add = [&](const std::string& st) {
    if (!st.empty() && has(st) && st != ring.back()) ring.push_back(st);
  };
  add(idle_moves_.empty() ? std::string() : idle_moves_.front());
  add(stroll_);
  add(idle_moves_.size() > 1 ? idle_moves_[1] : std::string());
  const std::string meal = first(t_.activities.eat);
  add(meal.empty() ? first({"Drink"}) : meal);
  const std::string sit = first(t_.activities.sit_down).empty() ? first({"StandToSleep"}) : first(t_.activities.sit_down);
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

}  // namespace assetgen
