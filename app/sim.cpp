/*
 * Runs one scene for up to a given number of frames, feeding it scripted input and writing a JSON
 * line per frame, with event lines and PNG pictures on request. Arguments go through
 * parse_sim_args into SimOptions; run_sim then builds the engine, reads the script, starts the
 * scene and loops. In a frame the due steps change input and fields first, the engine advances,
 * and the probes are read last. Probes hold plain pointers into the scene, so Traces asks
 * ProbeWatch whether anything was loaded or destroyed and resolves them again before reading.
 */
#include "sim.h"

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <iostream>
#include <limits>

#include "engine/anim/animator.h"
#include "engine/gui/gui.h"
#include "engine/json_file.h"
#include "engine/reflect.h"
#include "engine/render/render.h"
#include "engine_headless/headless.h"
#include "runtime.h"

namespace app {

using Json = nlohmann::json;
using namespace engine;

const char* sim_help() {
  return R"(usage: dinoar sim SCENE --frames N [options]

Runs SCENE (a scene file, or a scene name of the scene list) headless for N frames
and writes one JSON line per frame to standard output.

options:
  --frames N             number of frames to run (required)
  --dt SECONDS           frame time (default 0.02)
  --seed S               seed of the random generator (default 1)
  --input SCRIPT.json    scripted input, applied before the frames it names
  --trace FIELD          add FIELD to every frame line (repeatable)
  --events               also write event lines: sound, scene, log, url, quit
  --screenshot F:FILE    write what the main camera shows after frame F as a PNG (repeatable)
  --scene-list ASSET     scene list used to resolve names (default scenes/app_scenes.json)
  --prefs FILE           preferences file, read at start and written as the app does
                         (default: preferences live in memory for the run only)
  --size WxH             screen size in pixels (default 1280x720; 720x1280 for portrait)
  --camera SRC           camera of scenes with image targets: synthetic (demo pages moving
                         along a path fixed by the seed), webcam[:N], a video file, a folder of
                         images or an image; one camera frame per frame, every frame tracked.
                         Without it such scenes run without a camera
  --calibration FILE     an OpenCV camera calibration (YAML or XML) for that camera
  --fov DEG              its vertical field of view without a calibration (default 55)

FIELD:
  Object/path:position      world position [x, y, z]
  Object/path:rotation      world rotation quaternion [x, y, z, w]
  Object/path:euler         world Euler angles in degrees, each in [0, 360)
  Object/path:local_scale   local scale [x, y, z]
  Object/path:active        active in the hierarchy
  Object/path:Comp.field    any registered field of component type Comp (read-only ones too)
  Object/path:animator.state | animator.next | animator.time | animator.next_time |
  animator.transition | animator.speed | animator.param.NAME
Unknown objects or fields are an error at start. After a scene load (or an object's
destruction) the names are resolved again in the scene as it is then; a field whose object
or component is missing there traces null.

SCRIPT.json: a list of steps, each applied before its frame:
  {"frame": n,
   "hold": ["W", "LeftShift"], "release": ["W"],
   "mouse": {"x": 2, "y": 300, "dx": 5, "dy": 0, "scroll": 0.1, "buttons": [0]},
   "set": {"Object/path:Comp.field": value},
   "play": {"object": "Object/path", "state": "Rap|Walk", "time": 0.0}}
Keys: A-Z, 0-9, Space, LeftShift, LeftControl, Escape, Return, Tab, arrows, F1-F12.
Mouse x, y are pixels from the bottom-left corner; "buttons" lists the buttons held from then on.
In headless and drawing runs alike, as for a person: a GUI button clicks when the left button
is released over the button it was pressed on; a slider pressed on follows the pointer while
the left button is held, and stays at its end when the pointer goes past it.

Frame lines: {"frame": n, "time": t, "<FIELD>": value, ...}
Event lines (--events): {"frame": n, "event": "sound", "object": ..., "clip": ..., "pitch": ..., "volume": ...}
and likewise "scene", "log", "url" and "quit". Text that is not UTF-8 is written with U+FFFD.

Exit status: 0 done; 2 a bad command line, scene, input script or traced name;
3 output that could not be written (standard output, a screenshot).
)";
}

