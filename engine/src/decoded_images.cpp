// Assets decoded at build time, found by the hash of the bytes they came from, and the
// decoded images among them.
//
// An image entry is "<hash>-<size>.rgba": 8 bytes "DINORGBA", width and height (little-endian
// 32-bit), then width * height * 4 bytes of pixels, top row first.
#include <stb_image.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "decoded_store.h"
#include "engine/assets.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

constexpr std::array<char, 8> kMagic = {'D', 'I', 'N', 'O', 'R', 'G', 'B', 'A'};
constexpr size_t kHeader = 16;
// Larger than any GPU texture we draw: a header claiming more is damage, not a picture, and
// decoding it would take gigabytes.
constexpr int kMaxTextureSide = 16384;

struct Folders {
  std::mutex mutex;
  std::vector<fs::path> look_in;
  fs::path keep_in;
};

Folders& decoded_folders() {
  static Folders f;
  return f;
}

// 64 bits over 8-byte words (a multiply-rotate mix and a final avalanche): fast enough that
// hashing an image costs a small part of reading it.
uint64_t content_hash(const uint8_t* p, size_t n) {
  uint64_t h = 0x9e3779b97f4a7c15ull ^ (n * 0xff51afd7ed558ccdull);
  auto mix = [&h](uint64_t w) {
    h ^= w * 0xbf58476d1ce4e5b9ull;
    h = (h << 27 | h >> 37) * 0x94d049bb133111ebull;
  };
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    mix(w);
  }
  uint64_t tail = 0;
  if (n > i) std::memcpy(&tail, p + i, n - i);
  mix(tail);
  h ^= h >> 31;
  h *= 0xd6e8feb86659fd93ull;
  h ^= h >> 32;
  return h;
}

uint32_t read_u32(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24; }

void put_u32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

struct File {
  std::FILE* f;
  explicit File(const fs::path& p, const char* mode) : f(std::fopen(p.c_str(), mode)) {}
  ~File() {
    if (f) std::fclose(f);
  }
};

// An entry's pixels; nullptr when there is none or it is damaged (then the image is decoded).
std::shared_ptr<Texture> read_entry(const fs::path& file) {
  File in(file, "rb");
  if (!in.f) return nullptr;
  uint8_t header[kHeader];
  if (std::fread(header, 1, kHeader, in.f) != kHeader || std::memcmp(header, kMagic.data(), kMagic.size()) != 0)
    return nullptr;
  const uint32_t w = read_u32(header + 8), h = read_u32(header + 12);
  if (w == 0 || h == 0 || w > kMaxTextureSide || h > kMaxTextureSide) return nullptr;
  auto t = std::make_shared<Texture>();
  t->width = static_cast<int>(w);
  t->height = static_cast<int>(h);
  t->rgba.resize(static_cast<size_t>(w) * h * 4);
  if (std::fread(t->rgba.data(), 1, t->rgba.size(), in.f) != t->rgba.size() || std::fgetc(in.f) != EOF) return nullptr;
  return t;
}

void write_image_entry(const fs::path& file, const Texture& t) {
  std::vector<uint8_t> bytes(kHeader + t.rgba.size());
  std::memcpy(bytes.data(), kMagic.data(), kMagic.size());
  put_u32(bytes.data() + 8, static_cast<uint32_t>(t.width));
  put_u32(bytes.data() + 12, static_cast<uint32_t>(t.height));
  std::memcpy(bytes.data() + kHeader, t.rgba.data(), t.rgba.size());
  decoded::write_entry(file, bytes);
}

// stb_image also decodes PNM, PSD, GIF, HDR and PIC; those decoders crash on damaged files,
// so only the formats textures come in reach it.
bool texture_format(const uint8_t* m, size_t n) {
  const bool png = n >= 8 && std::memcmp(m, "\x89PNG\r\n\x1a\n", 8) == 0;
  const bool jpeg = n >= 3 && m[0] == 0xFF && m[1] == 0xD8 && m[2] == 0xFF;
  const bool bmp = n >= 2 && m[0] == 'B' && m[1] == 'M';
  return png || jpeg || bmp;
}

Result<std::shared_ptr<Texture>> decode(const uint8_t* bytes, size_t size) {
  if (size > static_cast<size_t>(INT32_MAX)) return Error{"not a readable image (too large)"};
  const int n = static_cast<int>(size);
  int w = 0, h = 0, channels = 0;
  if (stbi_info_from_memory(bytes, n, &w, &h, &channels) && (w > kMaxTextureSide || h > kMaxTextureSide))
    return Error{"image of " + std::to_string(w) + " x " + std::to_string(h) + " pixels is larger than " +
                 std::to_string(kMaxTextureSide) + " a side"};
  unsigned char* px = stbi_load_from_memory(bytes, n, &w, &h, &channels, 4);
  if (!px) return Error{std::string("not a readable image (") + stbi_failure_reason() + ")"};
  auto t = std::make_shared<Texture>();
  t->width = w;
  t->height = h;
  t->rgba.assign(px, px + static_cast<size_t>(w) * h * 4);
  stbi_image_free(px);
  return t;
}

}  // namespace

namespace decoded {

std::string entry_name(const uint8_t* bytes, size_t size, const char* suffix) {
  char name[64];
  std::snprintf(name, sizeof name, "%016llx-%zu", static_cast<unsigned long long>(content_hash(bytes, size)), size);
  return name + std::string(suffix);
}

std::vector<fs::path> folders() {
  Folders& f = decoded_folders();
  std::lock_guard lock(f.mutex);
  return f.look_in;
}

fs::path keep_folder() {
  Folders& f = decoded_folders();
  std::lock_guard lock(f.mutex);
  return f.keep_in;
}

void write_entry(const fs::path& file, const std::vector<uint8_t>& bytes) {
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  const fs::path part = file.string() + ".part";
  {
    File out(part, "wb");
    if (!out.f || std::fwrite(bytes.data(), 1, bytes.size(), out.f) != bytes.size()) return;
  }
  fs::rename(part, file, ec);
}

bool read_file(const fs::path& file, std::vector<uint8_t>& out) {
  File in(file, "rb");
  if (!in.f) return false;
  out.clear();
  std::error_code ec;
  if (const auto size = fs::file_size(file, ec); !ec) out.reserve(static_cast<size_t>(size));
  uint8_t chunk[1 << 16];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, in.f)) > 0;) out.insert(out.end(), chunk, chunk + n);
  return !std::ferror(in.f);
}

}  // namespace decoded

void add_decoded_image_folder(const fs::path& folder) {
  Folders& f = decoded_folders();
  std::lock_guard lock(f.mutex);
  for (const fs::path& known : f.look_in)
    if (known == folder) return;
  f.look_in.push_back(folder);
}

void keep_decoded_images_in(const fs::path& folder) {
  Folders& f = decoded_folders();
  std::lock_guard lock(f.mutex);
  f.keep_in = folder;
}

Result<std::shared_ptr<Texture>> decode_image(const uint8_t* bytes, size_t size) {
  if (!texture_format(bytes, size)) return Error{"not a PNG, JPEG or BMP image"};
  const std::string name = decoded::entry_name(bytes, size, ".rgba");
  for (const fs::path& folder : decoded::folders())
    if (auto t = read_entry(folder / name)) return t;
  auto t = decode(bytes, size);
  if (t)
    if (const fs::path keep = decoded::keep_folder(); !keep.empty()) write_image_entry(keep / name, **t);
  return t;
}

}  // namespace engine
