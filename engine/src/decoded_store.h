// The folders of assets decoded at build time (images, models), found by the hash of the
// bytes they were decoded from, or through the folder's index by the source file's path, size
// and change times: shared by the image and the model loaders.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {
struct Texture;
}

namespace engine::decoded {

// "<hash>-<size><suffix>": the name of the entry decoded from these bytes.
std::string entry_name(const uint8_t* bytes, size_t size, const char* suffix);
// The folders to look in, and the folder new entries are kept in (empty when none).
std::vector<std::filesystem::path> folders();
std::filesystem::path keep_folder();
// Writes an entry whole or not at all (a temporary file renamed into place).
void write_entry(const std::filesystem::path& file, const std::vector<uint8_t>& bytes);
// The whole of a file; false when it cannot be read.
bool read_file(const std::filesystem::path& file, std::vector<uint8_t>& out);
// The entry a decoded folder's index names for this source file, while the file is the one
// it was decoded from; nothing when no index vouches for it (then it is found by its bytes).
std::optional<std::filesystem::path> indexed_entry(const std::filesystem::path& source);
// The pixels of an image file through its indexed entry, mapped; null when there is none.
std::shared_ptr<Texture> indexed_image(const std::filesystem::path& source);

}  // namespace engine::decoded
