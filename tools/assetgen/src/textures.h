// Body skins A, B, C (patterns laid out in the page's texture space) and the 16 eye textures.
#pragma once

#include <cstdint>

#include "body_plans.h"
#include "page.h"

namespace assetgen {

constexpr int kSkinCount = 3;
constexpr int kEyeCount = 16;

// `parts` is the side projection rasterized at the texture's size.
Image make_skin(const PartMap& parts, const BodyPlan& plan, int variant, uint64_t seed);
// Eye type 0..15: eight iris colours, round pupils for 0..7 and slits for 8..15.
Image make_eye(int type, int size = 128);

}  // namespace assetgen
