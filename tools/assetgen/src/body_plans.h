// Body plans: the shape of each species' model, independent of its creature tables.
// Lengths are fractions of the body length `length` (model units, snout to tail tip).
#pragma once

#include <cstdint>
#include <string_view>

namespace assetgen {

enum class Stance : uint8_t { Biped, Quadruped, Flyer };

// Shape features drawn on top of the basic body.
enum Feature : uint32_t {
  kNone = 0,
  kSail = 1u << 0,         // tall fin along the back
  kLowSail = 1u << 1,      // low hump fin along the back
  kPlates = 1u << 2,       // alternating plates along back and tail
  kTailSpikes = 1u << 3,   // spikes at the end of the tail
  kShoulderSpikes = 1u << 4,
  kClub = 1u << 5,         // tail club
  kArmour = 1u << 6,       // rows of flank spikes
  kNoseHorn = 1u << 7,
  kBrowHorns = 1u << 8,
  kFrill = 1u << 9,
  kFrillSpikes = 1u << 10,
  kDome = 1u << 11,
  kCrest = 1u << 12,       // crest along the head
  kDoubleCrest = 1u << 13,
  kTubeCrest = 1u << 14,   // backward tube on the head
  kBeak = 1u << 15,
  kLongSnout = 1u << 16,
  kThumbSpike = 1u << 17,
  kSickleClaw = 1u << 18,
  kBigEyes = 1u << 19,
  kHeadCrest = 1u << 20,   // flyer crest pointing back
  kCheekHorns = 1u << 21,
};

struct BodyPlan {
  std::string_view class_name;
  Stance stance;
  float length;       // model units (about four per metre)
  float hip;          // hip height
  float torso;        // hip to shoulder
  float neck;         // neck length
  float neck_angle;   // degrees above the horizontal at the neck base
  float head;         // head length
  float tail;         // tail length
  float body_r;       // body half height at the belly
  float neck_r;
  float head_r;       // half height of the head
  float tail_r;       // tail base half height
  float leg_r;        // thigh half thickness
  float front;        // quadrupeds: shoulder height / hip height
  float arm;          // bipeds: arm length; flyers: half wing span
  uint32_t features;
  float hue;          // base hue of the skins, 0..1
};

// The plan of a creature class ("rap_cs"); nullptr for an unknown class.
const BodyPlan* find_plan(std::string_view class_name);

}  // namespace assetgen