// The whole text as a number, or nothing.
static std::optional<double> parse_number(const std::string& s) {
  // std::stod throws when there is no number or it is out of range, and it stops quietly at the
  // first character it cannot use. Comparing the used length catches the second case: "12x" uses 2
  // of 3 characters and is refused, while "1e3" uses all 3 and gives 1000.
  try {
    size_t used = 0;
    double v = std::stod(s, &used);
    if (used == s.size()) return v;
  } catch (...) {
  }
  return std::nullopt;
}

// The options whose value is kept as it stands.
static std::string* text_option(SimOptions& o, const std::string& flag) {
  // The result points into o, so the caller writes the option through it; null means the flag is
  // not one of these.
  if (flag == "--input") return &o.input_file;
  if (flag == "--scene-list") return &o.scene_list;
  if (flag == "--prefs") return &o.prefs_file;
  return nullptr;
}

// Walks the arguments once, then makes the checks that need the whole command line. The first
// problem found ends the parse with its message.
Result<SimOptions> parse_sim_args(const std::vector<std::string>& args) {
  SimOptions o;
  bool have_frames = false;
  // Takes the argument after the flag and moves the caller's index onto it, so the loop does not
  // read it again as an option. The value is not inspected: one that starts with a dash is
  // accepted too.
  auto value = [&](size_t& i, const std::string& flag) -> Result<std::string> {
    if (i + 1 >= args.size()) return Error{flag + " needs a value"};
    return args[++i];
  };
  auto number = [&](size_t& i, const std::string& flag) -> Result<double> {
    auto s = value(i, flag);
    if (!s) return Error{s.error()};
    if (auto v = parse_number(*s)) return *v;
    return Error{flag + ": not a number: " + *s};
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Camera options are created at the first camera flag, so o.camera stays empty when none is
    // given. The shared parser then gets the first look at the argument and returns true when it
    // has dealt with it. Before any camera flag it is not called at all.
    if (!o.camera && (a == "--camera" || a == "--calibration" || a == "--fov")) o.camera.emplace();
    auto camera_option = o.camera ? parse_camera_option(args, i, *o.camera) : Result<bool>(false);
    if (!camera_option) return Error{camera_option.error()};
    if (*camera_option) continue;
    if (a == "--frames") {
      auto v = number(i, a);
      if (!v) return Error{v.error()};
      // The cast drops the fraction, so 2.5 becomes 2, differs and is refused, while 1e3 passes as
      // 1000. Zero is allowed and runs no frame.
      if (*v < 0 || *v != static_cast<long>(*v)) return Error{"--frames: expected a whole number >= 0"};
      o.frames = static_cast<long>(*v);
      have_frames = true;
    } else if (a == "--dt") {
      auto v = number(i, a);
      if (!v) return Error{v.error()};
      // Written as a negated range so that NaN, for which both comparisons are false, is refused
      // as well.
      if (!(*v > 0 && *v <= 10)) return Error{"--dt: expected seconds in (0, 10]"};
      o.dt = static_cast<float>(*v);
    } else if (a == "--seed") {
      auto v = number(i, a);
      if (!v) return Error{v.error()};
      o.seed = static_cast<uint64_t>(*v);
    } else if (a == "--events") {
      o.events = true;
    } else if (a == "--screenshot") {
      auto s = value(i, a);
      if (!s) return Error{s.error()};
      // Splits at the first colon, so the file name may hold more of them: "3:a:b.png" is frame 3
      // and file "a:b.png". Without a colon, frame is empty and the test below stops before it
      // uses colon.
      size_t colon = s->find(':');
      auto frame = colon == std::string::npos ? std::nullopt : parse_number(s->substr(0, colon));
      if (!frame || colon + 1 >= s->size()) return Error{"--screenshot: expected FRAME:FILE.png"};
      o.screenshots.push_back({static_cast<long>(*frame), s->substr(colon + 1)});
    } else if (a == "--size") {
      auto s = value(i, a);
      if (!s) return Error{s.error()};
      int w = 0, h = 0;
      char x = 0, rest = 0;
      // The fourth conversion is there to catch trailing text: "1280x720" fills three values and
      // passes, while "1280x720p" fills four and is refused. The bounds apply to each side.
      if (std::sscanf(s->c_str(), "%d%c%d%c", &w, &x, &h, &rest) != 3 || x != 'x' || w < 16 || h < 16 || w > 8192 ||
          h > 8192)
        return Error{"--size: expected WIDTHxHEIGHT in pixels, 16 to 8192 each (such as 720x1280)"};
      o.width = w;
      o.height = h;
    } else if (std::string* text = text_option(o, a)) {
      auto s = value(i, a);
      if (!s) return Error{s.error()};
      *text = *s;
    } else if (a == "--trace") {
      auto s = value(i, a);
      if (!s) return Error{s.error()};
      o.traces.push_back(*s);
    } else if (!a.empty() && a[0] == '-') {
      return Error{"unknown option " + a};
    } else if (o.scene.empty()) {
      o.scene = a;
    } else {
      return Error{"more than one scene given: " + a};
    }
  }
  if (o.scene.empty()) return Error{"no scene given"};
  // This must come before check_camera_options, so that the check sees the source the run will
  // use.
  if (o.camera && o.camera->source == "auto") o.camera->source = "synthetic";  // --calibration or --fov alone
  if (o.camera)
    if (auto st = check_camera_options(*o.camera); !st) return Error{st.error()};
  if (!have_frames) return Error{"--frames N is required"};
  // Checked after the loop because --frames may follow --screenshot on the command line. With
  // --frames 10 the last frame that can be pictured is 9.
  for (auto& [frame, file] : o.screenshots)
    if (frame < 0 || frame >= o.frames)
      return Error{"--screenshot " + std::to_string(frame) + ":" + file + ": frame is outside 0.." +
                   std::to_string(o.frames - 1) + " (frames count from 0)"};
  return o;
}

