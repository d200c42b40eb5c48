/*
 * Turns reported trigger overlaps into stay and exit calls on the components of both colliders.
 * Overlaps gather through report in reported_ until dispatch compares them with current_, the
 * pairs of the previous dispatch: a pair missing now gets an exit, the others get a stay. Ending a
 * collider's pairs early is the work of remove, while clear forgets both lists without calling
 * anyone.
 */
#include <algorithm>

#include "engine/physics/physics.h"

namespace engine {

namespace {

template <class Call>
void send_to_running(GameObject* obj, Call call) {
  // An object switching off or going away hears nothing more, whatever its components' order.
  if (!obj || !obj->active_in_hierarchy() || obj->being_destroyed()) return;
  // Index loop: a handler may add components to the object.
  for (size_t i = 0; i < obj->components().size(); ++i) {
    Component* c = obj->components()[i].get();
    if (c->running()) call(*c);
  }
}

template <class Call>
void send_to_collider_side(Collider& self, Call call) {
  GameObject* own = self.object();
  send_to_running(own, call);
  Rigidbody* rb = self.attached_rigidbody();
  // A body on the collider's own object was reached by the call above, so it is not told twice.
  if (rb && rb->object() != own) send_to_running(rb->object(), call);
}

}  // namespace

void send_trigger_stay(Collider& self, Collider& other) {
  send_to_collider_side(self, [&](Component& c) { c.on_trigger_stay(other); });
}

void send_trigger_exit(Collider& self, Collider& other) {
  send_to_collider_side(self, [&](Component& c) { c.on_trigger_exit(other); });
}

void send_mouse_down(GameObject& object) {
  send_to_running(&object, [](Component& c) { c.on_mouse_down(); });
}

void TriggerPairs::report(Collider& a, uint64_t key_a, Collider& b, uint64_t key_b) {
  if (&a == &b) return;
  // Ordered by key, so one overlap reported from both sides is stored alike: keys 7 and 3 are kept
  // as 3, 7 either way.
  if (key_a < key_b)
    reported_.push_back({&a, &b, key_a, key_b});
  else
    reported_.push_back({&b, &a, key_b, key_a});
}

bool TriggerPairs::is_current(const Pair& p) const {
  return std::find(current_.begin(), current_.end(), p) != current_.end();
}

bool TriggerPairs::overlapping(const Collider& a, const Collider& b) const {
  for (const Pair& p : current_)
    if ((p.a == &a && p.b == &b) || (p.a == &b && p.b == &a)) return true;
  return false;
}

void TriggerPairs::dispatch() {
  std::vector<Pair> now = std::move(reported_);
  // Reports made by handlers below land in this emptied list and wait for the next dispatch.
  reported_.clear();
  std::sort(now.begin(), now.end());
  now.erase(std::unique(now.begin(), now.end()), now.end());

  std::vector<Pair> ended;
  for (const Pair& p : current_)
    if (std::find(now.begin(), now.end(), p) == now.end()) ended.push_back(p);
  current_ = now;

  for (const Pair& p : ended) {
    send_trigger_exit(*p.a, *p.b);
    send_trigger_exit(*p.b, *p.a);
  }
  // A handler may disable a collider (its pairs end at once through remove): skip those pairs.
  for (const Pair& p : now) {
    if (!is_current(p)) continue;
    send_trigger_stay(*p.a, *p.b);
    // Asked again because the first handler may have ended the pair.
    if (is_current(p)) send_trigger_stay(*p.b, *p.a);
  }
}

void TriggerPairs::remove(Collider& c) {
  std::vector<Pair> ended;
  auto involves = [&](const Pair& p) { return p.a == &c || p.b == &c; };
  for (const Pair& p : current_)
    if (involves(p)) ended.push_back(p);
  std::erase_if(current_, involves);
  // Pending reports go too, or the next dispatch would bring the pair back.
  std::erase_if(reported_, involves);
  for (const Pair& p : ended) {
    send_trigger_exit(*p.a, *p.b);
    send_trigger_exit(*p.b, *p.a);
  }
}

void TriggerPairs::clear() {
  current_.clear();
  reported_.clear();
}

}  // namespace engine
