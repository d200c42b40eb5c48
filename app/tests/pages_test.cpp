// `dinoar pages`: every generated page on an A4 sheet at 300 dpi, and one PDF holding them all.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "pages.h"

namespace app {
namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& f) {
  std::ifstream in(f, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Reads four bytes, most significant first, as PNG stores its numbers: 00 00 0d b4 gives 3508. The
// cast to uint8_t comes before widening, as a signed char of 0x80 or more would fill the upper
// bits with ones. The caller must make sure that at + 3 is inside the string.
uint32_t be32(const std::string& s, size_t at) {
  return (uint32_t(uint8_t(s[at])) << 24) | (uint32_t(uint8_t(s[at + 1])) << 16) | (uint32_t(uint8_t(s[at + 2])) << 8) |
         uint32_t(uint8_t(s[at + 3]));
}

TEST(Pages, EveryPageOnA4At300DpiAndOnePdfWithAll) {
  const fs::path out = fs::temp_directory_path() / ("dinoar_pages_" + std::to_string(::getpid()));
  fs::remove_all(out);
  std::ostringstream said, errors;
  ASSERT_EQ(run_pages({out.string()}, said, errors), 0) << errors.str();
  EXPECT_TRUE(errors.str().empty()) << errors.str();

  const std::string pdf = read_all(out / "coloring_pages.pdf");
  ASSERT_EQ(pdf.rfind("%PDF-", 0), 0u);
  // [^s] keeps the /Pages tree node out of the count, so the matches are page objects alone.
  const std::regex page_object(R"(/Type\s*/Page[^s])");
  EXPECT_EQ(std::distance(std::sregex_iterator(pdf.begin(), pdf.end(), page_object), std::sregex_iterator()), 26);
  EXPECT_NE(pdf.find("/MediaBox [ 0 0 841.889764 595.275591 ]"), std::string::npos);  // A4 landscape in points

  int pngs = 0;
  for (const auto& entry : fs::directory_iterator(out)) {
    if (entry.path().extension() != ".png") continue;
    ++pngs;
    const std::string png = read_all(entry.path());
    // 33 bytes are the signature (8) and the IHDR chunk (25); 21 are a pHYs chunk with its 9 data
    // bytes. The fixed offsets below rely on this check.
    ASSERT_GT(png.size(), 33u + 21u) << entry.path();
    ASSERT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(be32(png, 16), 3508u) << entry.path();  // 297 mm at 300 dpi
    EXPECT_EQ(be32(png, 20), 2480u) << entry.path();  // 210 mm
    // The match is at the chunk type, so the data begins 4 bytes on: two resolutions, then the
    // unit, where 1 means the metre. 300 / 0.0254 rounds to 11811.
    size_t phys = png.find("pHYs");
    ASSERT_NE(phys, std::string::npos) << entry.path();
    EXPECT_EQ(be32(png, phys + 4), 11811u);  // pixels per metre = 300 dpi
    EXPECT_EQ(be32(png, phys + 8), 11811u);
    EXPECT_EQ(png[phys + 12], 1);
  }
  EXPECT_EQ(pngs, 26);
  fs::remove_all(out);
}

TEST(Pages, SheetLayoutKeepsTheAspectInsideTheMargins) {
  // 300 / 25.4 is pixels per millimetre. The margin is about 118 pixels, leaving a height near
  // 2244 and a width near 3174, so about 167 pixels remain at each side.
  SheetLayout l = a4_layout(1600, 1131, 300 / 25.4);
  EXPECT_EQ(l.sheet_w, 3508);
  EXPECT_EQ(l.sheet_h, 2480);
  EXPECT_NEAR(l.w / l.h, 1600.0 / 1131, 1e-9);
  EXPECT_NEAR(l.y, 10 * 300 / 25.4, 1e-6);  // height-limited: 10 mm above and below
  EXPECT_GE(l.x, l.y);
  EXPECT_NEAR(l.x * 2 + l.w, l.sheet_w, 1e-6);
}

TEST(Pages, BadArgumentsAreRefused) {
  std::ostringstream out, err;
  EXPECT_EQ(run_pages({"--colour"}, out, err), 2);
  EXPECT_NE(err.str().find("unknown option --colour"), std::string::npos);
  // A second folder name is refused. The error stream still holds the earlier message, so only the
  // exit code is checked.
  EXPECT_EQ(run_pages({"a", "b"}, out, err), 2);
}

}  // namespace
}  // namespace app
