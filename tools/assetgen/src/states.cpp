/*
 * Turns a state name into a plan for its animation clip: start and end posture, loop flag, length,
 * cycles and accents. traits_of() first boils a species and its body plan down to a few traits,
 * among them the jump-up length worked out from the motion chain. clip_plan() then lets shape_of()
 * read the name and adds accents from the events passed in, which state_events() can gather from
 * the same chain. In shape_of() the first matching name test wins, so the order of the tests is
 * part of the logic.
 */
#include "states.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace assetgen {

using creatures::Species;
using creatures::SoundRequest;

namespace {

bool starts(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }
bool has(const std::string& s, const char* p) { return s.find(p) != std::string::npos; }
bool ends(const std::string& s, char c) { return !s.empty() && s.back() == c; }

bool contains_state(const creatures::Clause& c, const std::string& suffix) {
  return std::find(c.states.begin(), c.states.end(), suffix) != c.states.end();
}

}  // namespace

std::vector<std::string> table_states(const Species& s) { return creatures::state_suffixes(s); }

// The scan starts at 1 so that the first word is never empty, and ends where no capital could
// follow "To". A trailing sign stays with the second word: "Stand2ToSleep-" gives {"Stand2",
// "Sleep-"}.
std::optional<Transit> split_to(const std::string& s) {
  for (size_t i = 1; i + 2 < s.size(); ++i)
    if (s[i] == 'T' && s[i + 1] == 'o' && std::isupper(static_cast<unsigned char>(s[i + 2])))
      return Transit{s.substr(0, i), s.substr(i + 2)};
  return std::nullopt;
}

// Walks the rules in chain order and returns the events of the first branch that applies, or an
// empty list.
std::vector<SoundRequest> state_events(const Species& s, const std::string& suffix) {
  if (!s.chain) return {};
  for (const creatures::MotionRule& rule : *s.chain) {
    const bool tested = std::any_of(rule.test.begin(), rule.test.end(),
                                    [&](const creatures::Clause& c) { return contains_state(c, suffix); });
    const bool catch_all = rule.test.empty();
    for (const creatures::SoundBranch& b : rule.sounds) {
      // A branch that names states of its own is judged by them alone, even in a rule whose test
      // does not name this state; a branch without states falls back on the rule's test.
      if (b.when.states.empty() ? tested : contains_state(b.when, suffix)) return b.events;
    }
    // A rule that tests for this state ends the search even when none of its branches applied, so
    // later rules can't add sounds to it.
    if (tested && !catch_all) return {};
  }
  return {};
}

// Overwrites the defaults with what matching clauses say; the loops run to the end, so the last
// match wins.
JumpTiming jump_timing(const Species& s) {
  JumpTiming j;
  if (!s.chain) return j;
  for (const creatures::MotionRule& rule : *s.chain)
    for (const creatures::Clause& c : rule.test) {
      if (rule.motion.kind == creatures::MotionKind::Lift && contains_state(c, "StandJumpUp") && !c.windows.empty())
        j.lift_from = c.windows.front().lo, j.lift_per_step = rule.motion.v;
      if (rule.motion.kind == creatures::MotionKind::Drop && contains_state(c, "JumpLoop"))
        j.fall_speed = rule.motion.v, j.fall_rate = rule.motion.rate;
    }
  return j;
}

float jump_up_duration(const JumpTiming& j, float rise) {
  // After the last lift the body coasts up while "JumpLoop" turns its speed round.
  float coast = 0;
  // Adds up the rise after the last lift. With a lift of 0.1 and the default fall values the
  // speeds are 0.055 and 0.01225, then negative, so the coast is about 0.067. A rate of zero or
  // less would never slow the body, so the loop leaves at once.
  for (float v = j.lift_per_step;;) {
    v += (j.fall_speed - v) * j.fall_rate;
    if (v <= 0 || j.fall_rate <= 0) break;
    coast += v;
  }
  const float steps = std::max(1.0f, std::round((rise - coast) / j.lift_per_step));
  // Lifting lasts from `lift_from` of the pass (or the end of the take-off, if later) to
  // the end of the hand-over: solve that span for the clip's length.
  const float lifting = steps * JumpTiming::kStep - JumpTiming::kHandOver;
  // The lift starts at the later of two moments, so the first is assumed and then checked. With
  // `lift_from` 0.4, a lifting time of 0.3 s gives 0.5 s, and 0.4 of that is past the 0.05 s
  // take-off. A lifting time of 0.06 s gives 0.1 s, whose 0.04 s falls short, so the take-off is
  // added instead: 0.11 s.
  const float by_fraction = lifting / (1 - j.lift_from);
  if (j.lift_from * by_fraction >= JumpTiming::kTakeOff) return by_fraction;
  return std::max(JumpTiming::kStep, lifting + JumpTiming::kTakeOff);
}

