// The page outside its drawing: the border band that makes every page recognisable and
// trackable at any size, the four corner marks and the species' scientific name under the
// drawing (the same in both languages).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "page.h"
#include "paint.h"

namespace assetgen {

// "Tyrannosaurus rex" for the prefix "Rex"; empty for an unknown prefix.
std::string_view scientific_name(std::string_view prefix);

// Draws the band into `ink` (1 = black): the page edge and the inner frame line, blocks of
// many sizes in an order of the page's own, the corner marks, and `title` in capitals in a
// white label in the middle of the bottom band.
void draw_page_border(Mask& ink, const PageLayout& layout, uint64_t seed, std::string_view title);

// Width in pixels of `text` written at `scale` pixels per font dot (5 x 7 dots a letter).
int title_width(std::string_view text, int scale);

}  // namespace assetgen
