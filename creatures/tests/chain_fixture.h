// One behaviour step of a creature whose animator is put into a given state (and, when
// asked, into a cross-fade toward a next state), from a known start: the speeds, the turn
// and the move of that step, and the sound events it requests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "creatures/tests/fixture.h"

namespace creatures::testing {

// The creature's motion state before the step. AI stays true so that nothing but the
// test writes the animator parameters.
struct Start {
  float velZ = 0.2f;
  float velY = 0;
  float ang = 1;
  float flyRoll = 0, flyPitch = 0;
  int state = 0;      // the animator parameter "State"
  float speed = 1;    // playback speed
  bool isdead = false;
};

struct Outcome {
  float velZ = 0, velY = 0;
  float flyRoll = 0, flyPitch = 0;
  float turn = 0;     // degrees about the vertical axis, signed
  engine::Vec3 move;  // in the body's own frame after the turn
};

// A rig playing `current` at normalized time t; with `next`, a cross-fade into it runs.
std::unique_ptr<Rig> rig_in(const std::string& species, const std::string& current, float t,
                            const char* next = nullptr);

// Puts the creature back at the origin, facing +Z, with the start's state.
void reset(Rig& rig, const Start& start);

// One silent step from the start.
Outcome step(Rig& rig, const Start& start);

// The sound events one step requests, as "Name(frame) ...", ordered by frame: every frame
// index is tried from the same start, and the first request for that index is the one
// that sounds. A played clip is named by the expected event at that frame when that event
// plays it, else by every event of the species that plays it ("Die|Hit"), or "?clip".
std::string requested(Rig& rig, const Start& start, const std::vector<SoundRequest>& expected);
// The same form for a list of requests.
std::string describe(const std::vector<SoundRequest>& expected);

}  // namespace creatures::testing
