/*
 * Builds a terrain and a pond surface from one analytic height function and writes both as binary
 * glTF models. playground_height is the single source of shape: the normals, the slope and the
 * ground mesh all sample it, so a change there reaches all of them. The water is a separate flat
 * disc whose radius is chosen to suit the pond bowl, so the two have to be changed together.
 */
#include "playground.h"

#include <algorithm>
#include <cmath>

#include "engine/render/render.h"
#include "model_out.h"

namespace assetgen {

using engine::Vec2;
using engine::Vec3;

namespace {

// Has zero slope at both ends, so terrain features blend in without a crease. lo and hi must
// differ.
float smoothstep(float lo, float hi, float v) {
  const float t = std::clamp((v - lo) / (hi - lo), 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}

// The y of a ground-plane Vec2 holds the world z.
float distance_to(Vec2 p, float x, float z) { return std::hypot(x - p.x, z - p.y); }

// The three amplitudes add up to 1.05, which bounds the hills to that many metres up or down.
float hills(float x, float z) {
  return 0.5f * std::sin(0.21f * x) * std::cos(0.17f * z) + 0.35f * std::sin(0.11f * (x - z) + 1.3f) +
         0.2f * std::cos(0.05f * x + 0.07f * z);
}

// Small deterministic noise for the grass texture.
uint32_t hash(uint32_t x, uint32_t y) {
  uint32_t h = x * 374761393u + y * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}

std::shared_ptr<engine::Texture> grass_texture() {
  constexpr int kSize = 256;  // spread once over the whole ground: texture coordinates stay in [0, 1]
  auto t = std::make_shared<engine::Texture>();
  t->width = t->height = kSize;
  t->rgba.resize(kSize * kSize * 4);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      // n spans 0 to 1, so red stays within 70 to 110, green within 120 to 170 and blue within 50
      // to 70, and no byte overflows.
      const float n = static_cast<float>(hash(x, y) & 255) / 255.0f;
      uint8_t* p = &t->rgba[(y * kSize + x) * 4];
      p[0] = static_cast<uint8_t>(70 + 40 * n);
      p[1] = static_cast<uint8_t>(120 + 50 * n);
      p[2] = static_cast<uint8_t>(50 + 20 * n);
      p[3] = 255;
    }
  t->asset_name = "grass";
  return t;
}

}  // namespace

float playground_height(float x, float z) {
  using P = Playground;
  const float pond_r = distance_to(P::kPond, x, z);
  // Fades the hills out completely inside the pond and back in over the next 6 metres, so the bowl
  // has its exact depth and a level rim.
  const float near_pond = smoothstep(P::kPondRadius, P::kPondRadius + 6, pond_r);
  float h = hills(x, z) * near_pond;
  if (pond_r < P::kPondRadius) {
    const float s = pond_r / P::kPondRadius;
    // The squared profile is 1 at the centre and reaches 0 with zero slope at the rim, so the bowl
    // meets the bank smoothly.
    h -= P::kPondDepth * (1 - s * s) * (1 - s * s);
  }
  // The face is steepest halfway, at 1.5 * 3 / 4 = 1.125, or about 48 degrees before the hills are
  // added.
  h += P::kMesaHeight * (1 - smoothstep(P::kMesaTop, P::kMesaTop + P::kMesaFace, distance_to(P::kMesa, x, z)));
  // The wall is a circle around the origin: it climbs from 62 to 72 metres out and stays 8 metres
  // up from there to the corners.
  h += P::kWallHeight * smoothstep(P::kWallStart, P::kWallStart + P::kWallWidth, std::hypot(x, z));
  return h;
}

Vec3 playground_normal(float x, float z) {
  constexpr float e = 0.01f;
  // Central differences on the height function itself, not on the 1 metre grid, so normals don't
  // depend on the mesh spacing.
  const float dx = (playground_height(x + e, z) - playground_height(x - e, z)) / (2 * e);
  const float dz = (playground_height(x, z + e) - playground_height(x, z - e)) / (2 * e);
  return engine::normalize({-dx, 1, -dz});
}

float playground_slope(float x, float z) {
  // The y of a unit normal is the cosine of the tilt. The clamp stops a rounding error just above
  // 1 from turning acos into NaN.
  return std::acos(std::clamp(playground_normal(x, z).y, -1.0f, 1.0f)) * engine::kRad2Deg;
}

engine::ModelData playground_ground_model() {
  using P = Playground;
  // One more vertex than cells per side: 160 cells need 161 vertices to reach both edges.
  const int n = static_cast<int>(2 * P::kHalfSize / P::kSpacing) + 1;
  auto mesh = std::make_shared<engine::Mesh>();
  mesh->positions.reserve(n * n);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const float x = -P::kHalfSize + i * P::kSpacing, z = -P::kHalfSize + j * P::kSpacing;
      mesh->positions.push_back({x, playground_height(x, z), z});
      mesh->normals.push_back(playground_normal(x, z));
      mesh->uvs.push_back({(x + P::kHalfSize) / (2 * P::kHalfSize), (z + P::kHalfSize) / (2 * P::kHalfSize)});
    }
  for (int j = 0; j + 1 < n; ++j)
    for (int i = 0; i + 1 < n; ++i) {
      const uint32_t a = j * n + i, b = a + 1, c = a + n, d = c + 1;
      // Both triangles wind counter-clockwise seen from above, so the faces point up like the
      // normals.
      mesh->indices.insert(mesh->indices.end(), {a, c, d, a, d, b});
    }
  engine::ModelMaterial grass;
  grass.name = "Grass";
  return single_mesh_model("Ground", mesh, grass, grass_texture());
}

engine::ModelData playground_water_model() {
  using P = Playground;
  constexpr int kSides = 48;
  // The bowl crosses the water level about 4.71 metres out; at 5.2 the ground is already near
  // -0.2, which hides the rim of the disc.
  constexpr float kRadius = 5.2f;  // a little beyond the shore line, under the bank
  auto mesh = std::make_shared<engine::Mesh>();
  mesh->positions.push_back({P::kPond.x, P::kWaterLevel, P::kPond.y});
  mesh->normals.push_back(Vec3::up());
  mesh->uvs.push_back({0.5f, 0.5f});
  for (int k = 0; k < kSides; ++k) {
    const float a = 2 * engine::kPi * k / kSides;
    mesh->positions.push_back({P::kPond.x + kRadius * std::cos(a), P::kWaterLevel, P::kPond.y + kRadius * std::sin(a)});
    mesh->normals.push_back(Vec3::up());
    mesh->uvs.push_back({0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)});
  }
  // The modulo closes the fan: the last triangle is 0, 48, 1.
  for (uint32_t k = 0; k < kSides; ++k) mesh->indices.insert(mesh->indices.end(), {0, 1 + k, 1 + (k + 1) % kSides});
  engine::ModelMaterial water;
  water.name = "Water";
  water.base_color = {0.25f, 0.45f, 0.75f, 1};
  return single_mesh_model("Surface", mesh, water, nullptr);
}

engine::Status write_playground(const std::filesystem::path& out) {
  std::error_code ec;
  std::filesystem::create_directories(out / "models", ec);
  // The error_code overload reports a failed directory through the returned status instead of an
  // exception.
  if (ec) return engine::Error{(out / "models").string() + ": " + ec.message()};
  if (auto written = engine::write_gltf(playground_ground_model(), out / "models/playground_ground.glb"); !written)
    return written;
  return engine::write_gltf(playground_water_model(), out / "models/playground_water.glb");
}

}  // namespace assetgen
