// The animator controller asset: parsing and validation of its JSON form.
#include <algorithm>

#include "engine/anim/animation.h"
#include "engine/anim/animator.h"
#include "engine/model/model.h"
#include "engine/json_file.h"
#include "json_read.h"

namespace engine {

// Linear search; the position in the list is the index that transitions and `entry` store. Gives
// -1 when no state has the hash.
int AnimatorController::state_index(uint32_t hash) const {
  for (size_t i = 0; i < states.size(); ++i)
    if (states[i].hash == hash) return static_cast<int>(i);
  return -1;
}

int AnimatorController::parameter_index(uint32_t hash) const {
  for (size_t i = 0; i < parameters.size(); ++i)
    if (parameters[i].hash == hash) return static_cast<int>(i);
  return -1;
}

namespace {

using json_read::Reader;
using Json = nlohmann::json;

// Builds one controller from one JSON document. The section methods return false at the first
// problem, whose message stays in r_ for error(); parse() then returns null and the partly filled
// controller is not handed out.
class ControllerParser {
 public:
  ControllerParser(const std::string& label, const AnimatorController::ClipLookup& clips) : r_(label), clips_(clips) {}

  std::shared_ptr<AnimatorController> parse(const Json& j) {
    if (!j.is_object()) return fail("", "a controller must be a JSON object");
    c_ = std::make_shared<AnimatorController>();
    // The order matters: `entry` and the transitions store indexes into the states, and conditions
    // also look up the type of a parameter, so both lists must be complete before them.
    if (!parameters(j) || !states(j) || !entry(j) || !transitions(j)) return nullptr;
    return c_;
  }

  const std::string& error() const { return r_.error(); }

 private:
  // Returns nullptr so that parse() can report and return in one statement. The methods that
  // return bool call r_.fail directly, which gives false.
  std::nullptr_t fail(const std::string& where, const std::string& what) {
    r_.fail(where, what);
    return nullptr;
  }

  bool parameters(const Json& j) {
    const Json* list = r_.optional_array(j, "parameters", "");
    if (!list) return r_.ok();
    for (size_t i = 0; i < list->size(); ++i) {
      const std::string where = "parameters[" + std::to_string(i) + "]";
      const Json& p = (*list)[i];
      if (!p.is_object()) return r_.fail(where, "a parameter must be a JSON object");
      ParameterDef def;
      std::string type;
      if (!r_.required_string(p, "name", where, def.name) || !r_.required_string(p, "type", where, type)) return false;
      if (type == "int") def.type = ParameterType::Int;
      else if (type == "bool") def.type = ParameterType::Bool;
      else if (type == "float") def.type = ParameterType::Float;
      else if (type == "trigger") def.type = ParameterType::Trigger;
      else return r_.fail(where + "/type", "expected int, bool, float or trigger, not \"" + type + "\"");
      // The type has to be known by now, since it decides which JSON value is accepted as a
      // default.
      if (!default_value(p, where, def)) return false;
      def.hash = name_hash(def.name);
      // The comparison is by hash, as lookups are, so two different names with the same hash are
      // refused too. The parameter is added only afterwards and therefore does not find itself.
      if (c_->parameter_index(def.hash) >= 0) return r_.fail(where, "parameter \"" + def.name + "\" is declared twice");
      c_->parameters.push_back(std::move(def));
    }
    return true;
  }

  bool default_value(const Json& p, const std::string& where, ParameterDef& def) {
    // Without a "default" the value ParameterDef starts with is kept. Whatever the type, the value
    // is stored as a float: true becomes 1 and false 0.
    if (!p.contains("default")) return true;
    const Json& d = p["default"];
    switch (def.type) {
      case ParameterType::Int:
        if (!d.is_number_integer()) return r_.fail(where + "/default", "expected an integer");
        def.default_value = static_cast<float>(d.get<int>());
        return true;
      case ParameterType::Float:
        if (!d.is_number()) return r_.fail(where + "/default", "expected a number");
        def.default_value = d.get<float>();
        return true;
      case ParameterType::Bool:
      case ParameterType::Trigger:
        if (!d.is_boolean()) return r_.fail(where + "/default", "expected true or false");
        def.default_value = d.get<bool>() ? 1.0f : 0.0f;
        return true;
    }
    return true;
  }

  bool states(const Json& j) {
    const Json* list = r_.required_array(j, "states", "");
    if (!list) return false;
    // An empty list is refused just like a missing one, so a parsed controller has at least one
    // state.
    if (list->empty()) return r_.fail("states", "the controller has no states");
    for (size_t i = 0; i < list->size(); ++i) {
      StateDef def;
      if (!state((*list)[i], "states[" + std::to_string(i) + "]", def)) return false;
      // Added only after state() has accepted it, so the check for duplicates in there sees just
      // the earlier states.
      c_->states.push_back(std::move(def));
    }
    return true;
  }

