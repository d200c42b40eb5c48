// `dinoar pages [OUT_DIR]`: the generated coloring pages ready to print, one PNG per page at
// 300 dpi on A4 and one PDF holding them all.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace app {

// An A4 sheet (landscape, like the pages) and where a page image sits on it: centred, as large
// as the 10 mm margins allow, its aspect kept.
struct SheetLayout {
  double sheet_w = 0, sheet_h = 0;           // in the output's units (pixels or points)
  double x = 0, y = 0, w = 0, h = 0;         // the image's rectangle on the sheet
};
SheetLayout a4_layout(int image_w, int image_h, double units_per_mm);

constexpr int kPrintDpi = 300;

int run_pages(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace app
