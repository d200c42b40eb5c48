// Per-species data of the creature component. One `Species` row binds the shared
// component (creatures/creature.h) to a species: rig, clips, player control, motion
// chain, sound table and the few variant flags. The tables themselves live one family
// to a file in creatures/family/*.cpp; this header only fixes their shape.
//
// Names are kept as strings here (readable, and read by tools/assetgen to build rigs,
// clips, controllers and sounds); they are resolved once per species when the creature types
// are registered (creatures/compiled_species.h). The readable constructors the tables are
// written with (current("Walk"), advance(0.2f, 0.1f), on("Walk", {{"Step", 6}}), clip("Bite"))
// live in namespace creatures::table.
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace creatures {

// ---------------------------------------------------------------------------------------
// Rig
// ---------------------------------------------------------------------------------------

// Every bone field a species may have. The component keeps one reference slot per value.
enum class Bone : uint8_t {
  Root,
  Spine0, Spine1, Spine2, Spine3, Spine4, Spine5,
  Neck0, Neck1, Neck2, Neck3, Neck4, Neck5, Neck6, Neck7, Neck8,
  Neck9, Neck10, Neck11, Neck12, Neck13, Neck14, Neck15, Neck16,
  Head,
  Tail0, Tail1, Tail2, Tail3, Tail4, Tail5, Tail6, Tail7, Tail8, Tail9, Tail10, Tail11,
  Arm1, Arm2,
  WingR, WingL,
  Count
};
constexpr int kBoneCount = static_cast<int>(Bone::Count);

// Field name of a bone ("Spine0", "WingR").
std::string_view bone_name(Bone b);

// Where the tail chain hangs (see bone_path).
enum class TailType : uint8_t {
  Pelvis,    // P/root/pelvis/tail0/.../tailK
  Root,      // P/root/tail0/.../tailK (the node tail0 itself is never bound)
  LowSpine,  // P/root/low spine0/low spine1/pelvis/tail0/.../tailK
  None,
};

// A run of consecutive bones, inclusive: {Bone::Tail0, Bone::Tail5}, or one bone: {Bone::Head}.
struct BoneRun {
  Bone first, last;
  BoneRun(Bone b) : first(b), last(b) {}  // NOLINT: a single bone reads naturally in tables
  BoneRun(Bone a, Bone b) : first(a), last(b) {}
};

// Pose and motion state fields (group 2 of the component), for declaration order and traces.
enum class PoseField : uint8_t { SpineYaw, SpinePitch, SpineRoll, Balance, FlyRoll, FlyPitch, Ang, VelZ, VelY };
std::string_view pose_field_name(PoseField f);

// ---------------------------------------------------------------------------------------
// Roster row
// ---------------------------------------------------------------------------------------

struct Roster {
  std::string class_name;    // "rap_cs"
  std::string prefix;        // "Rap": armature node, first path element, state-name prefix
  std::vector<Bone> bones;   // declaration order
  TailType tail = TailType::Pelvis;
  int neck_base = 4;                     // N: the neck hangs below spine0/.../spineN
  std::vector<PoseField> pose;           // group 2, declaration order
  std::vector<std::string> clips;        // audio clip fields, declaration order
  bool has(PoseField f) const;
  bool has(Bone b) const;
};

namespace table {
// Expands runs into the declaration-ordered bone list.
std::vector<Bone> bone_list(std::initializer_list<BoneRun> runs);
// Clip field list: the named clips, then prefix1 ... prefixN ("Rap1" ... "Rap6").
std::vector<std::string> clip_list(std::initializer_list<const char*> named, const std::string& numbered, int count);
}  // namespace table

// Path of a bone below the creature object, "" for a bone the roster cannot place.
std::string bone_path(const Roster& r, Bone b);

// ---------------------------------------------------------------------------------------
// Player control
// ---------------------------------------------------------------------------------------

// Keys of the "State" rules, a bit set written `Shift | W`. Shift and Ctrl are the left-hand keys.
enum class KeyBits : uint8_t { None = 0, Space = 1, Shift = 2, Ctrl = 4, W = 8, A = 16, S = 32, D = 64 };
constexpr KeyBits operator|(KeyBits a, KeyBits b) {
  return static_cast<KeyBits>(static_cast<uint8_t>(a) | static_cast<uint8_t>(b));
}
constexpr KeyBits& operator|=(KeyBits& a, KeyBits b) { return a = a | b; }
// Whether every key of `keys` is among the `held` ones.
constexpr bool all_held(KeyBits held, KeyBits keys) {
  return (static_cast<uint8_t>(held) & static_cast<uint8_t>(keys)) == static_cast<uint8_t>(keys);
}

struct KeyRule {
  KeyBits keys;  // all of them held
  int state;     // value written to "State"
};

enum class LeftButton : uint8_t { None, AttackBool, AttackInt, RiseBool };

// A further key that counts as a number key ("E counts as key 2").
enum class AliasKey : uint8_t { E, Space };
struct IdleAlias {
  AliasKey key;
  int number_key;  // 1-based number key it stands for
};

namespace table {
// "1-7 give 1-7, 8 gives -1": idle_keys(8) = {1, 2, 3, 4, 5, 6, 7, -1}.
std::vector<int> idle_keys(int minus_one_key);
}  // namespace table

struct Control {
  std::vector<KeyRule> state_rules = {};  // test order
  float turn = 2;                    // T
  float turn_rate = 0.05f;           // r1, toward +-T
  float settle_rate = 0.05f;         // r0, toward 0
  LeftButton left_button = LeftButton::AttackBool;
  std::vector<int> idle_keys = {};   // value of number key 1, 2, ... (the last one is -1)
  std::vector<IdleAlias> idle_aliases = {};
  bool keeps_idle_100 = false;       // no number key held: leave an "Idle" of 100 alone
  std::vector<std::string> steering_excluded = {};  // current-state suffixes
  float yaw_factor = 1;              // spineYaw += factor * mouse X
  float pitch_factor = 1;            // spinePitch += factor * mouse Y
};

// ---------------------------------------------------------------------------------------
// Motion chain
// ---------------------------------------------------------------------------------------

// Which state of layer 0 a test looks at. Either = "next or current".
enum class Slot : uint8_t { Current, Next, Either };

// Strict bounds on the tested state's normalized time: lo < t < hi.
struct Window {
  float lo = -std::numeric_limits<float>::infinity();
  float hi = std::numeric_limits<float>::infinity();
};

// One alternative of a test: the slot is in one of `states` (suffixes), with t inside any window.
struct Clause {
  Slot slot = Slot::Current;
  std::vector<std::string> states;
  std::vector<Window> windows;  // empty: no bound on t

  Clause& below(float hi) { windows.push_back({Window{}.lo, hi}); return *this; }
  Clause& above(float lo) { windows.push_back({lo, Window{}.hi}); return *this; }
  Clause& within(float lo, float hi) { windows.push_back({lo, hi}); return *this; }
};
namespace table {
Clause current(std::initializer_list<const char*> states);
Clause next(std::initializer_list<const char*> states);
Clause either(std::initializer_list<const char*> states);  // "next or current"
inline Clause current(const char* s) { return current({s}); }
inline Clause next(const char* s) { return next({s}); }
inline Clause either(const char* s) { return either({s}); }
}  // namespace table

// One kind per routine; the table constructors below name the variants (brake is an advance
// to 0 without turning, a flyer's ground walk and run are advances).
enum class MotionKind : uint8_t {
  // ground kinds
  Advance,   // ease velZ -> v at rate; turn turn_k * ang; move (0, 0, velZ)
  Reverse,   // ease velZ -> v (positive) at rate; turn -ang; move (0, 0, -velZ)
  Sidestep,  // ease velZ -> v at rate; turn turn_k * ang; move (side * velZ, 0, 0)
  Rest,      // ease velZ -> 0 at rate; velY = 0 where present; move (0, velY, velZ)
  Lift,      // velY = v; ease velZ -> 0 at rate; turn ang; move (0, velY, velZ)
  Drop,      // ease velY -> v at rate; ease velZ -> 0 at 0.001; turn ang; move (0, velY, velZ)
  Swing,     // ease velZ -> 0 at 0.1; turn -2.75 while current t < 0.9; move (0, 0, velZ)
  // flyer kinds (vertical travel also scaled by the playback speed)
  GroundStop,      // ease flyRoll, flyPitch -> 0 at 0.1; velZ = velY = 0; no move
  GroundSidestep,  // velZ = v; turn ang; move (side * velZ, 0, 0)
  GroundShuffle,   // target by "State"; turn ang; move (0, 0, velZ)
  Launch,          // velZ -> v at 0.05; velY -> 0.1 at 0.05; move (0, velY, velZ)
  TouchDown,       // fly angles -> 0 at 0.1; velZ -> v at 0.05; velY = 0; move (0, velY, velZ)
  TakeOff,         // velZ = -0.001; velY -> 0.1 at 0.05; move (0, velY, velZ)
  Hover,           // see Motion::turn_k; "State" steers; move (0, velY, velZ)
  Fly,             // see fly_*; "State" steers; move (0, velY, velZ)
  Fall,            // fly angles -> 0 at 0.01; velY -> -1 at 0.1; velZ -> 0 at 0.01
};

struct Motion {
  MotionKind kind = MotionKind::Rest;
  float v = 0;       // target speed
  float rate = 0;    // easing rate
  float turn_k = 1;  // turn factor applied to ang
  float side = 0;    // sidesteps: +1 moves along local +X, -1 along -X
  // Fly (d, vmax, b, rb, k): velY -> flyPitch / d; velZ -> vmax - |velY|; flyRoll -> b * ang at rb.
  float fly_d = 0, fly_vmax = 0, fly_bank = 0, fly_bank_rate = 0;
};

namespace table {
// Ground kinds.
Motion advance(float v, float rate, float k = 1);
Motion retreat(float v, float rate);  // advance (v, r, -1)
Motion reverse(float v, float rate);
Motion sidestep_right(float v, float rate, float k = 1);
Motion sidestep_left(float v, float rate, float k = 1);
Motion brake(float rate);  // advance (0, r, 0)
Motion rest(float rate);
Motion lift();  // the jump's rise: velY 0.36 model units per step, velZ eased at 0.001
Motion drop(float v, float rate);
Motion swing();
// Flyer kinds.
Motion ground_stop();
Motion ground_advance(float v, float rate);  // advance (v, r, +1), turning the other way when v < 0
Motion ground_sidestep_left(float v);
Motion ground_sidestep_right(float v);
Motion run(float v);  // advance (v, 0.05, 1)
Motion ground_shuffle();
Motion launch(float v);
Motion touch_down(float v);
Motion take_off();
Motion hover(float k);
Motion fly(float d, float vmax, float bank, float bank_rate, float k);
Motion fall();
}  // namespace table

// A sound event request: "Step"(6).
struct SoundRequest {
  std::string name;
  int frame;
};

// Sound events of a rule, chosen by the state that matched; first matching branch wins.
struct SoundBranch {
  Clause when;              // states empty: any match of the rule
  bool only_alive = false;  // the death states: only while isdead is false
  bool revives = false;     // the revival states: every step clears isdead
  std::vector<SoundRequest> events;
};
namespace table {
SoundBranch on(Clause when, std::vector<SoundRequest> events);
SoundBranch on(const char* current_state, std::vector<SoundRequest> events);
SoundBranch on(std::initializer_list<const char*> current_states, std::vector<SoundRequest> events);
SoundBranch always(std::vector<SoundRequest> events);  // every match of the rule
SoundBranch dying(const char* current_state, std::vector<SoundRequest> events);
SoundBranch reviving(std::initializer_list<const char*> current_states, std::vector<SoundRequest> events);
}  // namespace table

struct MotionRule {
  std::vector<Clause> test;  // alternatives; empty: any state (the last rule)
  Motion motion;
  std::vector<SoundBranch> sounds;
  bool continues = false;    // after applying, go on testing the next rules
};

// ---------------------------------------------------------------------------------------
// Sound table
// ---------------------------------------------------------------------------------------

struct Range {
  float lo, hi;
};

enum class ClipChoice : uint8_t { Fixed, LandWater, Random };

struct ClipRule {
  ClipChoice choice = ClipChoice::Fixed;
  std::vector<std::string> clips;  // Fixed: 1; LandWater: land, water; Random: 2 to 5
};
namespace table {
ClipRule clip(const char* c);
ClipRule land_water(const char* land, const char* water);
ClipRule one_of(std::initializer_list<const char*> clips);
}  // namespace table

struct SoundEvent {
  std::string name;
  ClipRule clip;
  Range volume{1, 1};
  Range pitch{1, 1.25f};
  bool sets_pitch = true;
  bool sets_dead = false;
};

// The pitch every event uses unless it names its own.
constexpr Range kDefaultPitch{1, 1.25f};

// Readable constructors: event("Bite", clip("Bite"), 0.5f).with_pitch(0.75f, 1)
struct EventBuilder : SoundEvent {
  EventBuilder& with_pitch(float lo, float hi) { pitch = {lo, hi}; return *this; }
  EventBuilder& keeping_pitch() { sets_pitch = false; return *this; }
  EventBuilder& setting_dead() { sets_dead = true; return *this; }
  EventBuilder& volume_range(float lo, float hi) { volume = {lo, hi}; return *this; }
};
namespace table {
EventBuilder event(const char* name, ClipRule clip, float volume = 1);

// The two events every species has: "Step" (default pitch, volume drawn from a range) and
// "Die" (volume 1, sets isdead).
SoundEvent step_event(const char* land, const char* water, float volume_lo, float volume_hi);
SoundEvent die_event(const char* land, const char* water, Range pitch = kDefaultPitch);
}  // namespace table

using SoundTable = std::vector<SoundEvent>;

// ---------------------------------------------------------------------------------------
// Generated controller
// ---------------------------------------------------------------------------------------

// State suffixes in order of preference: the first one the species' controller holds is
// taken, none leaves the input without a state of its own.
using Candidates = std::vector<std::string>;

// While every key of `keys` is held, the movement keys ask for the first of `states`.
struct KeyStates {
  KeyBits keys;
  Candidates states;
};

// The resting activities of the last number keys, each a way in, its loop, further loops and
// a way out. In-between states ("SleepToStand2") name the loops by their words ("Sleep").
struct Activities {
  Candidates eat = {};
  std::vector<std::string> eat_more = {};  // every one held besides the meal
  Candidates sit_down = {}, sit = {}, sit_more = {}, sit_up = {};
  Candidates fall_asleep = {}, sleep = {}, wake_up = {};
};

// The states the generated animator controller plays for the player's input. The runtime
// never reads this table: tools/assetgen builds each species' controller from it, the key
// rules of `Control` and the states the other tables name.
struct ControllerStates {
  std::vector<KeyStates> keys;  // test order: the first whose keys are all held decides
  Candidates stand = {};          // the entry, where input starts and ends
  Candidates second_stance = {};  // the other standing state, held until input moves on
  // The idles of the number keys from standing and from the second stance: each one the
  // species holds, in key order.
  std::vector<std::string> idles = {}, second_stance_idles = {};
  Activities activities = {};
};

// ---------------------------------------------------------------------------------------
// The species row
// ---------------------------------------------------------------------------------------

// Variant steps that differ from the common routine.
struct Variants {
  bool bind_before_first_frame = false;      // rig binding waits for the first frame
  bool first_renderer_without_eyes = false;  // the first renderer never gets an eye texture
  bool reset_after_frame_15 = true;          // frame tracking re-arms after index 15
};

struct PosingTable;  // filled in by creatures/posing.h

struct Species {
  const Roster* roster = nullptr;
  const Control* control = nullptr;
  const std::vector<MotionRule>* chain = nullptr;
  const SoundTable* sounds = nullptr;
  Variants variants = {};
  const PosingTable* posing = nullptr;
  const ControllerStates* controller = nullptr;

  const std::string& class_name() const { return roster->class_name; }
  const std::string& prefix() const { return roster->prefix; }
  // Full state name: prefix + "|" + suffix.
  std::string state(std::string_view suffix) const;
  const SoundEvent* sound(std::string_view name) const;
};

// The 26 species in roster order; nullptr for an unknown class name.
const Species* find_species(std::string_view class_name);
std::span<const Species* const> all_species();

// Every state suffix the species' own tables name (motion chain, sound branches,
// steering exclusions, posing), sorted and unique. For building controllers and clips.
std::vector<std::string> state_suffixes(const Species& s);
// Every sound event name the motion chain requests, sorted and unique.
std::vector<std::string> requested_events(const Species& s);

}  // namespace creatures
