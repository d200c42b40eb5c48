// The playground ground: a valley of gentle hills with a pond, a mesa whose face is steeper
// than 25 degrees, and a steep wall all around that keeps wandering creatures inside.
// Written as two models: the ground (collision layer 8 in the scenes) and the pond's water.
#pragma once

#include <filesystem>
#include <string>

#include "engine/math.h"
#include "engine/model/model.h"
#include "engine/result.h"

namespace assetgen {

// Landmarks, in metres, shared with the scenes that place creatures and water.
struct Playground {
  static constexpr float kHalfSize = 80;      // the ground spans [-80, 80] on X and Z
  static constexpr float kSpacing = 1;        // grid step
  static constexpr engine::Vec2 kPond{-20, 26};
  static constexpr float kPondRadius = 7;
  static constexpr float kPondDepth = 1;
  static constexpr float kWaterLevel = -0.3f; // the water surface
  static constexpr engine::Vec2 kMesa{28, -8};
  static constexpr float kMesaTop = 5;        // radius of the flat top
  static constexpr float kMesaFace = 4;       // width of the steep face
  static constexpr float kMesaHeight = 3;
  static constexpr float kWallStart = 62;     // distance from the centre where the wall rises
  static constexpr float kWallWidth = 10;
  static constexpr float kWallHeight = 8;
};

// Ground height at (x, z).
float playground_height(float x, float z);
// Surface normal at (x, z), from the height field.
engine::Vec3 playground_normal(float x, float z);
// Steepest slope of the ground in degrees at (x, z).
float playground_slope(float x, float z);

// One node "Ground" with the height-field mesh and a grass material.
engine::ModelData playground_ground_model();
// One node "Surface": a flat disc at the water level over the pond.
engine::ModelData playground_water_model();

// Writes models/playground_ground.glb and models/playground_water.glb below `out`.
engine::Status write_playground(const std::filesystem::path& out);

}  // namespace assetgen
