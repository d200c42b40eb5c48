/*
 * Builds the values that the species tables are written with, and answers questions about the
 * finished rows. Small constructors fill in clauses, motions, sound branches and events, so a
 * family table states only what differs. Bone paths are computed on demand from a roster's prefix,
 * tail type and neck base. The family rows are gathered once into a sorted list of pointers, which
 * lookup by class name then scans. Two collectors walk a row's tables and return the state
 * suffixes and sound event names found there, skipping tables that are null.
 */
#include "creatures/species.h"

#include <algorithm>
#include <array>

#include "creatures/family/families.h"
#include "creatures/posing.h"

namespace creatures {

namespace {

// Indexed by the enum value, so the order must follow Bone exactly. A bone added to the enum but
// not here would still compile and leave the last name empty, because a short initializer
// zero-fills the array.
constexpr std::array<std::string_view, kBoneCount> kBoneNames = {
    "Root",   "Spine0", "Spine1", "Spine2", "Spine3", "Spine4", "Spine5", "Neck0",  "Neck1",  "Neck2",  "Neck3",
    "Neck4",  "Neck5",  "Neck6",  "Neck7",  "Neck8",  "Neck9",  "Neck10", "Neck11", "Neck12", "Neck13", "Neck14",
    "Neck15", "Neck16", "Head",   "Tail0",  "Tail1",  "Tail2",  "Tail3",  "Tail4",  "Tail5",  "Tail6",  "Tail7",
    "Tail8",  "Tail9",  "Tail10", "Tail11", "Arm1",   "Arm2",   "WingR",  "WingL"};

// Position of a bone inside its run, e.g. Tail3 from Tail0 gives 3. This and between() rely on
// each run being consecutive in Bone.
int index_in(Bone b, Bone first) { return static_cast<int>(b) - static_cast<int>(first); }
bool between(Bone b, Bone first, Bone last) { return b >= first && b <= last; }

// "spine0/spine1/.../spineK"
std::string chain(const char* stem, int from, int to) {
  // When from is greater than to, the loop does not run and the result is empty.
  std::string out;
  for (int i = from; i <= to; ++i) {
    if (!out.empty()) out += '/';
    out += stem + std::to_string(i);
  }
  return out;
}

// Highest neck number in the roster, whatever order the bones are listed in, or -1 when it has no
// neck.
int last_neck_index(const Roster& r) {
  int last = -1;
  for (Bone b : r.bones)
    if (between(b, Bone::Neck0, Bone::Neck16)) last = std::max(last, index_in(b, Bone::Neck0));
  return last;
}

// Path of the spine node that carries the neck. With prefix "Rap" and neck_base 1 it is
// "Rap/root/spine0/spine1".
std::string neck_base(const Roster& r) { return r.prefix + "/root/" + chain("spine", 0, r.neck_base); }

std::string tail_path(const Roster& r, int k) {
  // Each tail bone is the child of the one before, so k = 2 gives "tail0/tail1/tail2", and the
  // tail type decides only what goes in front.
  const std::string tails = chain("tail", 0, k);
  switch (r.tail) {
    case TailType::Pelvis: return r.prefix + "/root/pelvis/" + tails;
    case TailType::Root: return r.prefix + "/root/" + tails;
    case TailType::LowSpine: return r.prefix + "/root/low spine0/low spine1/pelvis/" + tails;
    case TailType::None: return {};
  }
  return {};
}

Clause make_clause(Slot slot, std::initializer_list<const char*> states) {
  Clause c;
  c.slot = slot;
  for (const char* s : states) c.states.emplace_back(s);
  return c;
}

// The fly_* fields stay at zero here; fly() sets them afterwards.
Motion make(MotionKind kind, float v, float rate, float k = 1, float side = 0) {
  Motion m;
  m.kind = kind;
  m.v = v;
  m.rate = rate;
  m.turn_k = k;
  m.side = side;
  return m;
}

// Keeps the first occurrence by linear search, leaving the order as found; the collectors below
// sort at the end.
void add_unique(std::vector<std::string>& out, const std::string& s) {
  if (std::find(out.begin(), out.end(), s) == out.end()) out.push_back(s);
}

}  // namespace

// Bone::Count and anything beyond it give an empty view instead of reading past the array.
std::string_view bone_name(Bone b) {
  const int i = static_cast<int>(b);
  return i >= 0 && i < kBoneCount ? kBoneNames[i] : std::string_view{};
}

std::string_view pose_field_name(PoseField f) {
  switch (f) {
    case PoseField::SpineYaw: return "spineYaw";
    case PoseField::SpinePitch: return "spinePitch";
    case PoseField::SpineRoll: return "spineRoll";
    case PoseField::Balance: return "balance";
    case PoseField::FlyRoll: return "flyRoll";
    case PoseField::FlyPitch: return "flyPitch";
    case PoseField::Ang: return "ang";
    case PoseField::VelZ: return "velZ";
    case PoseField::VelY: return "velY";
  }
  return {};
}

bool Roster::has(PoseField f) const { return std::find(pose.begin(), pose.end(), f) != pose.end(); }
bool Roster::has(Bone b) const { return std::find(bones.begin(), bones.end(), b) != bones.end(); }

namespace table {
std::vector<Bone> bone_list(std::initializer_list<BoneRun> runs) {
  std::vector<Bone> out;
  // Runs are expanded in the order given and duplicates are kept. Counting is done on int because
  // a scoped enum has no increment; a run whose first bone comes after its last adds nothing.
  for (const BoneRun& r : runs)
    for (int i = static_cast<int>(r.first); i <= static_cast<int>(r.last); ++i) out.push_back(static_cast<Bone>(i));
  return out;
}

// Numbering starts at 1, and a count of 0 leaves just the named clips.
std::vector<std::string> clip_list(std::initializer_list<const char*> named, const std::string& numbered, int count) {
  std::vector<std::string> out(named.begin(), named.end());
  for (int i = 1; i <= count; ++i) out.push_back(numbered + std::to_string(i));
  return out;
}
}  // namespace table

// The roster is not asked whether it has the bone; only the head and the tail can come back empty
// because of what the roster holds. Callers that care must test has() first.
std::string bone_path(const Roster& r, Bone b) {
  if (b == Bone::Root) return r.prefix + "/root";
  if (between(b, Bone::Spine0, Bone::Spine5)) return r.prefix + "/root/" + chain("spine", 0, index_in(b, Bone::Spine0));
  if (between(b, Bone::Tail0, Bone::Tail11)) return tail_path(r, index_in(b, Bone::Tail0));
  if (between(b, Bone::Neck0, Bone::Neck16)) return neck_base(r) + "/" + chain("neck", 0, index_in(b, Bone::Neck0));
  if (b == Bone::Head) {
    // The head is the child of the last neck bone. With neck_base 1 and necks up to Neck2, the
    // path ends in "spine0/spine1/neck0/neck1/neck2/head". Without a neck there is no parent to
    // name, so the path is empty.
    const int m = last_neck_index(r);
    return m < 0 ? std::string{} : neck_base(r) + "/" + chain("neck", 0, m) + "/head";
  }
  // Arms and wings hang at fixed spine nodes, independent of neck_base.
  const std::string spine5 = r.prefix + "/root/" + chain("spine", 0, 5);
  const std::string spine2 = r.prefix + "/root/" + chain("spine", 0, 2);
  switch (b) {
    case Bone::Arm1: return spine5 + "/left arm0";
    case Bone::Arm2: return spine5 + "/right arm0";
    case Bone::WingR: return spine2 + "/right wing0";
    case Bone::WingL: return spine2 + "/left wing0";
    default: return {};
  }
}

namespace table {
Clause current(std::initializer_list<const char*> states) { return make_clause(Slot::Current, states); }
Clause next(std::initializer_list<const char*> states) { return make_clause(Slot::Next, states); }
Clause either(std::initializer_list<const char*> states) { return make_clause(Slot::Either, states); }

Motion advance(float v, float rate, float k) { return make(MotionKind::Advance, v, rate, k); }
// Keeps the Advance kind and flips only the turn, so the direction of travel comes from the sign
// of v. In reverse() below, the kind itself moves the creature backwards and v is positive.
Motion retreat(float v, float rate) { return make(MotionKind::Advance, v, rate, -1); }
Motion reverse(float v, float rate) { return make(MotionKind::Reverse, v, rate, -1); }
Motion sidestep_right(float v, float rate, float k) { return make(MotionKind::Sidestep, v, rate, k, +1); }
Motion sidestep_left(float v, float rate, float k) { return make(MotionKind::Sidestep, v, rate, k, -1); }
Motion brake(float rate) { return make(MotionKind::Advance, 0, rate, 0); }
Motion rest(float rate) { return make(MotionKind::Rest, 0, rate, 0); }
// For this kind v is the vertical speed, while the rate eases the forward speed.
Motion lift() { return make(MotionKind::Lift, 0.36f, 0.001f); }
Motion drop(float v, float rate) { return make(MotionKind::Drop, v, rate); }
Motion swing() { return make(MotionKind::Swing, 0, 0.1f, 0); }

Motion ground_stop() { return make(MotionKind::GroundStop, 0, 0.1f, 0); }
// The turn factor follows the sign of v: -0.1 gives -1, while 0 and above give +1.
Motion ground_advance(float v, float rate) { return make(MotionKind::Advance, v, rate, v < 0 ? -1.0f : 1.0f); }
Motion ground_sidestep_left(float v) { return make(MotionKind::GroundSidestep, v, 0, 1, -1); }
Motion ground_sidestep_right(float v) { return make(MotionKind::GroundSidestep, v, 0, 1, +1); }
Motion run(float v) { return make(MotionKind::Advance, v, 0.05f); }
Motion ground_shuffle() { return make(MotionKind::GroundShuffle, 0, 0); }
Motion launch(float v) { return make(MotionKind::Launch, v, 0.05f, 0); }
Motion touch_down(float v) { return make(MotionKind::TouchDown, v, 0.05f, 0); }
Motion take_off() { return make(MotionKind::TakeOff, -0.001f, 0.05f, 0); }
Motion hover(float k) { return make(MotionKind::Hover, 0, 0, k); }
// Target speed and rate are left at 0, since this kind takes its speeds and easing from the fly_*
// fields.
Motion fly(float d, float vmax, float bank, float bank_rate, float k) {
  Motion m = make(MotionKind::Fly, 0, 0, k);
  m.fly_d = d;
  m.fly_vmax = vmax;
  m.fly_bank = bank;
  m.fly_bank_rate = bank_rate;
  return m;
}
Motion fall() { return make(MotionKind::Fall, 0, 0, 0); }

// The other overloads end up here. Both flags start false, and dying() and reviving() each switch
// one on afterwards.
SoundBranch on(Clause when, std::vector<SoundRequest> events) { return SoundBranch{std::move(when), false, false, std::move(events)}; }
SoundBranch on(const char* current_state, std::vector<SoundRequest> events) {
  return on(current(current_state), std::move(events));
}
SoundBranch on(std::initializer_list<const char*> current_states, std::vector<SoundRequest> events) {
  return on(current(current_states), std::move(events));
}
// The clause names no states, which stands for any match of the rule, so a branch placed after it
// in the same rule is never reached.
SoundBranch always(std::vector<SoundRequest> events) { return on(Clause{Slot::Either, {}, {}}, std::move(events)); }
SoundBranch dying(const char* current_state, std::vector<SoundRequest> events) {
  SoundBranch b = on(current_state, std::move(events));
  b.only_alive = true;
  return b;
}
SoundBranch reviving(std::initializer_list<const char*> current_states, std::vector<SoundRequest> events) {
  SoundBranch b = on(current_states, std::move(events));
  b.revives = true;
  return b;
}

ClipRule clip(const char* c) { return ClipRule{ClipChoice::Fixed, {c}}; }
ClipRule land_water(const char* land, const char* water) { return ClipRule{ClipChoice::LandWater, {land, water}}; }
ClipRule one_of(std::initializer_list<const char*> clips) {
  return ClipRule{ClipChoice::Random, std::vector<std::string>(clips.begin(), clips.end())};
}

EventBuilder event(const char* name, ClipRule clip, float volume) {
  EventBuilder e;
  e.name = name;
  e.clip = std::move(clip);
  e.volume = {volume, volume};
  return e;
}

// idle_keys(3) pushes 1 and 2 and then -1. An argument of 1 or less gives just {-1}.
std::vector<int> idle_keys(int minus_one_key) {
  std::vector<int> v;
  for (int k = 1; k < minus_one_key; ++k) v.push_back(k);
  v.push_back(-1);
  return v;
}

// Returning the builder as a SoundEvent copies only the base part, which loses nothing while
// EventBuilder adds no fields of its own.
SoundEvent step_event(const char* land, const char* water, float volume_lo, float volume_hi) {
  return event("Step", land_water(land, water)).volume_range(volume_lo, volume_hi);
}

SoundEvent die_event(const char* land, const char* water, Range pitch) {
  return event("Die", land_water(land, water)).with_pitch(pitch.lo, pitch.hi).setting_dead();
}
}  // namespace table

// With prefix "Rap" and suffix "Walk" the result is "Rap|Walk". The roster pointer must be set.
std::string Species::state(std::string_view suffix) const {
  std::string s = roster->prefix;
  s += '|';
  s += suffix;
  return s;
}

// Returns null both for a species without a sound table and for an unknown name; of two events
// with one name, the first wins.
const SoundEvent* Species::sound(std::string_view name) const {
  if (!sounds) return nullptr;
  for (const SoundEvent& e : *sounds)
    if (e.name == name) return &e;
  return nullptr;
}

std::span<const Species* const> all_species() {
  // Built on the first call and kept, so the returned span stays valid for later callers. Sorting
  // reads class_name(), so every row a family returns needs its roster.
  static const std::vector<const Species*> all = [] {
    std::vector<const Species*> v;
    for (auto family : {bipeds_family(), theropods_family(), ornithopods_family(), tailswing_family(),
                        horned_family(), longneck_family(), dime_pachy_proto_family(), flyers_family()})
      v.insert(v.end(), family.begin(), family.end());
    std::sort(v.begin(), v.end(), [](const Species* a, const Species* b) { return a->class_name() < b->class_name(); });
    return v;
  }();
  return all;
}

// The name must match exactly, including case.
const Species* find_species(std::string_view class_name) {
  for (const Species* s : all_species())
    if (s->class_name() == class_name) return s;
  return nullptr;
}

// The controller table is not a source here: suffixes come from the motion chain, control and
// posing only.
std::vector<std::string> state_suffixes(const Species& s) {
  std::vector<std::string> out;
  if (s.chain)
    for (const MotionRule& rule : *s.chain) {
      for (const Clause& c : rule.test)
        for (const std::string& st : c.states) add_unique(out, st);
      // Branch states are gathered as well as test states, so a state named only in a sound branch
      // is still listed.
      for (const SoundBranch& b : rule.sounds)
        for (const std::string& st : b.when.states) add_unique(out, st);
    }
  if (s.control)
    for (const std::string& st : s.control->steering_excluded) add_unique(out, st);
  if (s.posing) {
    for (const std::string& st : s.posing->resting_states) add_unique(out, st);
    for (const std::string& st : s.posing->ground.holding_states) add_unique(out, st);
    for (const StateBends& b : s.posing->by_state)
      for (const std::string& st : b.states) add_unique(out, st);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Names come from the requests, not from the species' sound table, so comparing the two shows a
// request that has no event.
std::vector<std::string> requested_events(const Species& s) {
  std::vector<std::string> out;
  if (s.chain)
    for (const MotionRule& rule : *s.chain)
      for (const SoundBranch& b : rule.sounds)
        for (const SoundRequest& r : b.events) add_unique(out, r.name);
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace creatures
