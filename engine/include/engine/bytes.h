// Byte arrays that are either owned or a read-only view into a mapped file. Pixels decoded at
// build time are used straight from their mapped entry: no read, no copy, no fresh memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace engine {

// A whole file mapped read-only, unmapped when the last holder lets go. Files are replaced by
// renaming a new one into place, never rewritten, so a mapping keeps the bytes it was made of.
class MappedFile {
 public:
  // Null when the file cannot be opened or mapped, or is empty.
  static std::shared_ptr<const MappedFile> open(const std::filesystem::path& file);
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  MappedFile(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  const uint8_t* data_;
  size_t size_;
};

// std::vector<uint8_t>'s interface over owned bytes or a view of bytes someone else keeps (a
// mapped file). Reading through a const array reads the view; the first access through a
// non-const one copies the view into owned storage, as a write may follow (so, like a
// vector's reallocation, it moves the bytes: pointers taken before stay on the old ones).
class Bytes {
 public:
  using value_type = uint8_t;
  using size_type = size_t;
  using difference_type = std::ptrdiff_t;
  using reference = uint8_t&;
  using const_reference = const uint8_t&;
  using pointer = uint8_t*;
  using const_pointer = const uint8_t*;
  using iterator = uint8_t*;
  using const_iterator = const uint8_t*;

  Bytes() = default;
  Bytes(std::vector<uint8_t> bytes) : owned_(std::move(bytes)) {}  // NOLINT: implicit on purpose
  Bytes(std::initializer_list<uint8_t> bytes) : owned_(bytes) {}
  explicit Bytes(size_t n, uint8_t value = 0) : owned_(n, value) {}
  // `size` bytes at `data`, which `keeper` keeps alive.
  static Bytes view(std::shared_ptr<const void> keeper, const uint8_t* data, size_t size);

  bool viewed() const { return keeper_ != nullptr; }
  size_t size() const { return keeper_ ? view_size_ : owned_.size(); }
  bool empty() const { return size() == 0; }
  const uint8_t* data() const { return keeper_ ? view_ : owned_.data(); }
  uint8_t* data() { return own().data(); }
  const uint8_t& operator[](size_t i) const { return data()[i]; }
  uint8_t& operator[](size_t i) { return own()[i]; }
  const_iterator begin() const { return data(); }
  const_iterator end() const { return data() + size(); }
  const_iterator cbegin() const { return begin(); }
  const_iterator cend() const { return end(); }
  iterator begin() { return own().data(); }
  iterator end() { return own().data() + owned_.size(); }

  void resize(size_t n) { own().resize(n); }
  void resize(size_t n, uint8_t value) { own().resize(n, value); }
  void reserve(size_t n) { own().reserve(n); }
  void clear() { *this = Bytes(); }
  void assign(size_t n, uint8_t value) { *this = Bytes(n, value); }
  template <class It>
    requires(!std::is_integral_v<It>)
  void assign(It first, It last) {
    *this = Bytes(std::vector<uint8_t>(first, last));
  }
  void push_back(uint8_t b) { own().push_back(b); }
  // Trades storage with a vector (frames that reuse each other's buffers).
  void swap(std::vector<uint8_t>& other) { own().swap(other); }
  void swap(Bytes& other) noexcept { std::swap(*this, other); }

  operator std::vector<uint8_t>() const& { return std::vector<uint8_t>(begin(), end()); }  // NOLINT
  operator std::vector<uint8_t>() && { return keeper_ ? std::vector<uint8_t>(cbegin(), cend()) : std::move(owned_); }  // NOLINT

  friend bool operator==(const Bytes& a, const Bytes& b);

 private:
  std::vector<uint8_t>& own();
  std::vector<uint8_t> owned_;
  std::shared_ptr<const void> keeper_;
  const uint8_t* view_ = nullptr;
  size_t view_size_ = 0;
};

}  // namespace engine
