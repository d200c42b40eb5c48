// The input script of `dinoar sim`: every step's keys and values checked before anything runs.
#include <algorithm>
#include <limits>

#include "engine/input.h"
#include "engine/json_file.h"
#include "engine/reflect.h"
#include "sim.h"

namespace app {

using Json = nlohmann::json;
using namespace engine;

namespace {

// What is wrong with one step's value under `key`, or "".
std::string check_keys(const Json& v) {
  if (!v.is_array()) return "expected a list of key names";
  // An empty list passes; a name that maps to Key::None counts as unknown.
  for (auto& k : v)
    if (!k.is_string() || key_from_name(k.get<std::string>()) == Key::None) return "unknown key " + json_text(k);
  return {};
}

// The where argument follows the entry under test, so when an error is returned it names the
// culprit, such as mouse.dx; on success it goes back to mouse.
std::string check_mouse(const Json& m, std::string& where) {
  if (!m.is_object()) return "expected an object";
  for (auto& [k, v] : m.items()) {
    where = "mouse." + k;
    if (k == "x" || k == "y" || k == "dx" || k == "dy" || k == "scroll") {
      float f = 0;
      if (auto err = float_from_json(f, v); !err.empty()) return err;
    } else if (k == "buttons") {
      if (!v.is_array()) return "expected a list of 0, 1, 2";
      for (auto& b : v) {
        long long n = 0;
        // The type test comes first so that 1.0 is refused; the range then allows 0 to 2.
        if (!b.is_number_integer() || !integer_from_json(n, b, 0, 2).empty()) return "expected a list of 0, 1, 2";
      }
    } else {
      return "unknown entry (x, y, dx, dy, scroll, buttons)";
    }
  }
  where = "mouse";
  return {};
}

// The two required strings are tested first; the second loop then checks the optional time and
// refuses unknown names.
std::string check_play(const Json& p, std::string& where) {
  if (!p.is_object()) return "expected an object {\"object\", \"state\", \"time\"}";
  for (const char* k : {"object", "state"}) {
    where = std::string("play.") + k;
    if (!p.contains(k)) return "missing";
    if (!p[k].is_string()) return "expected a string";
  }
  for (auto& [k, v] : p.items()) {
    where = "play." + k;
    if (k == "time") {
      float f = 0;
      if (auto err = float_from_json(f, v); !err.empty()) return err;
    } else if (k != "object" && k != "state") {
      return "unknown entry (object, state, time)";
    }
  }
  return {};
}

// What is wrong with a step, with the key it concerns in `where`; "" when it can be applied.
std::string check_step(const Json& s, std::string& where) {
  where = "frame";
  long long frame = 0;
  // The upper limit is that of long, so the cast in parse_script loses nothing.
  if (!s.contains("frame") || !integer_from_json(frame, s["frame"], 0, std::numeric_limits<long>::max()).empty())
    return "needs \"frame\": a whole number >= 0";
  // The first bad entry ends the check; the nested checks narrow where, for example from mouse to
  // mouse.x.
  for (auto& [k, v] : s.items()) {
    where = k;
    std::string err;
    if (k == "frame") continue;
    if (k == "hold" || k == "release") err = check_keys(v);
    else if (k == "mouse") err = check_mouse(v, where);
    else if (k == "set") err = v.is_object() ? "" : "expected an object {\"Object/path:Comp.field\": value}";
    else if (k == "play") err = check_play(v, where);
    else err = "unknown entry";
    if (!err.empty()) return err;
  }
  return {};
}

}  // namespace

Result<std::vector<ScriptStep>> parse_script(const Json& j) {
  if (!j.is_array()) return Error{"the input script must be a list of steps"};
  std::vector<ScriptStep> steps;
  for (size_t i = 0; i < j.size(); ++i) {
    const Json& s = j[i];
    std::string where;
    std::string err = s.is_object() ? check_step(s, where) : "expected an object {\"frame\": n, ...}";
    // If step 3 has a play entry with an object but no state, this reads "step 3: play.state:
    // missing". Steps count from 0, and where is empty when the step is not an object.
    if (!err.empty()) return Error{"step " + std::to_string(i) + (where.empty() ? "" : ": " + where) + ": " + err};
    // Needs no error test, since check_step has already read the same value with the same limits.
    long long frame = 0;
    (void)integer_from_json(frame, s["frame"], 0, std::numeric_limits<long>::max());
    steps.push_back({static_cast<long>(frame), s});
  }
  // Stable, so steps of the same frame keep the order of the file. The cursor in run_scene_list
  // relies on the rising frames.
  std::stable_sort(steps.begin(), steps.end(), [](auto& a, auto& b) { return a.frame < b.frame; });
  return steps;
}

Result<std::vector<ScriptStep>> read_script_file(const std::string& file) {
  auto j = read_json_file(file);
  if (!j) return Error{j.error()};
  auto steps = parse_script(*j);
  // Errors of parse_script know only the step, so the file name is added here; those of
  // read_json_file pass through as they are.
  if (!steps) return Error{file + ": " + steps.error()};
  return steps;
}

}  // namespace app
