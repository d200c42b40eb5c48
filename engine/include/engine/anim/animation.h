// Animation clips and animator controllers: the data the animator and the clip player play.
//
// Clip asset (JSON, for clips that animate component fields, e.g. a fade or a ray's opacity):
// {
//   "length": 1.0,                                   // seconds; defaults to the last key
//   "loop": false,                                   // wrap mode in the clip player
//   "curves": [{"path": "", "component": "RayBehavior", "field": "AlphaCurve",
//               "interpolation": "linear",           // or "step"
//               "keys": [[0, 0], [0.5, 1], [1, 0]]}],
//              // {"component": "Image", "field": "color", "element": 3, ...} animates an alpha
//   "bones": [{"path": "Rap/root", "property": "rotation",   // translation | rotation | scale
//              "keys": [[0, [0, 0, 0, 1]], [1, [0, 0.7071, 0, 0.7071]]]}],
//   "events": [{"time": 1.0, "function": "OnFadeComplete", "arg": ""}]
// }
// Paths are relative to the object that plays the clip ("" is that object itself).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/assets.h"
#include "engine/math.h"

namespace engine {

enum class CurveProperty : uint8_t { Translation, Rotation, Scale };
enum class Interpolation : uint8_t { Linear, Step };

// Key-framed local translation, rotation (x, y, z, w) or scale of one node.
struct BoneCurve {
  std::string path;
  CurveProperty property = CurveProperty::Translation;
  Interpolation interpolation = Interpolation::Linear;
  std::vector<float> times;  // ascending seconds
  std::vector<Vec4> values;  // one per time; xyz for translation and scale

  // Value at clip time t (clamped to the keys); rotations interpolate the shorter way.
  Vec4 sample(float t) const;
};

// Key-framed float field of a component found by type name on the object at `path`.
struct FloatCurve {
  std::string path;
  std::string component;
  std::string field;
  int element = -1;  // for a list-valued field, the entry animated (a colour's alpha is 3)
  Interpolation interpolation = Interpolation::Linear;
  std::vector<float> times;
  std::vector<float> values;

  float sample(float t) const;
};

struct AnimationEvent {
  float time = 0;        // clip seconds
  std::string function;  // method called on the components of the playing object
  std::string arg;
};

struct ClipLayout;  // internal to the animation module

class AnimationClip : public Asset {
 public:
  std::string name;
  float length = 0;  // seconds of one pass
  bool loop = false;  // wrap mode when played by the clip player ("loop" in JSON)
  std::vector<BoneCurve> bones;
  std::vector<FloatCurve> floats;
  std::vector<AnimationEvent> events;

  // Sets `length` to the last key time of any curve.
  void fit_length();

 private:
  friend class PoseBinding;
  // The bone curves laid out for sampling: made when an animator first binds the clip, and
  // again at a later binding when curves or their key lists were replaced since (keys edited
  // in place are not looked for: change a clip before it plays).
  mutable std::shared_ptr<const ClipLayout> layout_;
};

// Reads a clip from its JSON form; `label` names the source in errors.
Result<std::shared_ptr<AnimationClip>> clip_from_json(const nlohmann::json& j, const std::string& label);
Result<std::shared_ptr<AnimationClip>> load_clip_file(const std::filesystem::path& file);

// ---- controller ----

enum class ParameterType : uint8_t { Int, Bool, Float, Trigger };

struct ParameterDef {
  std::string name;
  uint32_t hash = 0;
  ParameterType type = ParameterType::Int;
  float default_value = 0;  // ints and bools are stored as floats (0/1 for bools)
};

enum class ConditionOp : uint8_t { Equals, NotEquals, Greater, Less, True, False, Trigger };

struct ConditionDef {
  int parameter = -1;  // index into the parameters
  ConditionOp op = ConditionOp::Equals;
  float value = 0;
};

struct StateDef {
  std::string name;
  uint32_t hash = 0;
  std::shared_ptr<AnimationClip> clip;  // may be empty: a state that only takes time
  float length = 1;                     // seconds of one pass (the clip's length, or "length")
  float speed = 1;
  bool loop = true;
  std::vector<AnimationEvent> events;  // the clip's events and the state's own, by time
};

struct TransitionDef {
  int from = -1;  // state index, -1 for any state
  int to = 0;
  std::vector<ConditionDef> conditions;
  bool has_exit_time = false;
  float exit_time = 0;          // normalized time of the source state
  float duration = 0;           // seconds, or normalized (of the source state) when not fixed
  bool fixed_duration = true;
  float offset = 0;             // normalized start time of the destination
  bool can_transition_to_self = false;  // any-state transitions only
};

// The state machine of layer 0. Names are hashed here, once.
class AnimatorController : public Asset {
 public:
  std::vector<ParameterDef> parameters;
  std::vector<StateDef> states;
  std::vector<TransitionDef> transitions;  // any-state transitions first, then in file order
  int entry = 0;

  int state_index(uint32_t hash) const;
  int parameter_index(uint32_t hash) const;

  // Finds a clip named in a state: a name inside the controller's "model", or "file#name".
  using ClipLookup = std::function<Result<std::shared_ptr<AnimationClip>>(const std::string& clip)>;
  // Builds a controller from its JSON form (see animator.h), or says what is wrong with it.
  static Result<std::shared_ptr<AnimatorController>> from_json(const nlohmann::json& j, const std::string& label,
                                                               const ClipLookup& clips);
};

// Reads a controller file; clips come from `assets` (models and clip files).
Result<std::shared_ptr<AnimatorController>> load_controller_file(const std::filesystem::path& file, AssetStore& assets);

class Engine;
class TypeRegistry;
// Registers the loaders of models, clips and controllers with an asset store.
void register_animation_loaders(AssetStore& assets);
// Registers Animator and ClipPlayer with the type registry.
void register_animation_types(TypeRegistry& registry);
// Everything an engine needs to load and play models: loaders, types, the scene model hook
// and the animation system.
void install_animation(Engine& engine);

}  // namespace engine