  // Reads one state and resolves its clip through the lookup. A clip supplies both length and
  // events, so the state's own "length" counts only when no clip is named; "speed" and "loop" come
  // from the state in either case.
  bool state(const Json& s, const std::string& where, StateDef& def) {
    if (!s.is_object()) return r_.fail(where, "a state must be a JSON object");
    std::string clip_name;
    float length = 1;
    if (!r_.required_string(s, "name", where, def.name) || !r_.optional_string(s, "clip", where, clip_name) ||
        !r_.optional_number(s, "speed", where, def.speed) || !r_.optional_bool(s, "loop", where, def.loop) ||
        !r_.optional_number(s, "length", where, length))
      return false;
    def.hash = name_hash(def.name);
    if (c_->state_index(def.hash) >= 0) return r_.fail(where, "state \"" + def.name + "\" is declared twice");
    if (!clip_name.empty()) {
      // Three ways to miss a clip are told apart: no lookup was given, the lookup failed with its
      // own message, or it succeeded with a null clip. Each is reported at the state's "clip" key.
      if (!clips_) return r_.fail(where + "/clip", "no clip \"" + clip_name + "\"");
      auto clip = clips_(clip_name);
      if (!clip) return r_.fail(where + "/clip", clip.error());
      if (!*clip) return r_.fail(where + "/clip", "no clip \"" + clip_name + "\"");
      def.clip = std::move(*clip);
      length = def.clip->length;
      def.events = def.clip->events;
    }
    // A clip of a single pose has no duration; it plays as a one-second state.
    def.length = length > 0 ? length : 1.0f;
    // Adds to the copy of the clip's events made above, so the clip itself, which other states may
    // share, stays unchanged.
    if (!read_events(r_, s, where, def.events)) return false;
    // Stable, so at equal times the clip's events stay ahead of the state's: clip events at 0.2
    // and 0.8 with state events at 0.5 and 0.2 end up as 0.2 (clip), 0.2 (state), 0.5, 0.8.
    std::stable_sort(def.events.begin(), def.events.end(),
                     [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
    return true;
  }

  bool entry(const Json& j) {
    std::string name;
    if (!r_.optional_string(j, "entry", "", name)) return false;
    // An absent or empty "entry" leaves the default of AnimatorController in place.
    if (name.empty()) return true;
    c_->entry = c_->state_index(name_hash(name));
    if (c_->entry < 0) return r_.fail("entry", "no state \"" + name + "\"");
    return true;
  }

  bool transitions(const Json& j) {
    const Json* list = r_.optional_array(j, "transitions", "");
    if (!list) return r_.ok();
    // Transitions from "*" are collected apart and put in front of the others, with file order
    // kept inside both lists. A to B, * to C, B to A becomes * to C, A to B, B to A.
    std::vector<TransitionDef> any, from_state;
    for (size_t i = 0; i < list->size(); ++i) {
      TransitionDef def;
      if (!transition((*list)[i], "transitions[" + std::to_string(i) + "]", def)) return false;
      (def.from < 0 ? any : from_state).push_back(std::move(def));
    }
    c_->transitions = std::move(any);
    c_->transitions.insert(c_->transitions.end(), from_state.begin(), from_state.end());
    return true;
  }

  // Turns a state name into its index. "*" gives -1, the mark transitions() sorts by, but only
  // where allow_any is set; as a target it is looked up like an ordinary name.
  bool state_ref(const Json& t, const char* key, const std::string& where, bool allow_any, int& out) {
    std::string name;
    if (!r_.required_string(t, key, where, name)) return false;
    if (allow_any && name == "*") {
      out = -1;
      return true;
    }
    out = c_->state_index(name_hash(name));
    // fail() returns false, so the expression both reports an unknown state and yields the result.
    return out >= 0 || r_.fail(where + "/" + key, "no state \"" + name + "\"");
  }

  bool transition(const Json& t, const std::string& where, TransitionDef& def) {
    if (!t.is_object()) return r_.fail(where, "a transition must be a JSON object");
    if (!state_ref(t, "from", where, true, def.from) || !state_ref(t, "to", where, false, def.to)) return false;
    // The presence of the key turns the exit time on, whatever its value; a key that holds
    // something other than a number is an error.
    if (t.contains("exit_time")) {
      def.has_exit_time = true;
      if (!r_.required_number(t, "exit_time", where, def.exit_time)) return false;
    }
    if (!r_.optional_number(t, "duration", where, def.duration) ||
        !r_.optional_bool(t, "fixed_duration", where, def.fixed_duration) ||
        !r_.optional_number(t, "offset", where, def.offset) ||
        !r_.optional_bool(t, "can_transition_to_self", where, def.can_transition_to_self))
      return false;
    if (def.duration < 0) return r_.fail(where + "/duration", "must not be negative");
    const Json* conds = r_.optional_array(t, "conditions", where);
    // No list is fine when the key is absent; ok() shows whether the null came from a value that
    // is not a list.
    if (!conds && !r_.ok()) return false;
    if (conds)
      for (size_t i = 0; i < conds->size(); ++i) {
        ConditionDef c;
        if (!condition((*conds)[i], where + "/conditions[" + std::to_string(i) + "]", c)) return false;
        def.conditions.push_back(c);
      }
    // With neither of the two, nothing would say when to take the transition.
    if (def.conditions.empty() && !def.has_exit_time)
      return r_.fail(where, "a transition needs conditions or an exit time");
    return true;
  }

  // Checks the operator against the declared type of its parameter: comparisons need an int or
  // float, "true" and "false" a bool, "trigger" a trigger. "greater" on a bool is therefore
  // reported here and not left for playback.
  bool condition(const Json& c, const std::string& where, ConditionDef& def) {
    if (!c.is_object()) return r_.fail(where, "a condition must be a JSON object");
    std::string param, op;
    if (!r_.required_string(c, "param", where, param) || !r_.required_string(c, "op", where, op)) return false;
    def.parameter = c_->parameter_index(name_hash(param));
    if (def.parameter < 0) return r_.fail(where + "/param", "no parameter \"" + param + "\"");
    const ParameterType type = c_->parameters[static_cast<size_t>(def.parameter)].type;
    const bool numeric = type == ParameterType::Int || type == ParameterType::Float;
    if (op == "equals" && numeric) def.op = ConditionOp::Equals;
    else if (op == "not_equals" && numeric) def.op = ConditionOp::NotEquals;
    else if (op == "greater" && numeric) def.op = ConditionOp::Greater;
    else if (op == "less" && numeric) def.op = ConditionOp::Less;
    else if (op == "true" && type == ParameterType::Bool) def.op = ConditionOp::True;
    else if (op == "false" && type == ParameterType::Bool) def.op = ConditionOp::False;
    else if (op == "trigger" && type == ParameterType::Trigger) def.op = ConditionOp::Trigger;
    else return r_.fail(where + "/op", "\"" + op + "\" does not apply to parameter \"" + param + "\"");
    // Only comparisons have a right-hand side, so "value" is required for numeric parameters and
    // not looked at for the others.
    if (numeric && !r_.required_number(c, "value", where, def.value)) return false;
    return true;
  }

  Reader r_;
  // Held by reference: the lookup passed to the constructor must outlive the parser.
  const AnimatorController::ClipLookup& clips_;
  std::shared_ptr<AnimatorController> c_;
};

bool ends_with(const std::string& s, std::string_view suffix) {
  // The size test comes first because the subtraction would wrap around for a string shorter than
  // the suffix.
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Clips named by a controller: "Walk" in the controller's model, "file.glb#Walk", or a clip file.
AnimatorController::ClipLookup asset_clip_lookup(AssetStore& assets, std::string model) {
  // The model name is copied but the asset store is captured by reference, so the store must
  // outlive the returned function.
  return [&assets, model](const std::string& name) -> Result<std::shared_ptr<AnimationClip>> {
    std::string file = model, clip = name;
    // "hero.glb#Walk" splits into file "hero.glb" and clip "Walk" and overrides the controller's
    // model. As '#' is looked for first, a name that contains one is treated as a model clip even
    // if it ends in ".json".
    if (const size_t hash = name.find('#'); hash != std::string::npos) {
      file = name.substr(0, hash);
      clip = name.substr(hash + 1);
    } else if (ends_with(name, ".json")) {
      return assets.load<AnimationClip>(name);
    }
    // Reached with an empty file when the controller names no model, and also for a name such as
    // "#Walk".
    if (file.empty())
      return Error{"clip \"" + name + "\" needs a \"model\" in the controller or the form \"file.glb#clip\""};
    auto m = assets.load<Model>(file);
    if (!m) return Error{m.error()};
    auto c = (*m)->clip(clip);
    if (!c) return Error{file + " has no animation \"" + clip + "\""};
    return c;
  };
}

}  // namespace

Result<std::shared_ptr<AnimatorController>> AnimatorController::from_json(const Json& j, const std::string& label,
                                                                          const ClipLookup& clips) {
  // The parser lives only for this call, so its message is copied into the Error before it goes
  // away.
  ControllerParser p(label, clips);
  auto c = p.parse(j);
  if (!c) return Error{p.error()};
  return c;
}

Result<std::shared_ptr<AnimatorController>> load_controller_file(const std::filesystem::path& file, AssetStore& assets) {
  auto j = read_json_file(file);
  if (!j) return Error{j.error()};
  std::string model;
  // "model" is read ahead of the parsing because the clip lookup needs it while states are read. A
  // document that is not an object passes through here and gets the parser's own message.
  if (j->is_object() && j->contains("model")) {
    if (!(*j)["model"].is_string()) return Error{file.string() + ": model: expected an asset path"};
    model = (*j)["model"].get<std::string>();
  }
  // The lookup is a temporary that lasts until from_json returns, long enough for the reference
  // the parser keeps.
  return AnimatorController::from_json(*j, file.string(), asset_clip_lookup(assets, model));
}

}  // namespace engine