// ---- probes ----

static Json vec_json(Vec3 v) { return Json::array({v.x, v.y, v.z}); }

// The name is matched once here and the reader keeps the animator pointer, so a read costs no
// lookup but is valid only while that component lives.
static Result<TraceProbe> animator_probe(GameObject* obj, const std::string& field, const std::string& label) {
  auto* anim = obj->get_component<Animator>();
  if (!anim) return Error{label + ": object has no animator"};
  std::string what = field.substr(std::string("animator.").size());
  std::function<Json()> read;
  if (what == "state") read = [anim] { return Json(anim->current_state_name()); };
  else if (what == "next") read = [anim] { return Json(anim->next_state_name()); };
  else if (what == "time") read = [anim] { return Json(anim->current_state().normalized_time); };
  else if (what == "next_time") read = [anim] { return Json(anim->next_state().normalized_time); };
  else if (what == "transition") read = [anim] { return Json(anim->transition_progress()); };
  else if (what == "speed") read = [anim] { return Json(anim->speed); };
  else if (what.rfind("param.", 0) == 0) {
    // The name is hashed once, outside the reader. A missing parameter is an error only when the
    // animator has a controller; without one the probe is made unchecked.
    uint32_t id = name_hash(what.substr(6));
    if (anim->controller && !anim->has_parameter(id))
      return Error{label + ": the animator has no parameter \"" + what.substr(6) + "\""};
    read = [anim, id] {
      // Report the parameter as the animator holds it: ints and bools read as numbers.
      float f = anim->get_float(id);
      // The three getters are asked in turn, as the parameter's type is not known here. A float of
      // 0.5 with an int of 0 does not match and is written as 0.5; a float of 3 with an int of 3
      // falls through and is written as the int 3. When both are 0 the bool decides between 1 and
      // 0.
      int i = anim->get_int(id);
      bool b = anim->get_bool(id);
      if (f != 0 && static_cast<float>(i) != f) return Json(f);
      if (i != 0) return Json(i);
      return Json(b ? 1 : 0);
    };
  } else {
    return Error{label + ": unknown animator field \"" + what + "\""};
  }
  return TraceProbe{label, read};
}

