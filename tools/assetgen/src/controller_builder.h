// The builder behind build_controller (controller.h), in three parts by concern:
//   controller_keys.cpp     the movement keys, the left button, jumps and flight
//   controller_numbers.cpp  the number keys (idles and activities) and death
//   controller_bridges.cpp  in-between states, the second stance, wandering without input
// The state names come from the species' ControllerStates table (creatures/species.h) and
// the states its other tables name; the builder only knows the shapes of the transitions.
#pragma once

#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "controller.h"
#include "creatures/species.h"

namespace assetgen {

using nlohmann::json;

json cond(const std::string& param, const std::string& op, int value);
json is(const std::string& param, bool v);

class ControllerBuilder {
 public:
  ControllerBuilder(const creatures::Species& s, const std::map<std::string, StateInfo>& states);
  json build(const std::string& model_path);

 private:
  // ---- common (controller.cpp) ----
  bool has(const std::string& s) const { return states_.count(s) > 0; }
  bool loops(const std::string& s) const { return has(s) && states_.at(s).loop; }
  // The first candidate the controller holds, "" when none.
  std::string first(const creatures::Candidates& names) const;
  std::string first(std::initializer_list<const char*> names) const;
  std::string full(const std::string& suffix) const { return s_.prefix() + "|" + suffix; }
  void go(const std::string& from, const std::string& to, json conditions, float duration = 0.25f, float exit = -1);
  // After one pass of a one-shot state, back to `to`.
  void after(const std::string& from, const std::string& to, json conditions = json::array(), float duration = 0.2f);
  json parameters() const;
  json attack_on() const;
  json attack_off() const;
  int key_value(const std::string& st, int fallback = 0) const;
  std::vector<int> number_key_values() const;

  // ---- movement keys, left button, jumps, flight (controller_keys.cpp) ----
  std::string intent(creatures::KeyBits keys) const;
  std::vector<std::string> ground_from() const;
  void collect_keys();
  void key_transitions();
  void jumps();
  void flight();
  void left_button();
  void rearing();
  void growl_variants();

  // ---- number keys and death (controller_numbers.cpp) ----
  std::vector<std::string> idle_variants() const;
  std::vector<std::string> activities() const;
  void number_keys();
  std::vector<std::string> resting_from() const;
  void idle_variant(const std::string& st, int v);
  void rest(int v, const std::string& in, const std::string& loop, const std::string& out,
            const std::vector<std::string>& extra_loops = {});
  void activity(const std::string& what, int v);
  void death();

  // ---- in-between states, second stance, wandering (controller_bridges.cpp) ----
  std::string resolve(const std::string& word) const;
  void bridges();
  void keys_from(const std::string& st);
  void second_stance();
  std::set<std::string> reachable(const std::vector<std::string>& ring) const;
  void wander();

  const creatures::Species& s_;
  const creatures::ControllerStates& t_;
  const std::map<std::string, StateInfo>& states_;
  std::string idle_;    // the entry
  std::string second_;  // the second stance, "" without one
  bool flyer_ = false, attack_param_ = false, rise_param_ = false;
  json transitions_ = json::array();
  std::set<std::string> steady_;        // looping states the movement keys reach
  std::map<std::string, int> key_of_;   // state -> "State" value that holds it
  std::vector<std::string> idle_moves_; // one-shot idle states in number-key order
  std::vector<std::pair<int, std::string>> moves_;  // "State" value -> state, key-table order
  std::string stroll_;                  // the walk of a creature left to itself
};

}  // namespace assetgen
