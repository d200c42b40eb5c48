/*
 * Checks how target images are rated, loaded, cached and looked up. Painted images with no detail,
 * repeated detail or rich detail go through the rating, and the same painters supply files for
 * scratch folders. Loading a folder trains each usable image and writes its data to a cache, which
 * a later load must match and which is rebuilt when stale or damaged. Other tests write
 * recognition data, spoil it on purpose and expect the reader to refuse it with an exact message.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>

#include "../../src/model.h"
#include "fixture.h"
#include "tracking/images.h"

namespace tracking {
namespace {

namespace fs = std::filesystem;

RgbaImage filled(int w, int h, uint8_t v) {
  RgbaImage img;
  img.width = w, img.height = h;
  // Every byte gets v, alpha included, so filled(w, h, 250) is slightly transparent as well as
  // light gray.
  img.rgba.assign(static_cast<size_t>(w) * h * 4, v);
  return img;
}

// Blobs of random size, place and shade: detail everywhere, nothing repeated.
RgbaImage scribbles(int w, int h, uint32_t seed) {
  RgbaImage img = filled(w, h, 255);
  // The standard fixes the mt19937 sequence, and taking remainders of it directly avoids
  // library-specific distributions, so a seed paints the same picture everywhere.
  std::mt19937 rng(seed);
  for (int i = 0; i < 400; ++i) {
    // Radii run from 4 to 33 and centres may lie near the border, which is why the pixel loops
    // below are clamped to the image.
    const int cx = static_cast<int>(rng() % w), cy = static_cast<int>(rng() % h), r = 4 + static_cast<int>(rng() % 30);
    const uint8_t shade = static_cast<uint8_t>(rng() % 160);
    for (int y = std::max(0, cy - r); y < std::min(h, cy + r); ++y)
      for (int x = std::max(0, cx - r); x < std::min(w, cx + r); ++x)
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) < r * r)
          for (int c = 0; c < 3; ++c) img.rgba[(static_cast<size_t>(y) * w + x) * 4 + c] = shade;
  }
  return img;
}

// The same small cross on a regular grid.
RgbaImage crosses(int w, int h) {
  RgbaImage img = filled(w, h, 255);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // u and v are the position inside a 40 pixel cell; the bars cover 18..21 across and 10..29
      // along, a cross 20 pixels long with arms 4 wide.
      const int u = x % 40, v = y % 40;
      if ((u >= 18 && u < 22 && v >= 10 && v < 30) || (v >= 18 && v < 22 && u >= 10 && u < 30))
        for (int c = 0; c < 3; ++c) img.rgba[(static_cast<size_t>(y) * w + x) * 4 + c] = 0;
    }
  return img;
}

TEST(TargetRating, PlainRepeatedAndDetailedImages) {
  const TargetRating plain = rate_image(filled(600, 400, 250));
  EXPECT_EQ(plain.score, 0);
  EXPECT_EQ(plain.features, 0);
  ASSERT_EQ(plain.reasons.size(), 3u);
  EXPECT_NE(plain.reasons.front().find("features 0/5"), std::string::npos) << plain.reasons.front();

  // 600 by 400 holds 15 * 10 = 150 identical crosses: plenty of detail, but no part can be told
  // from another, which must pull the whole score below the limit.
  const TargetRating grid = rate_image(crosses(600, 400));
  EXPECT_LT(grid.repetition_score, 3) << grid.summary();
  EXPECT_LT(grid.score, kMinTrackableScore) << grid.summary();

  const TargetRating rich = rate_image(scribbles(600, 400, 3));
  EXPECT_GE(rich.score, 4) << rich.summary();
  EXPECT_GT(rich.spread, 0.8f);
}

TEST(TargetRating, GeneratedPagesAreAllTrackable) {
  const auto set = test::generated_targets();
  ASSERT_EQ(set->size(), 26u);
  for (size_t i = 0; i < set->size(); ++i) {
    EXPECT_GE((*set)[i].rating.score, 4) << (*set)[i].name << ": " << (*set)[i].rating.summary();
    // A target's name is its file name without the extension; lookups by page name depend on that.
    EXPECT_EQ((*set)[i].file.filename().string(), (*set)[i].name + ".png");
  }
}

TEST(TargetSet, UserFolderLoadsWhatItCanAndNamesTheRest) {
  const fs::path dir = test::scratch_folder("targets");
  const fs::path cache = dir / "cache";
  ASSERT_TRUE(save_image(dir / "drawing.png", scribbles(500, 350, 5)).ok());
  ASSERT_TRUE(save_image(dir / "photo.jpg", scribbles(480, 640, 9)).ok());
  ASSERT_TRUE(save_image(dir / "blank.png", filled(300, 200, 255)).ok());
  // The unnamed stream closes at the end of the statement, so the bytes are on disk before the
  // folder is loaded.
  std::ofstream(dir / "broken.png") << "not an image";
  std::ofstream(dir / "notes.txt") << "ignored";

  TargetLoadOptions o;
  // With the generated pages left out, the counts below come from this folder alone.
  o.generated_pages = false;
  o.user_folder = dir;
  o.cache_folder = cache;
  std::vector<std::string> messages;
  const TargetSet set = TargetSet::load(o, messages);
  ASSERT_EQ(set.size(), 2u);
  EXPECT_TRUE(set.find("drawing").has_value());
  EXPECT_TRUE(set.find("photo").has_value());
  EXPECT_EQ(set[*set.find("photo")].width, 480);
  // One message each for the blank and the broken image; the text file is passed over without one.
  ASSERT_EQ(messages.size(), 2u);
  // Both texts must occur in the same message, so a reason given for the wrong file does not pass.
  auto mentions = [&](const std::string& file, const std::string& what) {
    for (const std::string& m : messages)
      if (m.find(file) != std::string::npos && m.find(what) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(mentions("blank.png", "too little texture to track, rating 0/5")) << messages[0] << "\n" << messages[1];
  EXPECT_TRUE(mentions("broken.png", "not a readable")) << messages[0] << "\n" << messages[1];

  // The trained data (and the blank image's rating) was cached and is what a second start uses.
  size_t cached = 0;
  // The comparison adds 1 for each .track file: drawing, photo and the blank image make 3, while
  // the unreadable file leaves none.
  for (const auto& e : fs::directory_iterator(cache)) cached += e.path().extension() == ".track";
  EXPECT_EQ(cached, 3u);
  std::vector<std::string> again;
  const TargetSet second = TargetSet::load(o, again);
  ASSERT_EQ(second.size(), 2u);
  // a and b refer into set and second, so both sets have to stay alive until the comparison is
  // done.
  const auto& a = set.model(*set.find("drawing")).recognition;
  const auto& b = second.model(*second.find("drawing")).recognition;
  EXPECT_EQ(a.points.size(), b.points.size());
  EXPECT_EQ(cv::norm(a.descriptors, b.descriptors, cv::NORM_HAMMING), 0);
  fs::remove_all(dir);
}

TEST(TargetSet, StaleOrDamagedDataIsRebuilt) {
  const fs::path dir = test::scratch_folder("stale");
  const RgbaImage img = scribbles(400, 300, 11);
  const fs::path file = dir / "page.png", data = dir / "page.track";
  ASSERT_TRUE(save_image(file, img).ok());
  ASSERT_TRUE(write_target_data(file, data).ok());
  const uint64_t hash = image_hash(img);
  EXPECT_TRUE(read_recognition(data.string(), hash, 400, 300).ok());
  EXPECT_FALSE(read_recognition(data.string(), hash + 1, 400, 300).ok());  // made from another image
  {
    // Opening for both reading and writing keeps the rest of the file, so only its first eight
    // bytes are spoiled; the block closes the stream before the next read.
    std::fstream f(data, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(0);
    f << "garbage!";
  }
  EXPECT_FALSE(read_recognition(data.string(), hash, 400, 300).ok());
  TargetSet set;
  // The folder passed here still holds the damaged page.track, and adding the image must succeed
  // all the same.
  EXPECT_TRUE(set.add_image(file, dir).ok());
  EXPECT_FALSE(set.add_image(file, dir).ok());  // the same name twice
  EXPECT_FALSE(set.add_image(dir / "missing.png").ok());
  fs::remove_all(dir);
}

// Recognition data sits in a user's cache folder too, where anything may have changed it.
TEST(TargetSet, RecognitionDataOutsideWhatTrainingMakesIsRefused) {
  const fs::path dir = test::scratch_folder("damaged_data");
  const std::string file = (dir / "page.track").string();
  // A small valid record: points, clusters and descriptor rows all number two, and each case then
  // spoils a single value.
  auto two_points = [] {
    RecognitionData d;
    d.points = {{10, 20}, {390, 290}};
    d.cluster = {0, 1};
    d.descriptors = cv::Mat(2, 32, CV_8UC1, cv::Scalar(7));
    d.rating.score = 3, d.rating.spread = 0.5f, d.rating.repetition = 0.1f;
    return d;
  };
  struct Case {
    const char* what;
    void (*damage)(RecognitionData&);
    const char* error;  // empty: read back
  };
  // A point somewhat outside the 400 by 300 page, such as (-50, 300), is still accepted; one at
  // 1e30 or one that is not a number is refused, and the message gives its index.
  const Case cases[] = {
      {"as trained", [](RecognitionData&) {}, ""},
      {"point beside the page", [](RecognitionData& d) { d.points[1] = {-50, 300}; }, ""},
      {"point not a number", [](RecognitionData& d) { d.points[0].x = std::nanf(""); }, "damaged point 0"},
      {"point far away", [](RecognitionData& d) { d.points[1] = {1e30f, 20}; }, "damaged point 1"},
      {"negative cluster", [](RecognitionData& d) { d.cluster[0] = -1; }, "damaged point 0"},
      {"huge cluster", [](RecognitionData& d) { d.cluster[1] = 0x7FFFFFFF; }, "damaged point 1"},
      {"score above 5", [](RecognitionData& d) { d.rating.score = 9; }, "damaged rating"},
      {"spread not a number", [](RecognitionData& d) { d.rating.spread = std::nanf(""); }, "damaged rating"},
  };
  for (const Case& c : cases) {
    RecognitionData d = two_points();
    c.damage(d);
    // Writing accepts the spoiled values, so the checks are the reader's work; hash and size are
    // the same in both calls and cannot cause the refusal.
    ASSERT_TRUE(write_recognition(file, d, 42, 400, 300).ok());
    auto back = read_recognition(file, 42, 400, 300);
    if (*c.error == 0) {
      ASSERT_TRUE(back) << c.what << ": " << back.error();
      EXPECT_EQ(back->points.size(), 2u);
      EXPECT_EQ(back->cluster, d.cluster);
    } else {
      ASSERT_FALSE(back) << c.what;
      EXPECT_EQ(back.error(), file + ": " + c.error) << c.what;
    }
  }
  // A count of a million points in a file that holds none is refused before anything is made for them.
  RecognitionData none = two_points();
  none.points.clear(), none.cluster.clear(), none.descriptors = cv::Mat(0, 32, CV_8UC1);
  ASSERT_TRUE(write_recognition(file, none, 42, 400, 300).ok());
  {
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    // A record without points ends with its point count, so overwriting the last four bytes
    // changes the count and nothing else.
    f.seekp(-4, std::ios::end);
    const uint32_t million = 1000000;
    f.write(reinterpret_cast<const char*>(&million), 4);
  }
  auto back = read_recognition(file, 42, 400, 300);
  ASSERT_FALSE(back);
  EXPECT_EQ(back.error(), file + ": truncated");
  fs::remove_all(dir);
}

TEST(TargetSet, AssetLookupStaysInsideTheRoots) {
  EXPECT_FALSE(resolve_asset({test::asset_root()}, "../CMakeCache.txt").has_value());
  // This file exists on Unix systems, so an empty answer comes from the rule about roots and not
  // from a failed search.
  EXPECT_FALSE(resolve_asset({test::asset_root()}, "/etc/passwd").has_value());
  EXPECT_TRUE(resolve_asset({test::asset_root()}, "pages/rap.png").has_value());
  const auto names = generated_page_names({test::asset_root()});
  ASSERT_EQ(names.size(), 26u);
  // Callers get the names in sorted order, independent of the order in which the folder lists
  // them.
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
}

}  // namespace
}  // namespace tracking