// Turns text into a reader that holds plain pointers to the object or component. The reader must
// not be called after a scene load or the destruction of its target; Traces sees to that for the
// run, and other callers must do so themselves.
Result<TraceProbe> make_probe(Engine& e, const std::string& field) {
  size_t colon = field.rfind(':');
  // The last colon splits the text, so an object path may contain colons itself. Both sides must
  // be non-empty: ":position" and "Rex:" are refused.
  if (colon == std::string::npos || colon == 0 || colon + 1 == field.size())
    return Error{field + ": expected Object/path:field"};
  std::string path = field.substr(0, colon), what = field.substr(colon + 1);
  GameObject* obj = e.scene() ? e.scene()->find(path) : nullptr;
  if (!obj) return Error{field + ": no object \"" + path + "\" in the scene"};
  // The fixed names are tried before the component lookup, and they contain no dot, so they cannot
  // hide a Comp.field name.
  if (what == "position") return TraceProbe{field, [obj] { return vec_json(obj->position()); }};
  if (what == "euler") return TraceProbe{field, [obj] { return vec_json(obj->euler_angles()); }};
  if (what == "local_scale") return TraceProbe{field, [obj] { return vec_json(obj->local_scale); }};
  if (what == "active") return TraceProbe{field, [obj] { return Json(obj->active_in_hierarchy()); }};
  if (what == "rotation")
    return TraceProbe{field, [obj] {
                        Quat q = obj->rotation();
                        return Json::array({q.x, q.y, q.z, q.w});
                      }};
  // Lower-case "animator." is taken here and does not reach the component lookup below;
  // "Animator.speed" goes on to that lookup as a registered type and field.
  if (what.rfind("animator.", 0) == 0) return animator_probe(obj, what, field);
  // Splits at the first dot, so "Comp.a.b" asks component Comp for a field named "a.b".
  size_t dot = what.find('.');
  if (dot == std::string::npos) return Error{field + ": unknown field \"" + what + "\""};
  std::string type = what.substr(0, dot), name = what.substr(dot + 1);
  Component* comp = obj->get_component(type);
  if (!comp) return Error{field + ": object \"" + path + "\" has no component \"" + type + "\""};
  const FieldInfo* f = comp->type_info()->field(name);
  if (!f) return Error{field + ": component \"" + type + "\" has no field \"" + name + "\""};
  return TraceProbe{field, [comp, f] { return f->get(*comp); }};
}

// ---- script ----

static void apply_mouse(Input& in, const Json& m) {
  // Types and ranges were checked when the script was read.
  Vec2 p = in.mouse_position();
  // An axis left out keeps its present position, so a step may move the pointer along x alone.
  // Motion and scroll are separate amounts, 0 when left out, and are not worked out from the
  // change in position.
  if (m.contains("x")) p.x = m["x"].get<float>();
  if (m.contains("y")) p.y = m["y"].get<float>();
  in.set_mouse_position(p);
  in.add_mouse_motion(m.value("dx", 0.0f), m.value("dy", 0.0f));
  in.add_scroll(m.value("scroll", 0.0f));
  if (m.contains("buttons")) {
    // The list is the full state of the three buttons, not a change to it: [0] holds button 0 and
    // releases 1 and 2, and [] releases all three. Without the key the buttons stay as they were.
    // An index must be 0 to 2 to fit the array.
    bool held[3] = {false, false, false};
    for (auto& b : m["buttons"]) held[b.get<int>()] = true;
    for (int b = 0; b < 3; ++b) in.set_mouse_button(b, held[b]);
  }
}

