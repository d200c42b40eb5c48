/*
 * Assembles a species' animator controller as JSON from its control tables and the states it has
 * clips for. The build steps share one growing transition list, and later steps read or rewrite
 * what earlier ones put there, so their order matters. Transitions added through the common helper
 * are dropped when a state is absent, which lets the steps name states that not every species has.
 */
#include "controller.h"

#include <algorithm>

#include "controller_builder.h"

namespace assetgen {

using creatures::Species;
namespace K = creatures;

json cond(const std::string& param, const std::string& op, int value) {
  return {{"param", param}, {"op", op}, {"value", value}};
}
// Bool conditions carry no value; the operator itself is the expected state.
json is(const std::string& param, bool v) { return {{"param", param}, {"op", v ? "true" : "false"}}; }

// The species' controller table must be set, as it is dereferenced here; build() needs its control
// table too.
ControllerBuilder::ControllerBuilder(const Species& s, const std::map<std::string, StateInfo>& states)
    : s_(s), t_(*s.controller), states_(states) {}

// The standing state and flags come first because later steps read them. bridges() can only take
// over transitions already listed, and wander() comes last because it tours the states nothing
// reaches yet and puts its round in front.
json ControllerBuilder::build(const std::string& model_path) {
  idle_ = first(t_.stand);
  second_ = first(t_.second_stance);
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
  // State names carry the species prefix, while the clip keeps the bare suffix.
  for (const auto& [name, info] : states_)
    j["states"].push_back({{"name", full(name)}, {"clip", name}, {"speed", 1.0}, {"loop", info.loop}});
  j["transitions"] = transitions_;
  return j;
}

// Table order is preference: the first candidate the species has wins. An empty result is harmless
// to go(), which drops it.
std::string ControllerBuilder::first(const creatures::Candidates& names) const {
  for (const std::string& n : names)
    if (has(n)) return n;
  return {};
}

std::string ControllerBuilder::first(std::initializer_list<const char*> names) const {
  for (const char* n : names)
    if (has(n)) return n;
  return {};
}

// A "*" source means any state, so it skips the existence check and takes no prefix. A negative
// exit means no exit time.
void ControllerBuilder::go(const std::string& from, const std::string& to, json conditions, float duration, float exit) {
  if (from.empty() || to.empty() || from == to || !has(to) || (from != "*" && !has(from))) return;
  json t = {{"from", from == "*" ? "*" : full(from)}, {"to", full(to)}, {"conditions", std::move(conditions)},
            {"duration", duration}, {"fixed_duration", true}};
  if (exit >= 0) t["exit_time"] = exit;
  if (t["conditions"].empty() && exit < 0) t["exit_time"] = 1.0;  // never an unconditional instant jump
  transitions_.push_back(std::move(t));
}

// Waits for one full pass of the source state before leaving.
void ControllerBuilder::after(const std::string& from, const std::string& to, json conditions, float duration) {
  go(from, to, std::move(conditions), duration, 1.0f);
}

json ControllerBuilder::parameters() const {
  json p = json::array();
  p.push_back({{"name", "State"}, {"type", "int"}, {"default", 0}});
  p.push_back({{"name", "Idle"}, {"type", "int"}, {"default", 0}});
  // The int case must be tested first, since attack_param_ is also true for it.
  if (s_.control->left_button == K::LeftButton::AttackInt) p.push_back({{"name", "Attack"}, {"type", "int"}, {"default", 0}});
  else if (attack_param_) p.push_back({{"name", "Attack"}, {"type", "bool"}, {"default", false}});
  if (rise_param_) p.push_back({{"name", "Rise"}, {"type", "bool"}, {"default", false}});
  p.push_back({{"name", "Onground"}, {"type", "bool"}, {"default", true}});
  return p;
}

// Names "Attack" whatever the left button writes, so check attack_param_ before using it.
json ControllerBuilder::attack_off() const {
  return s_.control->left_button == K::LeftButton::AttackInt ? cond("Attack", "equals", 0) : is("Attack", false);
}

json ControllerBuilder::attack_on() const {
  return s_.control->left_button == K::LeftButton::AttackInt ? cond("Attack", "equals", 1) : is("Attack", true);
}

int ControllerBuilder::key_value(const std::string& st, int fallback) const {
  auto it = key_of_.find(st);
  return it == key_of_.end() ? fallback : it->second;
}

// The "Idle" values the number keys write, without dying (-1).
std::vector<int> ControllerBuilder::number_key_values() const {
  std::vector<int> values;
  // Zero is dropped too, as it means no input: {1, 0, 2, -1} gives {1, 2}. Order matters, because
  // second_stance() pairs values with idles by position.
  for (int v : s_.control->idle_keys)
    if (v > 0) values.push_back(v);
  return values;
}

std::vector<std::string> controller_extra_states(const Species& s, const std::vector<std::string>& table) {
  auto holds = [&](const std::string& st) { return std::find(table.begin(), table.end(), st) != table.end(); };
  std::vector<std::string> extra;
  const auto& stand = s.controller->stand;
  // An empty stand list also counts as none found, so "StandA" is added.
  if (std::none_of(stand.begin(), stand.end(), holds)) extra.push_back("StandA");
  const bool flyer = holds("Takeoff") || holds("Flight");
  if (!flyer && !holds("Drink")) extra.push_back("Drink");
  return extra;
}

json build_controller(const Species& s, const std::map<std::string, StateInfo>& states, const std::string& model_path) {
  // Transitions pile up inside a builder, so each call uses a new one.
  return ControllerBuilder(s, states).build(model_path);
}

}  // namespace assetgen
