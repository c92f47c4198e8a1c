#include "core/secret_string.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace vantle {

void wipe_bytes(void* data, std::size_t size) {
  if (data != nullptr && size > 0) explicit_bzero(data, size);
}

void wipe_string(std::string& text) {
  // capacity() excludes the terminator's byte; wipe it too.
  wipe_bytes(text.data(), text.capacity() + 1);
  text.clear();
}

SecretString::SecretString(std::string_view text) {
  if (text.empty()) return;
  capacity_ = text.size() + 1;
  data_ = new char[capacity_];
  std::memcpy(data_, text.data(), text.size());
  data_[text.size()] = '\0';
  size_ = text.size();
}

SecretString::~SecretString() { release(); }

SecretString::SecretString(SecretString&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

SecretString& SecretString::operator=(SecretString&& other) noexcept {
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

SecretString SecretString::take(std::string& source) {
  SecretString secret(source);
  wipe_string(source);
  return secret;
}

SecretString SecretString::clone() const { return SecretString(view()); }

void SecretString::reserve(std::size_t capacity) {
  if (capacity + 1 <= capacity_) return;
  char* grown = new char[capacity + 1];
  if (size_ > 0) std::memcpy(grown, data_, size_);
  grown[size_] = '\0';
  wipe_bytes(data_, capacity_);
  delete[] data_;
  data_ = grown;
  capacity_ = capacity + 1;
}

void SecretString::append(std::string_view text) {
  if (text.empty()) return;
  if (size_ + text.size() + 1 > capacity_) {
    reserve(std::max(size_ + text.size(), capacity_ * 2));
  }
  std::memcpy(data_ + size_, text.data(), text.size());
  size_ += text.size();
  data_[size_] = '\0';
}

void SecretString::clear() { release(); }

void SecretString::release() {
  wipe_bytes(data_, capacity_);
  delete[] data_;
  data_ = nullptr;
  size_ = 0;
  capacity_ = 0;
}

}  // namespace vantle
