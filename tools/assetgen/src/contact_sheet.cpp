/*
 * Draws every species that has a body plan as a flat-coloured side silhouette in one PNG grid, and
 * describes a matching scene of prefabs for a rendered sheet. For the PNG, each cell runs the
 * whole chain from plan through skeleton and mesh to a part map, then colours that map pixel by
 * pixel. Both outputs walk the same species list with the same column count, so a species has the
 * same row and column in each.
 */
#include "contact_sheet.h"

#include <algorithm>
#include <cmath>

#include "body_plans.h"
#include "engine/assets.h"
#include "mesh.h"
#include "page.h"
#include "paint.h"
#include "rig.h"

namespace assetgen {

namespace {

constexpr int kCols = 6, kCellW = 420, kCellH = 297;

// Limbs are darker than the body so they stay readable where they overlap it; only the eye ignores
// the species' hue.
Rgb flat_color(PartKind k, float hue) {
  switch (k) {
    case PartKind::Eye: return {1, 0.85f, 0.1f};
    case PartKind::HindLeg:
    case PartKind::FrontLeg:
    case PartKind::Arm: return hsv(hue, 0.55f, 0.55f);
    case PartKind::Membrane: return hsv(hue + 0.1f, 0.35f, 0.85f);
    case PartKind::Body:
    case PartKind::Head:
    case PartKind::Jaw: return hsv(hue, 0.5f, 0.75f);
    default: return hsv(hue + 0.5f, 0.6f, 0.8f);
  }
}

void draw_cell(Image& sheet, int cx, int cy, const creatures::Species& sp) {
  const BodyPlan* plan = find_plan(sp.class_name());
  // Without a plan the cell is left untouched, without even its grid lines.
  if (!plan) return;
  const Skeleton s = build_skeleton(*sp.roster, *plan);
  const MeshLevel m = build_mesh(s, kLodDetail[1]);
  const PageLayout l = fit_page({&m}, kCellW, kCellH);
  const PartMap parts = rasterize_parts(m, l);
  // The outermost pixels are skipped because the contour test below reads all four neighbours.
  for (int y = 1; y + 1 < kCellH; ++y)
    for (int x = 1; x + 1 < kCellW; ++x) {
      const uint16_t p = parts.at(x, y);
      // Both sides of a border count as edge, so contours come out two pixels thick, also between
      // touching parts.
      const bool edge = p != parts.at(x + 1, y) || p != parts.at(x, y + 1) || p != parts.at(x - 1, y) ||
                        p != parts.at(x, y - 1);
      Rgb c{1, 1, 1};
      if (p != 0) c = flat_color(part_kind(p), plan->hue);
      if (edge && (p != 0 || parts.at(x + 1, y) || parts.at(x - 1, y) || parts.at(x, y + 1) || parts.at(x, y - 1)))
        c = {0, 0, 0};
      sheet.set(cx + x, cy + y, static_cast<uint8_t>(c.r * 255), static_cast<uint8_t>(c.g * 255),
                static_cast<uint8_t>(c.b * 255));
    }
  // Each cell draws only its top and left line; the next cell supplies the others.
  for (int x = 0; x < kCellW; ++x) sheet.set(cx + x, cy, 200, 200, 200);
  for (int y = 0; y < kCellH; ++y) sheet.set(cx, cy + y, 200, 200, 200);
}

}  // namespace

engine::Status write_contact_sheet(const std::string& file) {
  const auto all = creatures::all_species();
  const int n = static_cast<int>(all.size());
  const int rows = (n + kCols - 1) / kCols;
  Image sheet(kCols * kCellW, rows * kCellH);
  // Cells fill row by row: species 8 lands in column 2, row 1, at pixel (840, 297).
  for (int i = 0; i < n; ++i) draw_cell(sheet, (i % kCols) * kCellW, (i / kCols) * kCellH, *all[i]);
  return engine::write_png(file, sheet.width, sheet.height, sheet.rgba.data());
}

nlohmann::json contact_scene() {
  constexpr float kCell = 5.0f, kRow = 3.2f;
  const auto all = creatures::all_species();
  const int rows = (static_cast<int>(all.size()) + kCols - 1) / kCols;
  const float width = kCols * kCell, height = rows * kRow;
  const float distance = 120;
  // Half the view covers 0.55 of the grid height, a tenth more than needed. Three rows give height
  // 9.6 and about 5 degrees, narrow enough to nearly flatten perspective.
  const float fov = 2 * std::atan(height * 0.55f / distance) * engine::kRad2Deg;
  nlohmann::json objects = nlohmann::json::array();
  objects.push_back({{"name", "Main Camera"}, {"tag", "MainCamera"},
                     {"position", {distance, height * 0.5f, width * 0.5f}}, {"rotation", {0, -90, 0}},
                     {"components", {{{"type", "Camera"}, {"field_of_view", fov}, {"far_clip", 400}}}}});
  objects.push_back({{"name", "Sun"}, {"rotation", {40, -60, 0}}, {"components", {{{"type", "Light"}}}}});
  for (size_t i = 0; i < all.size(); ++i) {
    const creatures::Species& s = *all[i];
    const BodyPlan* plan = find_plan(s.class_name());
    // The index still advances, so the cell stays empty and later species keep their places.
    if (!plan) continue;
    const int col = static_cast<int>(i) % kCols, row = static_cast<int>(i) / kCols;
    // Fit each animal in its cell: the longest of length and height sets the scale.
    const float extent = std::max(plan->length, plan->length * (plan->hip + plan->neck + plan->arm));
    // The extent fills 80% of the cell width: an extent of 8 gives 4 / 8 = 0.5.
    const float scale = kCell * 0.8f / extent;
    objects.push_back({{"name", s.class_name()},
                       {"prefab", "prefabs/" + s.class_name() + ".json"},
                       {"position", {0, height - (row + 0.85f) * kRow, (col + 0.5f) * kCell}},
                       {"components", {{{"type", s.class_name()}, {"AI", true}, {"scale", scale}},
                                       {{"type", "Rigidbody"}, {"use_gravity", false}, {"is_kinematic", true}}}}});
  }
  return {{"name", "Contact sheet"}, {"objects", objects}};
}

}  // namespace assetgen
