/*
 * Gives read-only access to whole files through memory mapping, and holds bytes that are either
 * owned or a view into memory kept alive by a shared keeper.
 */
#include "engine/bytes.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace engine {

std::shared_ptr<const MappedFile> MappedFile::open(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  void* p = MAP_FAILED;
  // Empty files are refused here, since mmap rejects a zero length. The mapping stays valid after
  // the descriptor is closed.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    p = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  if (p == MAP_FAILED) return nullptr;
  return std::shared_ptr<const MappedFile>(new MappedFile(static_cast<const uint8_t*>(p), static_cast<size_t>(st.st_size)));
}

MappedFile::~MappedFile() { ::munmap(const_cast<uint8_t*>(data_), size_); }

Bytes Bytes::view(std::shared_ptr<const void> keeper, const uint8_t* data, size_t size) {
  Bytes b;
  if (!keeper) return b;
  b.keeper_ = std::move(keeper);
  b.view_ = data;
  b.view_size_ = size;
  return b;
}

// Switches a view to an owned copy on first use. The copy must come before the keeper is reset,
// which may free the viewed memory.
std::vector<uint8_t>& Bytes::own() {
  if (keeper_) {
    owned_.assign(view_, view_ + view_size_);
    keeper_.reset();
    view_ = nullptr;
    view_size_ = 0;
  }
  return owned_;
}

bool operator==(const Bytes& a, const Bytes& b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); }

}  // namespace engine