// Entries are applied in sorted key order, since Json keeps object keys sorted, and not in the
// order the script lists them. An error stops at that entry and leaves the earlier ones applied.
static Status apply_set(Engine& e, const Json& set) {
  if (!set.is_object()) return Error{"\"set\" must be an object"};
  for (auto& [target, value] : set.items()) {
    size_t colon = target.rfind(':');
    // The search for the dot starts at the colon, so dots in the object path do no harm:
    // "Nest.1:Comp.size" gives object "Nest.1", component "Comp" and field "size". With no colon,
    // dot becomes npos too, and one test covers both mistakes.
    size_t dot = colon == std::string::npos ? colon : target.find('.', colon);
    if (dot == std::string::npos) return Error{target + ": expected Object/path:Component.field"};
    GameObject* obj = e.scene() ? e.scene()->find(target.substr(0, colon)) : nullptr;
    if (!obj) return Error{target + ": no such object"};
    Component* c = obj->get_component(target.substr(colon + 1, dot - colon - 1));
    if (!c) return Error{target + ": no such component"};
    const FieldInfo* f = c->type_info()->field(target.substr(dot + 1));
    if (!f) return Error{target + ": no such field"};
    if (f->read_only || !f->set) return Error{target + ": field is read-only"};
    // The setter's context carries the scene's objects by id, the assets and the target object.
    // The map is built anew for each entry, so it matches the scene as the previous entry left it,
    // at the price of a walk over the scene.
    std::unordered_map<int, GameObject*> ids;
    e.scene()->for_each_object([&](GameObject& o) { ids[o.id()] = &o; });
    LoadContext ctx{&ids, &e.assets(), obj};
    if (std::string err = f->set(*c, value, ctx); !err.empty()) return Error{target + ": " + err};
  }
  return {};
}

// Needs "object" and "state" to be present as strings: operator[] on a const Json must not be
// given a missing key. The start time is optional and defaults to 0.
static Status apply_play(Engine& e, const Json& play) {
  std::string path = play["object"].get<std::string>();
  GameObject* obj = e.scene() ? e.scene()->find(path) : nullptr;
  if (!obj) return Error{"play: no object \"" + path + "\""};
  auto* anim = obj->get_component<Animator>();
  if (!anim) return Error{"play: \"" + path + "\" has no animator"};
  std::string state = play["state"].get<std::string>();
  if (!anim->play(state, play.value("time", 0.0f))) return Error{"play: unknown state \"" + state + "\" on \"" + path + "\""};
  return {};
}

// The order matters. Release follows hold, so a key named in both ends up released, and "play"
// follows "set", so the state starts with the new field values in place. An error returns at once
// and does not undo what the step has already applied.
Status apply_step(Engine& e, const Json& step) {
  Input& in = e.input();
  if (step.contains("hold"))
    for (auto& k : step["hold"]) in.set_key(key_from_name(k.get<std::string>()), true);
  if (step.contains("release"))
    for (auto& k : step["release"]) in.set_key(key_from_name(k.get<std::string>()), false);
  if (step.contains("mouse")) apply_mouse(in, step["mouse"]);
  if (step.contains("set"))
    if (auto set = apply_set(e, step["set"]); !set) return set;
  if (step.contains("play"))
    if (auto play = apply_play(e, step["play"]); !play) return play;
  return {};
}

// ---- the run ----

