// Move-only buffers for secret material (TOTP sources, decoded keys and the
// pieces of an address parsed out of them). Every byte the buffer ever
// allocated is cleansed before the memory goes back to the allocator, also
// when it grows.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <utility>

namespace vantle::totp {

// Overwrites `size` bytes at `data` in a way the optimiser cannot remove.
void cleanse(void* data, std::size_t size);

template <class T>
class SecretBuffer {
 public:
  using View = std::basic_string_view<T>;

  SecretBuffer() = default;
  explicit SecretBuffer(View content) { append(content); }
  ~SecretBuffer() { release(); }

  SecretBuffer(SecretBuffer&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}
  SecretBuffer& operator=(SecretBuffer&& other) noexcept {
    if (this != &other) {
      release();
      data_ = std::exchange(other.data_, nullptr);
      size_ = std::exchange(other.size_, 0);
      capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
  }
  SecretBuffer(const SecretBuffer&) = delete;
  SecretBuffer& operator=(const SecretBuffer&) = delete;

  [[nodiscard]] SecretBuffer clone() const { return SecretBuffer(view()); }

  [[nodiscard]] View view() const { return size_ == 0 ? View() : View(data_, size_); }
  [[nodiscard]] const T* data() const { return data_; }
  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] bool empty() const { return size_ == 0; }
  [[nodiscard]] T operator[](std::size_t index) const { return data_[index]; }

  void reserve(std::size_t capacity) {
    if (capacity <= capacity_) return;
    T* grown = new T[capacity];
    if (size_ > 0) std::memcpy(grown, data_, size_ * sizeof(T));
    release_storage();
    data_ = grown;
    capacity_ = capacity;
  }

  void push_back(T value) {
    if (size_ == capacity_) reserve(capacity_ < 16 ? 16 : capacity_ * 2);
    data_[size_++] = value;
  }

  void append(View content) {
    if (content.empty()) return;
    if (size_ + content.size() > capacity_) {
      reserve(std::max(size_ + content.size(), capacity_ * 2));
    }
    std::memcpy(data_ + size_, content.data(), content.size() * sizeof(T));
    size_ += content.size();
  }

  // Cleanses the content but keeps the allocation for reuse.
  void clear() {
    if (data_ != nullptr) cleanse(data_, size_ * sizeof(T));
    size_ = 0;
  }

  friend bool operator==(const SecretBuffer& a, const SecretBuffer& b) {
    return a.view() == b.view();
  }
  friend bool operator==(const SecretBuffer& a, View b) { return a.view() == b; }

 private:
  void release_storage() {
    if (data_ != nullptr) cleanse(data_, capacity_ * sizeof(T));
    delete[] data_;
  }
  void release() {
    release_storage();
    data_ = nullptr;
    size_ = 0;
    capacity_ = 0;
  }

  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// Secret bytes or UTF-8 text: a decoded key, a source, a query value.
using SecretBytes = SecretBuffer<char>;
// A source decoded into code points, as the address parser walks it.
using SecretCodePoints = SecretBuffer<char32_t>;

}  // namespace vantle::totp
