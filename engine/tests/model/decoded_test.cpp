// Images and models decoded at build time: loading through the decoded folder gives exactly
// what decoding gives, and an image or model whose bytes changed never meets old entries.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/assets.h"
#include "engine/render/render.h"
#include "model_fixture.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> bytes_of(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void write_bytes(const fs::path& file, const std::vector<uint8_t>& b) {
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// A picture whose pixels all differ, written as a PNG.
fs::path picture(const fs::path& folder, const std::string& name, uint8_t tint) {
  std::vector<uint8_t> rgba(37 * 23 * 4);
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>(i * 7 + tint);
  auto written = write_png(folder / name, 37, 23, rgba.data());
  EXPECT_TRUE(written) << written.error();
  return folder / name;
}

size_t entries(const fs::path& folder) {
  size_t n = 0;
  for (auto& e : fs::directory_iterator(folder)) n += e.path().extension() != ".part";
  return n;
}

// The decoded folder of one test: the build step writes it, the runtime reads it.
struct DecodedFolder {
  fs::path root = model_test::temp_folder("decoded");
  fs::path folder = root / "decoded";
  DecodedFolder() {
    fs::create_directories(folder);
    keep_decoded_images_in(folder);
  }
  ~DecodedFolder() { keep_decoded_images_in({}); }
  void stop_keeping() { keep_decoded_images_in({}); }
  void use() { add_decoded_image_folder(folder); }
};

}  // namespace

TEST(DecodedImages, EntriesGiveTheDecodedPixelsAndChangedBytesAreDecodedAfresh) {
  DecodedFolder d;
  const fs::path png = picture(d.root, "a.png", 0);
  auto decoded = load_texture_file(png);  // the build step: decodes and keeps an entry
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(entries(d.folder), 1u);
  d.stop_keeping();
  d.use();
  auto cached = load_texture_file(png);
  ASSERT_TRUE(cached);
  EXPECT_EQ((*cached)->width, 37);
  EXPECT_EQ((*cached)->height, 23);
  EXPECT_EQ((*cached)->rgba, (*decoded)->rgba);

  // The user paints over the file: the entry belongs to the old bytes and is not used.
  picture(d.root, "a.png", 100);
  auto repainted = load_texture_file(png);
  ASSERT_TRUE(repainted);
  EXPECT_NE((*repainted)->rgba, (*decoded)->rgba);
  EXPECT_EQ((*repainted)->rgba[0], 100);

  // A damaged entry (cut short) is passed over: the image decodes as if there were none.
  const fs::path original = picture(d.root, "b.png", 0);
  const std::vector<uint8_t> bytes = bytes_of(original);
  for (auto& e : fs::directory_iterator(d.folder)) {
    std::vector<uint8_t> entry = bytes_of(e.path());
    entry.resize(entry.size() / 2);
    write_bytes(e.path(), entry);
  }
  auto from_damaged = decode_image(bytes.data(), bytes.size());
  ASSERT_TRUE(from_damaged);
  EXPECT_EQ((*from_damaged)->rgba, (*decoded)->rgba);
}

TEST(DecodedImages, OnlyPngJpegAndBmpBytesAreImages) {
  const std::vector<uint8_t> pnm = {'P', '6', '\n', '1', ' ', '1', '\n', '2', '5', '5', '\n', 1, 2, 3};
  auto r = decode_image(pnm.data(), pnm.size());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "not a PNG, JPEG or BMP image");
  EXPECT_FALSE(decode_image(nullptr, 0));
}

TEST(DecodedModels, AnEntryReadsBackTheModelAsParsed) {
  DecodedFolder d;
  const fs::path file = d.root / "rig.glb";
  auto written = write_gltf(model_test::skinned_model(), file);
  ASSERT_TRUE(written) << written.error();
  auto parsed = read_model(file);  // the build step keeps the model's entry
  ASSERT_TRUE(parsed) << parsed.error();
  d.stop_keeping();
  d.use();
  const size_t kept = entries(d.folder);
  EXPECT_GE(kept, 2u);  // the model and its images
  auto cached = read_model(file);
  ASSERT_TRUE(cached) << cached.error();

  ASSERT_EQ(cached->nodes.size(), parsed->nodes.size());
  for (size_t i = 0; i < parsed->nodes.size(); ++i) {
    EXPECT_EQ(cached->nodes[i].name, parsed->nodes[i].name);
    EXPECT_EQ(cached->nodes[i].parent, parsed->nodes[i].parent);
    EXPECT_EQ(cached->nodes[i].translation, parsed->nodes[i].translation);
    EXPECT_EQ(cached->nodes[i].rotation, parsed->nodes[i].rotation);
  }
  ASSERT_EQ(cached->meshes.size(), parsed->meshes.size());
  const Mesh &a = *cached->meshes[0].mesh, &b = *parsed->meshes[0].mesh;
  EXPECT_EQ(a.positions, b.positions);
  EXPECT_EQ(a.normals, b.normals);
  EXPECT_EQ(a.uvs, b.uvs);
  EXPECT_EQ(a.joints, b.joints);
  EXPECT_EQ(a.weights, b.weights);
  EXPECT_EQ(a.indices, b.indices);
  EXPECT_EQ(a.bounds_max, b.bounds_max);
  EXPECT_EQ(cached->meshes[0].materials, parsed->meshes[0].materials);
  ASSERT_EQ(cached->skins.size(), 1u);
  EXPECT_EQ(cached->skins[0].joints, parsed->skins[0].joints);
  EXPECT_EQ(cached->skins[0].inverse_bind, parsed->skins[0].inverse_bind);
  ASSERT_EQ(cached->images.size(), parsed->images.size());
  EXPECT_EQ(cached->images[1].texture->rgba, parsed->images[1].texture->rgba);
  ASSERT_EQ(cached->animations.size(), 1u);
  ASSERT_EQ(cached->animations[0].channels.size(), parsed->animations[0].channels.size());
  for (size_t i = 0; i < parsed->animations[0].channels.size(); ++i) {
    const ModelChannel &x = cached->animations[0].channels[i], &y = parsed->animations[0].channels[i];
    EXPECT_EQ(x.node, y.node);
    EXPECT_EQ(x.property, y.property);
    EXPECT_EQ(x.interpolation, y.interpolation);
    EXPECT_EQ(x.times, y.times);
    EXPECT_EQ(x.values, y.values);
  }

  // Damaged entries (each cut at its middle) read as none: the file is parsed again.
  for (auto& e : fs::directory_iterator(d.folder)) {
    std::vector<uint8_t> entry = bytes_of(e.path());
    entry.resize(entry.size() / 2);
    write_bytes(e.path(), entry);
  }
  auto reparsed = read_model(file);
  ASSERT_TRUE(reparsed) << reparsed.error();
  EXPECT_EQ(reparsed->meshes[0].mesh->positions, b.positions);
}