// A scene argument is a file when it names one; otherwise a scene of the list.
static Status start_scene(Engine& e, const SimOptions& opt) {
  // The list is loaded even when the scene is a file, and its failure is then ignored. A failure
  // is reported only when the argument is no file either, as the likely reason why the name was
  // not found.
  std::error_code ec;
  std::string list_asset = opt.scene_list.empty() ? "scenes/app_scenes.json" : opt.scene_list;
  Status list = load_scene_list(e, list_asset);
  // A file wins over a list entry of the same name. With the error code, a path that cannot be
  // examined counts as no file and does not throw.
  if (std::filesystem::is_regular_file(opt.scene, ec)) {
    e.load_scene_file(opt.scene);
  } else if (list && e.scene_list().index_of(opt.scene) >= 0) {
    e.load_scene(opt.scene);
  } else {
    return Error{opt.scene + ": neither a scene file nor a scene of the list" +
                 (list ? "" : " (" + list.error() + ")")};
  }
  // Loads the requested scene here and not at a later frame, so that the caller gets the load
  // error and can resolve the traces against a scene that exists.
  return e.load_scene_now();
}

namespace {

// Counts what can leave a probe pointing at freed memory: scene loads and destroyed objects or components.
class ProbeWatch : public System {
 public:
  // Only goes up; readers compare it with the value they last saw, so several changes in one frame
  // cost a single new resolve.
  int changes = 0;
  void on_scene_loaded(Scene&) override { ++changes; }
  void on_object_destroyed(GameObject&) override { ++changes; }
  void on_component_destroyed(Component&) override { ++changes; }
};

// The traced fields, resolved again after every change; one missing in the scene reads null.
class Traces {
 public:
  // The fields are kept by reference and the watch belongs to the engine, so both the options and
  // the engine must outlive this object.
  Traces(Engine& e, const std::vector<std::string>& fields) : e_(e), fields_(fields) {
    watch_ = static_cast<ProbeWatch*>(e.add_system(std::make_unique<ProbeWatch>()));
  }
  // At start every field must resolve.
  Status resolve_all() {
    probes_.clear();
    for (auto& f : fields_) {
      auto p = make_probe(e_, f);
      if (!p) return Error{p.error()};
      probes_.push_back(std::move(*p));
    }
    // Takes in the changes made by the first load, so that the first add_to does not resolve the
    // same fields again.
    seen_ = watch_->changes;
    return {};
  }
  void add_to(Json& line) {
    // Must come before the reads, as a stale probe could follow a dead pointer. One counter serves
    // the whole scene, so a change anywhere renews every probe. If seen_ is 1 and two objects die,
    // changes is 3, the fields are resolved once and seen_ becomes 3.
    if (watch_->changes != seen_) {
      for (size_t i = 0; i < fields_.size(); ++i) {
        auto p = make_probe(e_, fields_[i]);
        probes_[i] = p ? std::optional<TraceProbe>(std::move(*p)) : std::nullopt;
      }
      seen_ = watch_->changes;
    }
    // probes_ and fields_ share their index. The keys cannot replace "frame" or "time", because
    // resolve_all has already required a colon in each field.
    for (size_t i = 0; i < fields_.size(); ++i) line[fields_[i]] = probes_[i] ? probes_[i]->read() : Json(nullptr);
  }

 private:
  Engine& e_;
  const std::vector<std::string>& fields_;
  ProbeWatch* watch_ = nullptr;
  int seen_ = 0;
  std::vector<std::optional<TraceProbe>> probes_;
};

// One output line; false when it could not be written (a full disk, a closed pipe).
bool write_line(std::ostream& out, const Json& j) {
  out << json_text(j) << '\n';
  return static_cast<bool>(out);
}

constexpr int kExitBadInput = 2;
constexpr int kExitOutputFailed = 3;

int output_failed(std::ostream& err) {
  err << "dinoar sim: cannot write to standard output (" << std::strerror(errno) << ")\n";
  return kExitOutputFailed;
}

}  // namespace