Traits traits_of(const Species& s, const BodyPlan& plan) {
  Traits t;
  t.stance = plan.stance;
  const std::vector<std::string> st = table_states(s);
  // One of these reversed deaths in the tables marks a species that rears; shape_of() then reads
  // "Rise" as rearing up instead of getting up from death.
  t.rears = std::any_of(st.begin(), st.end(), [](const std::string& x) { return x == "Die-" || x == "Die1-"; });
  t.tail_weapon = plan.features & (kClub | kTailSpikes);
  t.butts = plan.features & (kNoseHorn | kBrowHorns | kDome | kFrill);
  t.size = std::sqrt(plan.hip * plan.length / 4.0f);
  // A jump rises about three quarters of the body's height (soles to the top of the back).
  const float height = (plan.hip + plan.body_r) * plan.length;
  t.jump_up = jump_up_duration(jump_timing(s), 0.75f * height);
  return t;
}

namespace {

// "Stand2B" -> 2; the digit after the leading word picks the stance.
int stance_of(const std::string& s) {
  // The '2' must follow the word directly; another digit, such as the one in "Strafe1+", leaves
  // stance 1.
  for (const char* w : {"Stand", "Strafe", "Step", "Rise"}) {
    const size_t at = s.find(w);
    if (at != std::string::npos) {
      const size_t d = at + std::char_traits<char>::length(w);
      if (d < s.size() && s[d] == '2') return 2;
    }
  }
  return 1;
}

int die_side(const std::string& s) { return has(s, "2") ? -1 : 1; }

Posture pose(Base b, int stance = 1, int side = 1) { return {b, stance, side}; }

// The pose a word of a transition name stands for ("Stand2" in "Stand2ToSleep").
Posture pose_word(const std::string& w, const Traits& t) {
  const int st = stance_of(w);
  if (starts(w, "Walk")) return pose(ends(w, '-') ? Base::Back : Base::Walk, st);
  if (starts(w, "Run")) return pose(Base::Run, st);
  if (starts(w, "Sleep")) return pose(Base::Sleep);
  if (starts(w, "Sit")) return pose(Base::Sit);
  if (starts(w, "Eat")) return pose(Base::Eat);
  if (starts(w, "Flight")) return pose(Base::Fly);
  if (starts(w, "Attack")) return pose(t.tail_weapon ? Base::TailSwing : (t.butts ? Base::Charge : Base::Attack));
  if (t.rears && starts(w, "Rise")) return pose(Base::Rear);
  if (starts(w, "Step") && ends(w, '-')) return pose(Base::Back, st);
  return pose(Base::Stand, st);
}

struct Shape {
  Posture from, to;
  bool loop;
  float duration;
  float cycles = 1;
};

Shape steady(Posture p, float duration, float cycles = 1) { return {p, p, true, duration, cycles}; }
Shape once(Posture p, float duration, float cycles = 1) { return {p, p, false, duration, cycles}; }
Shape move(Posture a, Posture b, float duration) { return {a, b, false, duration, 1}; }

Base attack_base(const Traits& t) {
  if (t.tail_weapon) return Base::TailSwing;
  if (t.butts) return Base::Charge;
  return Base::Attack;
}

// Several names tested early also hold or start with a later key ("JumpLoopAttack" holds "Attack",
// "Sitting+" starts with "Sit"), so moving a general test up would swallow them.
Shape shape_of(const std::string& s, const Traits& t) {
  // The size is clamped before it scales the times. Size 1 gives a 1 s walk, a 0.6 s run and a 0.9
  // s change of pose.
  const float k = std::clamp(t.size, 0.45f, 2.2f);
  const float walk = std::clamp(1.0f * k, 0.6f, 2.4f), run = walk * 0.6f, change = std::clamp(0.9f * k, 0.6f, 2.0f);
  const float beat = std::clamp(0.55f * k, 0.35f, 1.0f);
  const int st = stance_of(s);
  const Base fly_ground = Base::Stand;

  if (s == "Die" || s == "Die1" || s == "Die2") return move(pose(Base::Stand), pose(Base::Dead, 1, die_side(s)), 2.0f);
  if (starts(s, "Die") && ends(s, '-')) return move(pose(Base::Dead, 1, die_side(s)), pose(Base::Stand), 2.0f);
  // Must come before the plain "Rise" test below, which means revival for animals that don't rear.
  if (t.rears && starts(s, "Rise")) {
    if (s == "Rise" || s == "Rise1" || s == "Rise2") return move(pose(Base::Stand, st), pose(Base::Rear), change * 1.2f);
    if (ends(s, '-') && !has(s, "Step")) return move(pose(Base::Rear), pose(Base::Stand, st), change * 1.2f);
    if (has(s, "Step")) return once(pose(Base::Rear, 1, ends(s, '-') ? -1 : 1), walk, 1);
    if (has(s, "Growl")) return once(pose(Base::Rear), 2.5f);
    return steady(pose(Base::Rear), 3.0f);
  }
  if (s == "Rise" || s == "Rise1" || s == "Rise2") return move(pose(Base::Dead, 1, die_side(s)), pose(Base::Stand), 2.0f);

  // Transitions are split before the prefix tests, or "Stand2ToSleep" would be taken for a plain
  // "Stand" state.
  if (auto words = split_to(s)) {
    std::string& a = words->from;
    std::string& b = words->to;
    if (s == "RunToFlight") return move(pose(Base::Run), pose(Base::Fly), 1.2f);
    if (s == "FlightToRun") return move(pose(Base::Fly), pose(Base::Run), 1.2f);
    // A transition into an attack is the attack itself, played once in the first word's stance,
    // not a move between poses.
    if (starts(b, "Attack")) return once(pose(attack_base(t), stance_of(a)), 1.2f * std::max(1.0f, k * 0.8f));
    // The trailing '-' runs the transition backwards, so the poses swap places: "Stand2ToSleep-"
    // goes from Sleep to Stand2.
    if (ends(s, '-') && (b == "Sleep-" || b == "Sit-")) {
      b.pop_back();
      return move(pose_word(b, t), pose_word(a, t), change * 1.3f);
    }
    const Posture pa = pose_word(a, t), pb = pose_word(b, t);
    const bool slow = pb.base == Base::Sleep || pb.base == Base::Sit || pa.base == Base::Sleep || pa.base == Base::Sit;
    return move(pa, pb, change * (slow ? 1.4f : 1.0f));
  }

  if (s == "Takeoff") return move(pose(fly_ground), pose(Base::Hover), 1.2f);
  if (s == "AtkTakeoff") return move(pose(Base::Attack), pose(Base::Hover), 1.2f);
  if (s == "Landing") return move(pose(Base::Hover), pose(fly_ground), 1.0f);
  if (starts(s, "Flight")) return steady(pose(Base::Fly), beat * 2, 2);
  if (starts(s, "Glide")) return steady(pose(Base::Glide), 2.0f);
  if (s == "Dive") return steady(pose(Base::Dive), 1.0f);
  if (starts(s, "Stationary")) return steady(pose(Base::Hover), beat * 2, 3);
  if (s == "AttackFly") return once(pose(Base::Hover), beat * 3, 3);
  if (s == "Fall") return steady(pose(Base::Fall), 0.8f, 2);
  if (s == "Atk") return once(pose(Base::Attack), 1.0f);

  if (s == "SleepLoop" || s == "Sleep") return steady(pose(Base::Sleep), 4.0f);
  if (s == "Sleep+") return move(pose(Base::Stand), pose(Base::Sleep), change * 1.4f);
  if (s == "Sleep-") return move(pose(Base::Sleep), pose(Base::Stand), change * 1.4f);
  if (s == "Sitting+" || s == "Sitting") return move(pose(Base::Stand), pose(Base::Sit), change * 1.3f);
  if (s == "Sitting-" || s == "Rising") return move(pose(Base::Sit), pose(Base::Stand), change * 1.3f);
  if (starts(s, "Sit")) return steady(pose(Base::Sit), 3.0f);

  // The length comes from jump_up_duration(), because the lifting is tied to a fraction of this
  // clip; another length would change the jump's height.
  if (s == "StandJumpUp" || s == "RunJumpUp") return move(pose(Base::Crouch), pose(Base::Air), t.jump_up);
  if (s == "JumpLoop") return steady(pose(Base::Air), 0.6f);
  if (s == "JumpLoopAttack") return steady(pose(Base::AirAttack), 0.6f);
  if (s == "StandJumpDown") return move(pose(Base::Crouch), pose(Base::Stand), 0.5f);
  if (s == "RunJumpDown") return move(pose(Base::Crouch), pose(Base::Run), 0.5f);
  if (s == "JumpAttack") return move(pose(Base::Run), pose(Base::AirAttack), 0.9f);

  if (s == "StandEat") return steady(pose(Base::Chew), 2.0f);
  if (starts(s, "Eat")) return steady(pose(Base::Eat, s == "EatC" ? 2 : 1), 2.0f);
  if (s == "Drink") return steady(pose(Base::Drink), 2.0f);

  // Reached only by attacks not named above. Attacks on the move keep the gait going; their snap
  // comes from the overlays in clip_plan().
  if (has(s, "Attack")) {
    if (starts(s, "RunAttack")) return once(pose(Base::Run), run, 1);
    if (starts(s, "WalkAttack") || has(s, "StepAttack") || starts(s, "Step")) return once(pose(Base::Walk, st), walk, 1);
    if (s == "GroundAttack") return once(pose(Base::Eat), 1.0f);
    if (has(s, "Loop")) return steady(pose(attack_base(t)), 1.5f);
    return once(pose(attack_base(t), st), 1.2f);
  }

  if (starts(s, "Walk")) return steady(pose(ends(s, '-') ? Base::Back : Base::Walk, st), walk);
  if (starts(s, "Run")) return steady(pose(Base::Run, st), run);
  if (starts(s, "Strafe")) return steady(pose(Base::Strafe, st, ends(s, '+') ? -1 : 1), walk);
  if (starts(s, "Step")) return once(pose(ends(s, '-') ? Base::Back : Base::Walk, st), walk, 1);

  if (s == "StandA" || s == "Stand1A" || s == "Stand2A" || s == "Stand") return steady(pose(Base::Stand, st), 3.0f);
  if (starts(s, "Stand")) return once(pose(Base::Stand, st), 2.5f);
  return steady(pose(Base::Stand, st), 3.0f);
}

Accent accent_of(const std::string& event) {
  if (starts(event, "Bite") || starts(event, "Atk")) return Accent::Snap;
  if (starts(event, "Sniff")) return Accent::Sniff;
  if (starts(event, "Chew") || starts(event, "Eat")) return Accent::Chew;
  return Accent::Roar;
}

// Sounds outside this list, such as steps, get no overlay. accent_of() turns whatever it doesn't
// know into a roar, so this filter has to run first, and a new accent prefix belongs in both
// functions.
bool animates(const std::string& event) {
  for (const char* n : {"Bite", "Atk", "Sniff", "Chew", "Eat", "Growl", "Call"})
    if (starts(event, n)) return true;
  return false;
}

}  // namespace

ClipPlan clip_plan(const std::string& suffix, const Traits& t, const std::vector<SoundRequest>& events) {
  const Shape sh = shape_of(suffix, t);
  ClipPlan c;
  c.name = suffix;
  c.from = sh.from;
  c.to = sh.to;
  c.loop = sh.loop;
  c.duration = sh.duration;
  c.cycles = sh.cycles;
  // Frames count in fifteenths of the pass: a sound on frame 4 peaks at about 0.27.
  for (const SoundRequest& e : events)
    if (animates(e.name)) c.overlays.push_back({accent_of(e.name), static_cast<float>(e.frame) / 15.0f});
  // Growling states without a growl in the tables still open the mouth.
  if (has(suffix, "Growl") && c.overlays.empty()) c.overlays.push_back({Accent::Roar, 0.3f});
  // Runs after the growl fallback, so a state with both words in its name and no accents from
  // sounds gets only the roar.
  if ((has(suffix, "Attack") || suffix == "Atk") && c.overlays.empty()) c.overlays.push_back({Accent::Snap, 0.55f});
  return c;
}

}  // namespace assetgen
