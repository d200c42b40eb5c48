// Images and models decoded at build time: loading through the decoded folder gives exactly
// what decoding gives, and an image or model whose bytes changed never meets old entries.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "../../src/decoded_store.h"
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

// ---- the index: entries found by a source's path, size and times ----

namespace {

int64_t changed_ns(const fs::path& file) {
  struct stat st {};
  EXPECT_EQ(::stat(file.c_str(), &st), 0) << file;
  return static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
}

// Waits until the file system's clock has passed the file's change time: the index leaves out
// files changed in the clock tick it is written in.
void wait_until_changed_before_now(const fs::path& file) {
  const fs::path probe = file.parent_path() / "clock.probe";
  for (int i = 0; i < 2000; ++i) {
    std::ofstream(probe) << i;
    if (changed_ns(probe) > changed_ns(file)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  fs::remove(probe);
}

// An uncompressed 24-bit BMP: the same size whatever its pixels.
void write_bmp(const fs::path& file, int w, int h, uint8_t tint) {
  const int row = (w * 3 + 3) / 4 * 4;
  std::vector<uint8_t> b(54 + static_cast<size_t>(row) * h, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  b[0] = 'B', b[1] = 'M';
  put32(2, static_cast<uint32_t>(b.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(w));
  put32(22, static_cast<uint32_t>(h));
  b[26] = 1, b[28] = 24;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w * 3; ++x) b[54 + static_cast<size_t>(y) * row + x] = static_cast<uint8_t>(x * 5 + y * 3 + tint);
  write_bytes(file, b);
}

// The build step on one folder: sources decoded into entries, then indexed.
struct IndexedFolder : DecodedFolder {
  fs::path image = root / "skin.bmp";
  fs::path model = root / "models" / "rig.glb";
  std::shared_ptr<Texture> decoded_image;
  IndexedFolder() {
    write_bmp(image, 19, 11, 0);
    fs::create_directories(model.parent_path());
    auto written = write_gltf(model_test::skinned_model(), model);
    EXPECT_TRUE(written) << written.error();
    auto t = load_texture_file(image);
    EXPECT_TRUE(t) << t.error();
    if (t) decoded_image = *t;
    EXPECT_TRUE(read_model(model));
    stop_keeping();
    wait_until_changed_before_now(image);
    wait_until_changed_before_now(model);
    auto index = write_decoded_index(folder, {image, model});
    EXPECT_TRUE(index) << index.error();
    use();
  }
};

}  // namespace

TEST(DecodedIndex, FindsEachEntryByTheSourcesPathAndMapsItsPixels) {
  IndexedFolder d;
  const auto image_entry = decoded::indexed_entry(d.image);
  ASSERT_TRUE(image_entry);
  EXPECT_EQ(image_entry->parent_path(), d.folder);
  EXPECT_TRUE(decoded::indexed_entry(d.model));
  EXPECT_FALSE(decoded::indexed_entry(d.root / "other.bmp"));

  auto t = load_texture_file(d.image);
  ASSERT_TRUE(t) << t.error();
  EXPECT_TRUE((*t)->rgba.viewed());
  EXPECT_EQ((*t)->width, 19);
  EXPECT_EQ((*t)->rgba, d.decoded_image->rgba);
  auto m = read_model(d.model);
  ASSERT_TRUE(m) << m.error();
  auto parsed = read_gltf(d.model);
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(m->meshes[0].mesh->positions, parsed->meshes[0].mesh->positions);
  EXPECT_EQ(m->images[1].texture->rgba, parsed->images[1].texture->rgba);
  EXPECT_TRUE(m->images[1].texture->rgba.viewed());

  // Writing to mapped pixels writes the texture's own copy, never the entry.
  (*t)->rgba[0] = static_cast<uint8_t>((*t)->rgba[0] + 1);
  EXPECT_FALSE((*t)->rgba.viewed());
  auto again = load_texture_file(d.image);
  ASSERT_TRUE(again);
  EXPECT_EQ((*again)->rgba, d.decoded_image->rgba);
}

TEST(DecodedIndex, AChangedSourceNeverMeetsItsOldEntry) {
  // Each change keeps the file's size, so only its times tell it from the indexed one.
  const std::vector<std::pair<std::string, std::function<void(const fs::path&)>>> changes = {
      {"rewritten in place", [](const fs::path& f) { write_bmp(f, 19, 11, 100); }},
      {"replaced by another file",
       [](const fs::path& f) {
         write_bmp(f.string() + ".new", 19, 11, 100);
         fs::rename(f.string() + ".new", f);
       }},
      {"rewritten with its modification time set back",
       [](const fs::path& f) {
         const auto modified = fs::last_write_time(f);
         write_bmp(f, 19, 11, 100);
         fs::last_write_time(f, modified);
       }},
  };
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    IndexedFolder d;
    ASSERT_TRUE(decoded::indexed_entry(d.image));
    const auto size = fs::file_size(d.image);
    change(d.image);
    ASSERT_EQ(fs::file_size(d.image), size);
    EXPECT_FALSE(decoded::indexed_entry(d.image));
    auto t = load_texture_file(d.image);
    ASSERT_TRUE(t) << t.error();
    EXPECT_NE((*t)->rgba, d.decoded_image->rgba);
    EXPECT_EQ((*t)->rgba[0], 2 * 5 + 10 * 3 + 100);  // red of the top row's first pixel (the file's last row)
  }
}

TEST(DecodedIndex, RecordsLeadingOutOfTheFolderOrToDamagedEntriesArePassedOver) {
  IndexedFolder d;
  const fs::path index = d.folder / "index";
  std::ifstream in(index);
  std::string header, record;
  std::getline(in, header);
  std::vector<std::string> records;
  while (std::getline(in, record)) records.push_back(record);
  in.close();
  ASSERT_EQ(records.size(), 2u);
  const std::string image_record = records[0].find("skin.bmp") != std::string::npos ? records[0] : records[1];
  const size_t name_at = image_record.find(' ', image_record.find(' ', image_record.find(' ') + 1) + 1) + 1;
  const std::string entry = image_record.substr(name_at, image_record.find(' ', name_at) - name_at);

  // The record sent outside the folder, and cut short: neither is followed.
  std::string outside = image_record;
  outside.replace(name_at, entry.size(), "../skin.bmp");
  std::ofstream(index, std::ios::trunc) << header << "\n" << outside << "\n" << image_record.substr(0, name_at) << "\n";
  add_decoded_image_folder(d.folder);  // reads the index again
  EXPECT_FALSE(decoded::indexed_entry(d.image));

  // A damaged entry behind a good record: the image decodes as if there were none.
  std::ofstream(index, std::ios::trunc) << header << "\n" << image_record << "\n";
  add_decoded_image_folder(d.folder);
  ASSERT_TRUE(decoded::indexed_entry(d.image));
  std::vector<uint8_t> cut = bytes_of(d.folder / entry);
  cut.resize(cut.size() - 1);
  write_bytes(d.folder / entry, cut);
  auto t = load_texture_file(d.image);
  ASSERT_TRUE(t) << t.error();
  EXPECT_EQ((*t)->rgba, d.decoded_image->rgba);
}