// The setup order is part of the result: script, event sink, trace watch, scene, then the probes,
// which need the loaded scene. Errors before and between frames go to err and become the exit
// code.
int run_sim(const SimOptions& opt, std::ostream& out, std::ostream& err) {
  RuntimeOptions ro;
  ro.seed = opt.seed;
  // Pictures need something that draws, so asking for one changes the run from headless to
  // offscreen.
  ro.display = opt.screenshots.empty() ? Display::Headless : Display::Offscreen;
  ro.prefs_file = opt.prefs_file;
  ro.width = opt.width;
  ro.height = opt.height;
  ro.camera = opt.camera;
  auto e = make_engine(ro);
  // Scripted mouse input clicks the recording GUI of a headless run as a drawing GUI would.
  if (auto* rec = e->system<headless::RecordingGui>()) rec->follow_pointer = true;
  // Read before the sink is set and the scene starts, so that a bad script ends the run before any
  // output line is written.
  std::vector<ScriptStep> steps;
  if (!opt.input_file.empty()) {
    auto parsed = read_script_file(opt.input_file);
    if (!parsed) {
      err << "dinoar sim: " << valid_utf8(parsed.error()) << "\n";
      return 2;
    }
    steps = std::move(*parsed);
  }
  bool lost_output = false;
  // Set before the scene starts, so that events of the load are written too. The sink has no way
  // to stop the run, so it leaves a flag for the loop to check. write_line stands first in the
  // expression because the other order would skip it after one failure.
  if (opt.events) e->set_event_sink([&](const Json& ev) { lost_output = !write_line(out, ev) || lost_output; });
  Traces traces(*e, opt.traces);
  Status started = start_scene(*e, opt);
  if (started) started = traces.resolve_all();
  if (!started) {
    err << "dinoar sim: " << valid_utf8(started.error()) << "\n";
    return kExitBadInput;
  }
  auto* renderer = e->system<RenderSystem>();
  size_t next_step = 0;
  for (long f = 0; f < opt.frames; ++f) {
    // Relies on the steps being in frame order. With steps at 0, 2 and 2, frame 0 applies one,
    // frame 1 none and frame 2 both. They run before the engine's frame, which therefore already
    // sees their input.
    for (; next_step < steps.size() && steps[next_step].frame <= f; ++next_step) {
      if (auto applied = apply_step(*e, steps[next_step].data); !applied) {
        err << "dinoar sim: "
            << valid_utf8(opt.input_file + ": frame " + std::to_string(steps[next_step].frame) + ": " + applied.error())
            << "\n";
        return kExitBadInput;
      }
    }
    // The line is built after the frame has run, so its time and traced values are those at the
    // frame's end, and events the sink writes during the frame come before it.
    e->frame(opt.dt);
    Json line = {{"frame", f}, {"time", e->time().time}};
    traces.add_to(line);
    if (!write_line(out, line) || lost_output) return output_failed(err);
    // The whole list is searched, so it needs no order and one frame may be written to several
    // files.
    for (auto& [frame, file] : opt.screenshots) {
      if (frame != f) continue;
      std::vector<uint8_t> px;
      int w = 0, h = 0;
      // A missing renderer and a failed read end the run alike, as an output failure and not as
      // bad input.
      if (!renderer || !renderer->read_pixels(px, w, h)) {
        err << "dinoar sim: screenshot at frame " << f << ": no drawing renderer on this machine\n";
        return kExitOutputFailed;
      }
      if (auto written = write_png(file, w, h, px.data()); !written) {
        err << "dinoar sim: " << valid_utf8(written.error()) << "\n";
        return kExitOutputFailed;
      }
    }
    // Tested last, so the frame in which the scene quits still gets its line and its pictures.
    if (e->platform().quit_requested()) break;
  }
  // Buffered text may fail only when it is flushed, so success is decided here. The flag is tested
  // again for runs of 0 frames, where the loop never looked at events lost during the start.
  if (!out.flush() || lost_output) return output_failed(err);
  return 0;
}

}  // namespace app
