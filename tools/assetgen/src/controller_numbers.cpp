// The number keys (idles and resting activities) and death.
#include "controller_builder.h"

namespace assetgen {

// The idles from standing the species holds, in number-key order.
std::vector<std::string> ControllerBuilder::idle_variants() const {
  std::vector<std::string> out;
  for (const std::string& name : t_.idles)
    if (has(name) && name != idle_) out.push_back(name);
  // Names the species lacks get no key of their own, and the entry state is left out because
  // idle_variant() starts each variant from it.
  return out;
}

// Eat, drink, sit, sleep (those the species has), in that order, for the last number keys.
std::vector<std::string> ControllerBuilder::activities() const {
  std::vector<std::string> out;
  // A species with "Die-" gets up from death by that state (see death), which leaves "Rise" free
  // for rearing. It goes first in the list, so number_keys() drops it first when keys run short.
  const bool rear_by_key = !rise_param_ && has("Rise") && has("Die-");  // the long necks rear on a number key
  if (rear_by_key) out.push_back("rear");
  if (!first(t_.activities.eat).empty()) out.push_back("eat");
  if (has("Drink")) out.push_back("drink");
  if (!first(t_.activities.sit).empty() || !first(t_.activities.sit_down).empty()) out.push_back("sit");
  if (!first(t_.activities.sleep).empty()) out.push_back("sleep");
  return out;
}

// Activities take the last keys and idles the ones before. With six values and four activities,
// the first two keys are left for idles, and a third variant gets none. Dropping surplus
// activities first keeps the unsigned subtraction for free_keys from wrapping. death() comes last
// because it reads idle_moves_, which idle_variant() fills.
void ControllerBuilder::number_keys() {
  const std::vector<int> values = number_key_values();
  std::vector<std::string> acts = activities();
  while (acts.size() > values.size()) acts.erase(acts.begin());
  const std::vector<std::string> variants = idle_variants();
  const size_t free_keys = values.size() - acts.size();
  for (size_t i = 0; i < values.size(); ++i) {
    if (i < free_keys) {
      if (i < variants.size()) idle_variant(variants[i], values[i]);
    } else {
      activity(acts[i - free_keys], values[i]);
    }
  }
  death();
}

// Reads steady_, so collect_keys() must have run. Strafing gaits are left out, so a rest does not
// start from them.
std::vector<std::string> ControllerBuilder::resting_from() const {
  std::vector<std::string> from = {idle_};
  for (const std::string& st : steady_)
    if (st.find("Strafe") == std::string::npos) from.push_back(st);
  return from;
}

void ControllerBuilder::idle_variant(const std::string& st, int v) {
  go(idle_, st, {cond("Idle", "equals", v)});
  if (st == second_) return;  // the second stance is held until input moves on (see second_stance)
  // A looping idle ends when its key's value goes, a one-shot plays through. Both join
  // idle_moves_, from which death() and left_button() add their own ways out.
  if (loops(st)) go(st, idle_, {cond("Idle", "not_equals", v)});
  else after(st, idle_);
  idle_moves_.push_back(st);
}

// A resting activity: an optional way in, a loop, an optional way out.
void ControllerBuilder::rest(int v, const std::string& in, const std::string& loop, const std::string& out,
                             const std::vector<std::string>& extra_loops) {
  // An activity whose main state is missing adds no transitions at all, even if it has a way in or
  // out.
  if (loop.empty()) return;
  const json held = {cond("Idle", "equals", v)}, released = {cond("Idle", "not_equals", v)};
  for (const std::string& from : resting_from()) go(from, in.empty() ? loop : in, held, 0.3f);
  if (!in.empty()) after(in, loop);
  // Held long, the activity moves round its variants: loop -> first extra -> ... -> loop.
  std::vector<std::string> ring = {loop};
  for (const std::string& x : extra_loops)
    if (has(x)) ring.push_back(x);
  // With extras A and B the ring is loop -> A -> B -> loop. Each extra also gets its own release,
  // so letting go never has to wait for the ring to come round to the main loop.
  for (size_t i = 1; i < ring.size(); ++i) {
    go(ring[i - 1], ring[i], held, 0.3f, 2.0f);
    go(ring[i], out.empty() ? idle_ : out, released, 0.3f);
  }
  if (ring.size() > 1) {
    // A looping last variant plays two passes before the ring closes, while a one-shot closes it
    // after its single pass.
    if (loops(ring.back())) go(ring.back(), loop, held, 0.3f, 2.0f);
    else after(ring.back(), loop, held);
  }
  go(loop, out.empty() ? idle_ : out, released, 0.3f, 1.0f);  // a rest finishes its pass
  if (!out.empty()) after(out, idle_);
}

void ControllerBuilder::activity(const std::string& what, int v) {
  if (what == "eat") {
    const std::string main = first(t_.activities.eat);
    std::vector<std::string> more;
    // The main state is skipped here, or the ring would hold it twice.
    for (const std::string& e : t_.activities.eat_more)
      if (has(e) && main != e) more.push_back(e);
    rest(v, "", main, "", more);
  } else if (what == "drink") {
    rest(v, "", "Drink", "");
  } else if (what == "sit") {
    rest(v, first(t_.activities.sit_down), first(t_.activities.sit), first(t_.activities.sit_up), {first(t_.activities.sit_more)});
  } else if (what == "sleep") {
    rest(v, first(t_.activities.fall_asleep), first(t_.activities.sleep), first(t_.activities.wake_up));
  } else if (what == "rear") {
    rest(v, "Rise", first({"RiseGrowl"}).empty() ? "Rise" : "RiseGrowl", "Rise-");
  }
}

void ControllerBuilder::death() {
  const std::string die = first({"Die1", "Die"});
  if (die.empty()) return;
  const std::string die2 = first({"Die2"});
  const json dying = {cond("Idle", "equals", -1)}, alive = {cond("Idle", "not_equals", -1)};
  // Matches by prefix, so "RunGrowl" counts as running too. These states are also in
  // ground_from(), and their "Die2" transition is added ahead of the general one on the same
  // value.
  for (const std::string& st : steady_)
    if (st.rfind("Run", 0) == 0 && !die2.empty()) go(st, die2, dying, 0.3f);
  for (const std::string& from : ground_from()) go(from, die, dying, 0.3f);
  for (const std::string& st : idle_moves_) go(st, die, dying, 0.3f);
  // Where a reversed death state exists, "Rise" means rearing and must not serve for getting up.
  const bool rears = has("Die1-") || has("Die-");
  const std::string rise1 = rears ? first({"Die1-", "Die-"}) : first({"Rise1", "Rise"});
  const std::string rise2 = rears ? first({"Die2-"}) : first({"Rise2"});
  // Coming back to life waits for the full pass of the dying state. A second death without its own
  // way up borrows the first one's.
  go(die, rise1, alive, 0.3f, 1.0f);
  go(die2, rise2.empty() ? rise1 : rise2, alive, 0.3f, 1.0f);
  after(rise1, idle_);
  after(rise2, idle_);
}

}  // namespace assetgen
