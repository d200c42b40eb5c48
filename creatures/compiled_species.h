// A species' tables with every name resolved: state names to animator hashes, sound events to
// indexes into the sound table, clips to indexes into the clip fields, bones to paths below
// the creature. Each species is compiled once, when the creature types are registered; a name
// that does not resolve is an error then, never a silent no-op later.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "creatures/species.h"
#include "engine/result.h"

namespace creatures {

// The hashed full names ("Rap|Walk") of a list of state suffixes.
struct StateSet {
  std::vector<uint32_t> hashes;
  bool empty() const { return hashes.empty(); }
  bool contains(uint32_t state_name) const;
};

struct CompiledClause {
  Slot slot = Slot::Current;
  StateSet states;  // empty: any state
  std::vector<Window> windows;
};

struct CompiledRequest {
  size_t event = 0;  // index into CompiledSpecies::sounds
  int frame = 0;
};

struct CompiledBranch {
  CompiledClause when;
  bool only_alive = false;
  bool revives = false;
  std::vector<CompiledRequest> events;
};

struct CompiledRule {
  std::vector<CompiledClause> test;  // empty: any state
  Motion motion;
  std::vector<CompiledBranch> sounds;
  bool continues = false;
};

struct CompiledSound {
  const SoundEvent* event = nullptr;
  std::vector<size_t> clips;  // indexes into the roster's clip fields (Creature::clips)
};

// The posing table's state lists (creatures/posing.h).
struct CompiledPosing {
  StateSet resting;
  StateSet holding;
  std::vector<StateSet> by_state;  // parallel to PosingTable::by_state
};

struct CompiledSpecies {
  const Species* species = nullptr;
  std::vector<CompiledRule> chain;
  std::vector<CompiledSound> sounds;
  StateSet steering_excluded;
  std::vector<std::string> bone_paths;  // per Bone value, "" for bones the species has not
  bool has_vel_y = false;
  CompiledPosing posing;
};

// Resolves every name of the species' tables. The error names the species and each name that
// does not resolve: a sound event its table lacks, a clip its roster lacks, a bone its roster
// cannot place.
engine::Result<CompiledSpecies> compile_species(const Species& s);

}  // namespace creatures
