// Sounds for every clip field; the coloring pages and their demo colorings; the prefabs.
#include <cstring>
#include <fstream>
#include <set>

#include "engine/assets.h"
#include "fixture.h"
#include "textures.h"

namespace assetgen::testing {
namespace {

// Defaults of zero mark an unreadable file: the test's first assertion on channels then fails.
// seconds() divides the raw sample count by the rate, so it is right for mono only; with two
// channels it would report double the length.
struct Wav {
  int channels = 0, rate = 0, bits = 0;
  std::vector<int16_t> samples;
  float seconds() const { return rate ? static_cast<float>(samples.size()) / rate : 0; }
};

// Expects the plain 44-byte header with the samples straight after it. Extra chunks before the
// data would be read as sound.
Wav read_wav(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<char> b((std::istreambuf_iterator<char>(in)), {});
  Wav w;
  if (b.size() < 44 || std::string(b.data(), 4) != "RIFF" || std::string(b.data() + 8, 8) != "WAVEfmt ") return w;
  // Little-endian 16-bit read. The uint8_t casts stop bytes of 0x80 and above from sign-extending
  // and setting the upper bits.
  auto u16 = [&](size_t at) { return static_cast<int>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8); };
  w.channels = u16(22);
  // The rate is 32 bits wide, joined from two halves: 96000 is 0x17700, so the low half gives
  // 0x7700 and the high half 1.
  w.rate = u16(24) | u16(26) << 16;
  w.bits = u16(34);
  // Integer division drops an odd trailing byte, so the copy below stays inside the buffer.
  const size_t n = (b.size() - 44) / 2;
  w.samples.resize(n);
  std::memcpy(w.samples.data(), b.data() + 44, n * 2);
  return w;
}

bool is_step(const std::string& f) { return f.find("step") != std::string::npos || f.find("splash") != std::string::npos; }
bool is_voice(const creatures::Species& s, const std::string& f) {
  return f.rfind(s.prefix(), 0) == 0 || f.rfind("Carngrowl", 0) == 0;
}

TEST(Sounds, EveryClipFieldHasItsOwnPlausibleSound) {
  for (const creatures::Species* s : creatures::all_species()) {
    SCOPED_TRACE(s->class_name());
    // Keyed on the complete sample data, so only identical recordings collapse into one entry.
    std::set<std::vector<int16_t>> distinct;
    for (const std::string& field : s->roster->clips) {
      SCOPED_TRACE(field);
      const Wav w = read_wav(asset_root() / paths_of(*s).sound(field));
      ASSERT_EQ(w.channels, 1);
      ASSERT_EQ(w.bits, 16);
      ASSERT_GT(w.rate, 8000);
      // The step and voice limits exclude each other at 1 second, so a field name that matches
      // both tests cannot pass.
      if (is_step(field)) {
        EXPECT_LT(w.seconds(), 1.0f);
      }
      if (is_voice(*s, field)) {
        EXPECT_GE(w.seconds(), 1.0f);
        EXPECT_LE(w.seconds(), 2.0f);
      }
      EXPECT_GT(w.seconds(), 0.1f);
      int peak = 0;
      // Widened to int so that -32768 counts as a peak of 32768, which 16 bits cannot hold.
      for (int16_t v : w.samples) peak = std::max(peak, std::abs(static_cast<int>(v)));
      EXPECT_GT(peak, 16000) << "audible";
      distinct.insert(w.samples);
    }
    EXPECT_EQ(distinct.size(), s->roster->clips.size()) << "no two clip fields share a sound";
  }
}

// Uses EXPECT because gtest's ASSERT macros need a void function. A failed load returns null, so
// callers assert the pointer before using it.
std::shared_ptr<engine::Texture> image(const fs::path& f) {
  auto t = engine::load_texture_file(f);
  EXPECT_TRUE(t) << t.error();
  return t.value_or(nullptr);
}

TEST(Pages, DemoColoringsDifferFromTheBlankPageOnlyInsideTheDrawing) {
  for (const creatures::Species* s : creatures::all_species()) {
    SCOPED_TRACE(s->class_name());
    const AssetPaths p = paths_of(*s);
    const nlohmann::json info = read_json(asset_root() / p.page_info());
    auto blank = image(asset_root() / p.page());
    ASSERT_TRUE(blank);
    ASSERT_EQ(blank->width, info["width"].get<int>());
    // Left, top, width and height in page pixels; the right and bottom edges are exclusive below.
    const float x0 = info["drawing"][0], y0 = info["drawing"][1], w = info["drawing"][2], h = info["drawing"][3];
    std::set<std::vector<uint8_t>> versions;
    for (int d = 0; d < 3; ++d) {
      auto demo = image(asset_root() / p.demo(d));
      ASSERT_TRUE(demo);
      // Equal sizes let one offset index both images in the loop.
      ASSERT_EQ(demo->rgba.size(), blank->rgba.size());
      size_t changed = 0;
      for (int y = 0; y < blank->height; ++y)
        for (int x = 0; x < blank->width; ++x) {
          const size_t i = (static_cast<size_t>(y) * blank->width + x) * 4;
          // Compares red, green and blue; a difference in alpha alone does not count as a change.
          if (std::equal(&demo->rgba[i], &demo->rgba[i] + 3, &blank->rgba[i])) continue;
          ++changed;
          ASSERT_TRUE(x >= x0 && x < x0 + w && y >= y0 && y < y0 + h) << "pixel " << x << ", " << y;
          ASSERT_NE(blank->rgba[i], 0) << "line art stays black";
        }
      // At least a twentieth of the drawing must change: a 1000 x 800 drawing needs more than
      // 40000 changed pixels.
      EXPECT_GT(changed, static_cast<size_t>(w * h * 0.05f)) << "demo " << d << " is colored";
      versions.insert(demo->rgba);
    }
    EXPECT_EQ(versions.size(), 3u);
  }
}

// The border band is dense black ink, and no two pages share it.
TEST(Pages, BorderBandsAreDenseAndUniquePerPage) {
  std::set<std::vector<uint8_t>> bands;
  for (const creatures::Species* s : creatures::all_species()) {
    SCOPED_TRACE(s->class_name());
    auto page = image(asset_root() / paths_of(*s).page());
    ASSERT_TRUE(page);
    // The top 6 % of the rows, rounded down: 60 rows of a page 1000 high.
    const int band = page->height * 6 / 100;
    std::vector<uint8_t> top;
    size_t black = 0;
    for (int y = 0; y < band; ++y)
      for (int x = 0; x < page->width; ++x) {
        const uint8_t v = page->rgba[(static_cast<size_t>(y) * page->width + x) * 4];
        top.push_back(v);
        black += v == 0;
      }
    // Ink must cover more than a quarter and less than nine tenths of the band, so neither a
    // nearly empty nor a solid strip passes.
    EXPECT_GT(black, top.size() / 4);
    EXPECT_LT(black, top.size() * 9 / 10);
    bands.insert(top);
  }
  EXPECT_EQ(bands.size(), creatures::all_species().size());
}

TEST(Prefabs, ListTheRuntimePartsAndEveryAssetExists) {
  for (const creatures::Species* s : creatures::all_species()) {
    SCOPED_TRACE(s->class_name());
    const AssetPaths p = paths_of(*s);
    const nlohmann::json prefab = read_json(asset_root() / p.prefab());
    ASSERT_TRUE(prefab.is_object());
    EXPECT_EQ(prefab["tag"], "Dino");
    EXPECT_EQ(prefab["model"], p.model());
    EXPECT_TRUE(fs::exists(asset_root() / prefab["model"].get<std::string>()));
    std::set<std::string> types;
    for (const auto& c : prefab["components"]) {
      const std::string type = c["type"];
      types.insert(type);
      if (type == "Animator") {
        EXPECT_TRUE(fs::exists(asset_root() / c["controller"].get<std::string>()));
      }
      if (type == "LODGroup") {
        EXPECT_EQ(c["levels"].size(), 3u);
      }
      // Only the component named after the species carries the clip, skin and eye fields checked
      // below.
      if (type != s->class_name()) continue;
      for (const std::string& field : s->roster->clips) {
        // Asserted first because indexing a const json object with a missing key is undefined.
        ASSERT_TRUE(c.contains(field)) << field;
        EXPECT_TRUE(fs::exists(asset_root() / c[field].get<std::string>())) << field;
      }
      ASSERT_EQ(c["skin"].size(), static_cast<size_t>(kSkinCount));
      ASSERT_EQ(c["eyes"].size(), static_cast<size_t>(kEyeCount));
      for (const auto& t : c["skin"]) EXPECT_TRUE(fs::exists(asset_root() / t.get<std::string>()));
      for (const auto& t : c["eyes"]) EXPECT_TRUE(fs::exists(asset_root() / t.get<std::string>()));
    }
    for (const char* t : {"Animator", "AudioSource", "LODGroup", "Rigidbody", "CapsuleCollider"}) EXPECT_TRUE(types.count(t)) << t;
    // Without this, a prefab lacking the species component would skip the field checks above and
    // still pass.
    EXPECT_TRUE(types.count(s->class_name()));
  }
}

}  // namespace
}  // namespace assetgen::testing
