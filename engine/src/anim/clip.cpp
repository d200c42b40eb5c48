// Key sampling of clips and the JSON clip format.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "engine/anim/animation.h"
#include "engine/json_file.h"
#include "json_read.h"

namespace engine {

namespace {

// Index of the key at or before t, for t strictly inside the key range.
size_t key_before(const std::vector<float>& times, float t) {
  // upper_bound finds the first key later than t, so the one before it is at or before t. With
  // times {0, 1, 1, 2} and t = 1 it stops at index 3 and the result is 2, the later of the equal
  // keys. A t before the first key would make the subtraction wrap around.
  auto it = std::upper_bound(times.begin(), times.end(), t);
  return static_cast<size_t>(it - times.begin()) - 1;
}

Vec4 lerp4(Vec4 a, Vec4 b, float u) { return a + (b - a) * u; }

Vec4 quat_to_vec(Quat q) { return {q.x, q.y, q.z, q.w}; }
Quat vec_to_quat(Vec4 v) { return {v.x, v.y, v.z, v.w}; }

}  // namespace

// Outside the key range the nearest end value holds. A curve without values gives the identity
// rotation or a default Vec4, and one whose times and values differ in number stays at its first
// value. The size test stands before times.front(), which must not be called on an empty list.
Vec4 BoneCurve::sample(float t) const {
  if (values.empty()) return property == CurveProperty::Rotation ? Vec4{0, 0, 0, 1} : Vec4{};
  if (times.size() != values.size() || t <= times.front()) return values.front();
  if (t >= times.back()) return values.back();
  const size_t i = key_before(times, t);
  if (interpolation == Interpolation::Step) return values[i];
  const float span = times[i + 1] - times[i];
  // Keys at 1 and 3 with t = 1.5 give u = 0.25. The test on span keeps a zero-length segment from
  // dividing by zero; it then yields the left key.
  const float u = span > 0 ? (t - times[i]) / span : 0.0f;
  if (property == CurveProperty::Rotation) {
    const Quat a = vec_to_quat(values[i]), b = vec_to_quat(values[i + 1]);
    // Keys at most 20 degrees apart: normalized lerp strays from slerp by under 0.01 degrees
    // and costs no trigonometry.
    constexpr float kCosHalf20Degrees = 0.98480775f;
    // The dot product of unit quaternions is the cosine of half the angle between them. Its
    // absolute value counts because q and -q are the same rotation, so a dot near -1 also means
    // close keys.
    if (std::fabs(dot(a, b)) >= kCosHalf20Degrees) return quat_to_vec(nlerp(a, b, u));
    return quat_to_vec(slerp(a, b, u));
  }
  return lerp4(values[i], values[i + 1], u);
}

// Follows the edge rules of BoneCurve::sample, with 0 as the value of a curve that has no keys.
float FloatCurve::sample(float t) const {
  if (values.empty()) return 0;
  if (times.size() != values.size() || t <= times.front()) return values.front();
  if (t >= times.back()) return values.back();
  const size_t i = key_before(times, t);
  if (interpolation == Interpolation::Step) return values[i];
  const float span = times[i + 1] - times[i];
  const float u = span > 0 ? (t - times[i]) / span : 0.0f;
  return values[i] + (values[i + 1] - values[i]) * u;
}

// Takes the latest final key among bone and float curves: ends at 1.2 and 2 give a length of 2.
// Reading just back() relies on ascending key times. Events do not count, and a clip without keys
// gets 0.
void AnimationClip::fit_length() {
  float end = 0;
  for (const auto& c : bones)
    if (!c.times.empty()) end = std::max(end, c.times.back());
  for (const auto& c : floats)
    if (!c.times.empty()) end = std::max(end, c.times.back());
  length = end;
}

// ---- JSON form ----

namespace {

using json_read::Reader;

bool read_interpolation(Reader& r, const nlohmann::json& j, const std::string& where, Interpolation& out) {
  // optional_string leaves s alone when the key is absent, so a curve that names no interpolation
  // is linear.
  std::string s = "linear";
  if (!r.optional_string(j, "interpolation", where, s)) return false;
  if (s == "linear") out = Interpolation::Linear;
  else if (s == "step") out = Interpolation::Step;
  else return r.fail(where + "/interpolation", "expected \"linear\" or \"step\", not \"" + s + "\"");
  return true;
}

bool read_property(Reader& r, const nlohmann::json& j, const std::string& where, CurveProperty& out) {
  std::string s;
  if (!r.required_string(j, "property", where, s)) return false;
  // Two spellings are accepted for the same property.
  if (s == "translation" || s == "position") out = CurveProperty::Translation;
  else if (s == "rotation") out = CurveProperty::Rotation;
  else if (s == "scale") out = CurveProperty::Scale;
  else return r.fail(where + "/property", "expected translation, rotation or scale, not \"" + s + "\"");
  return true;
}

// Keys are [time, value] pairs in ascending time.
bool check_time(Reader& r, const nlohmann::json& key, const std::string& where, std::vector<float>& times) {
  // The tests run left to right, so key[0] is read only once the key is known to be a pair. The
  // value is left to the caller, since its form depends on the curve.
  if (!key.is_array() || key.size() != 2 || !key[0].is_number())
    return r.fail(where, "a key is [time, value]");
  const float t = key[0].get<float>();
  // Equal times are allowed and make a jump: with keys [0, 0], [1, 0], [1, 5], [2, 5] the value is
  // 0 just before t = 1 and 5 from there on.
  if (!times.empty() && t < times.back()) return r.fail(where, "key times must not decrease");
  times.push_back(t);
  return true;
}

bool read_float_curve(Reader& r, const nlohmann::json& j, const std::string& where, FloatCurve& c) {
  if (!j.is_object()) return r.fail(where, "a curve must be a JSON object");
  if (!r.optional_string(j, "path", where, c.path) || !r.required_string(j, "component", where, c.component) ||
      !r.required_string(j, "field", where, c.field) || !read_interpolation(r, j, where, c.interpolation))
    return false;
  // When "element" is absent c.element keeps its default. A negative index is refused here because
  // PoseBinding reads a negative element as the whole field.
  if (j.contains("element")) {
    if (!j["element"].is_number_integer() || j["element"].get<int>() < 0)
      return r.fail(where + "/element", "expected a list index (0, 1, ...)");
    c.element = j["element"].get<int>();
  }
  const nlohmann::json* keys = r.required_array(j, "keys", where);
  if (!keys) return false;
  for (size_t i = 0; i < keys->size(); ++i) {
    const std::string kw = where + "/keys[" + std::to_string(i) + "]";
    // check_time has to come first: it proves that the key has two entries, so [1] exists. Each
    // pass adds one time and one value, which keeps the two lists equally long as sample()
    // requires.
    if (!check_time(r, (*keys)[i], kw, c.times)) return false;
    if (!(*keys)[i][1].is_number()) return r.fail(kw, "the value must be a number");
    c.values.push_back((*keys)[i][1].get<float>());
  }
  return true;
}

bool read_bone_curve(Reader& r, const nlohmann::json& j, const std::string& where, BoneCurve& c) {
  if (!j.is_object()) return r.fail(where, "a curve must be a JSON object");
  if (!r.optional_string(j, "path", where, c.path) || !read_property(r, j, where, c.property) ||
      !read_interpolation(r, j, where, c.interpolation))
    return false;
  const nlohmann::json* keys = r.required_array(j, "keys", where);
  if (!keys) return false;
  // Depends on the property read above: rotations are quaternions of four numbers, translations
  // and scales have three.
  const size_t n = c.property == CurveProperty::Rotation ? 4 : 3;
  for (size_t i = 0; i < keys->size(); ++i) {
    const std::string kw = where + "/keys[" + std::to_string(i) + "]";
    if (!check_time(r, (*keys)[i], kw, c.times)) return false;
    const auto& v = (*keys)[i][1];
    if (!v.is_array() || v.size() != n || !std::all_of(v.begin(), v.end(), [](auto& e) { return e.is_number(); }))
      return r.fail(kw, "the value must be a list of " + std::to_string(n) + " numbers");
    Vec4 out{v[0].get<float>(), v[1].get<float>(), v[2].get<float>(), n == 4 ? v[3].get<float>() : 0.0f};
    if (n == 4) {
      // Unit length is what the dot product test in BoneCurve::sample relies on. A key of [0, 0,
      // 0, 2] is stored as (0, 0, 0, 1).
      Quat q = Quat{out.x, out.y, out.z, out.w}.normalized();
      out = {q.x, q.y, q.z, q.w};
    }
    c.values.push_back(out);
  }
  return true;
}

// The optional list `key` of a clip, each entry read by `read_one` and named "key[i]".
template <class Curve, class ReadOne>
bool read_curves(Reader& r, const nlohmann::json& j, const char* key, ReadOne read_one, std::vector<Curve>& out) {
  const nlohmann::json* list = r.optional_array(j, key, "");
  // A null list means either an absent key, which is fine, or a value of the wrong type, which has
  // been reported; ok() tells the two apart.
  if (!list) return r.ok();
  for (size_t i = 0; i < list->size(); ++i) {
    Curve c;
    if (!read_one(r, (*list)[i], std::string(key) + "[" + std::to_string(i) + "]", c)) return false;
    out.push_back(std::move(c));
  }
  return true;
}

}  // namespace

// Appends to `out` without clearing or sorting it. The controller parser uses this to add a
// state's own events to those of its clip.
bool read_events(json_read::Reader& r, const nlohmann::json& j, const std::string& where,
                 std::vector<AnimationEvent>& out) {
  const nlohmann::json* events = r.optional_array(j, "events", where);
  if (!events) return r.ok();
  for (size_t i = 0; i < events->size(); ++i) {
    // An empty `where` stands for the top level: "events[0]" in a clip file, but
    // "states[2]/events[0]" inside a controller.
    const std::string ew = (where.empty() ? "" : where + "/") + "events[" + std::to_string(i) + "]";
    const auto& e = (*events)[i];
    if (!e.is_object()) return r.fail(ew, "an event must be a JSON object");
    AnimationEvent ev;
    if (!r.required_number(e, "time", ew, ev.time) || !r.required_string(e, "function", ew, ev.function) ||
        !r.optional_string(e, "arg", ew, ev.arg))
      return false;
    out.push_back(std::move(ev));
  }
  return true;
}

Result<std::shared_ptr<AnimationClip>> clip_from_json(const nlohmann::json& j, const std::string& label) {
  Reader r(label);
  auto clip = std::make_shared<AnimationClip>();
  // Reads the reader's message at the moment of the call, so the failure must be recorded in r
  // before this runs.
  auto fail = [&]() -> Result<std::shared_ptr<AnimationClip>> { return Error{r.error()}; };
  if (!j.is_object()) {
    r.fail("", "a clip must be a JSON object");
    return fail();
  }
  if (!r.optional_string(j, "name", "", clip->name) || !r.optional_bool(j, "loop", "", clip->loop)) return fail();
  if (!read_curves(r, j, "curves", read_float_curve, clip->floats) ||
      !read_curves(r, j, "bones", read_bone_curve, clip->bones))
    return fail();
  if (!read_events(r, j, "", clip->events)) return fail();
  // Must follow the reading of the curves, whose last keys it looks at. An explicit "length" then
  // replaces the result and may be longer or shorter: with the last key at 1.5 and a length of 2,
  // the final half second holds the last value.
  clip->fit_length();
  if (j.contains("length")) {
    float len = 0;
    if (!r.required_number(j, "length", "", len)) return fail();
    if (len < 0) {
      r.fail("length", "must not be negative");
      return fail();
    }
    clip->length = len;
  }
  return clip;
}

// The path serves as the label in front of error messages. A clip that gives no name is named
// after its file, so "run.json" can be found as "run"; the result is tested first because a failed
// one holds no clip.
Result<std::shared_ptr<AnimationClip>> load_clip_file(const std::filesystem::path& file) {
  auto j = read_json_file(file);
  if (!j) return Error{j.error()};
  auto clip = clip_from_json(*j, file.string());
  if (clip && (*clip)->name.empty()) (*clip)->name = file.stem().string();
  return clip;
}

}  // namespace engine
