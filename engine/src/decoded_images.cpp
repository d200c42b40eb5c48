// Assets decoded at build time, found by the hash of the bytes they came from or through the
// folder's index, and the decoded images among them.
//
// An image entry is "<hash>-<size>.rgba": 8 bytes "DINORGBA", width and height (little-endian
// 32-bit), then width * height * 4 bytes of pixels, top row first. Entries are mapped, and a
// texture's pixels are the entry's own bytes.
//
// The index, "<folder>/index", names the entry of each source the build step decoded:
//   dinoar decoded index 1
//   <size> <modified, ns> <changed, ns> <entry name> <path relative to the asset root>
// A record holds while the source has that size and those times. The change time moves with
// every write, every file renamed onto the path and every metadata change, and no program can
// set it back; the build step leaves out sources changed in the clock tick it started in (or
// later), whose times a further write within that tick would leave as they were.
#include <stb_image.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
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

constexpr const char* kIndexHeader = "dinoar decoded index 1";

// A file's size and times, the file system's own (nanoseconds).
struct Stamp {
  uintmax_t size = 0;
  int64_t modified = 0, changed = 0;
  bool operator==(const Stamp&) const = default;
};

std::optional<Stamp> stamp_of(const fs::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  auto ns = [](const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; };
  return Stamp{static_cast<uintmax_t>(st.st_size), ns(st.st_mtim), ns(st.st_ctim)};
}

struct Index {
  struct Record {
    Stamp stamp;
    std::string entry;
  };
  std::map<std::string, Record> records;  // by generic relative path
};

bool plain_file_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// The records of an index file; none when it is missing or not one (each damaged line is passed over).
std::shared_ptr<const Index> read_index(const fs::path& file) {
  auto index = std::make_shared<Index>();
  std::ifstream in(file, std::ios::binary);
  std::string line;
  if (!std::getline(in, line) || line != kIndexHeader) return index;
  while (std::getline(in, line)) {
    const char* p = line.data();
    const char* end = p + line.size();
    Index::Record r;
    auto number = [&](auto& out) {
      auto [next, ec] = std::from_chars(p, end, out);
      if (ec != std::errc() || next == end || *next != ' ') return false;
      p = next + 1;
      return true;
    };
    if (!number(r.stamp.size) || !number(r.stamp.modified) || !number(r.stamp.changed)) continue;
    const char* space = std::find(p, end, ' ');
    if (space == end) continue;
    r.entry.assign(p, space);
    std::string rel(space + 1, end);
    if (!plain_file_name(r.entry) || rel.empty()) continue;
    index->records[rel] = std::move(r);
  }
  return index;
}

struct Folders {
  std::mutex mutex;
  std::vector<fs::path> look_in;
  fs::path keep_in;
  std::map<fs::path, std::shared_ptr<const Index>> indexes;  // read on first use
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

// An entry's pixels, mapped; nullptr when there is none or it is damaged (then the image is decoded).
std::shared_ptr<Texture> read_entry(const fs::path& file) {
  auto map = MappedFile::open(file);
  if (!map || map->size() < kHeader || std::memcmp(map->data(), kMagic.data(), kMagic.size()) != 0) return nullptr;
  const uint32_t w = read_u32(map->data() + 8), h = read_u32(map->data() + 12);
  if (w == 0 || h == 0 || w > kMaxTextureSide || h > kMaxTextureSide) return nullptr;
  const size_t pixels = static_cast<size_t>(w) * h * 4;
  if (map->size() != kHeader + pixels) return nullptr;
  auto t = std::make_shared<Texture>();
  t->width = static_cast<int>(w);
  t->height = static_cast<int>(h);
  const uint8_t* start = map->data() + kHeader;
  t->rgba = Bytes::view(std::move(map), start, pixels);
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

bool texture_extension(const std::string& ext) {
  std::string e = ext;
  for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return e == ".png" || e == ".jpg" || e == ".jpeg" || e == ".bmp";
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

std::optional<fs::path> indexed_entry(const fs::path& source) {
  std::vector<std::pair<fs::path, std::shared_ptr<const Index>>> indexes;
  {
    Folders& f = decoded_folders();
    std::lock_guard lock(f.mutex);
    for (const fs::path& folder : f.look_in) {
      auto& index = f.indexes[folder];
      if (!index) index = read_index(folder / "index");
      indexes.emplace_back(folder, index);
    }
  }
  for (const auto& [folder, index] : indexes) {
    if (index->records.empty()) continue;
    const fs::path rel = source.lexically_relative(folder.parent_path());
    if (rel.empty() || *rel.begin() == "..") continue;
    const auto it = index->records.find(rel.generic_string());
    if (it == index->records.end()) continue;
    if (stamp_of(source) == it->second.stamp) return folder / it->second.entry;
  }
  return std::nullopt;
}

std::shared_ptr<Texture> indexed_image(const fs::path& source) {
  const auto entry = indexed_entry(source);
  return entry ? read_entry(*entry) : nullptr;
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
  f.indexes.erase(folder);  // read again: the build step may have written it since
  for (const fs::path& known : f.look_in)
    if (known == folder) return;
  f.look_in.push_back(folder);
}

Status write_decoded_index(const fs::path& folder, const std::vector<fs::path>& sources) {
  const fs::path root = folder.parent_path();
  const fs::path part = folder / "index.part";
  std::ofstream out(part, std::ios::binary | std::ios::trunc);
  out << kIndexHeader << '\n' << std::flush;
  // The step's start on the file system's clock: what the index file was just given.
  const auto start = stamp_of(part);
  if (!out || !start) return Error{part.string() + ": cannot be written"};
  for (const fs::path& source : sources) {
    const std::string ext = source.extension().string();
    const char* suffix = ext == ".glb" || ext == ".gltf" ? ".model" : texture_extension(ext) ? ".rgba" : nullptr;
    const std::string rel = source.lexically_relative(root).generic_string();
    if (!suffix || rel.empty() || rel.rfind("..", 0) == 0 || rel.find('\n') != std::string::npos) continue;
    const auto before = stamp_of(source);
    if (!before || before->changed >= start->modified || before->modified >= start->modified) continue;
    std::vector<uint8_t> bytes;
    if (!decoded::read_file(source, bytes)) continue;
    const std::string entry = decoded::entry_name(bytes.data(), bytes.size(), suffix);
    std::error_code ec;
    if (!fs::is_regular_file(folder / entry, ec) || stamp_of(source) != before) continue;
    out << before->size << ' ' << before->modified << ' ' << before->changed << ' ' << entry << ' ' << rel << '\n';
  }
  out.close();
  if (!out) return Error{part.string() + ": cannot be written"};
  std::error_code ec;
  fs::rename(part, folder / "index", ec);
  if (ec) return Error{(folder / "index").string() + ": " + ec.message()};
  return {};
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
