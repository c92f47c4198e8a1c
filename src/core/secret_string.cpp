/*
 * Implements the growth, wiping and release of SecretBuffer, and decodes UTF-8 into such buffers.
 * Content enters through push_back or append, which call reserve when room runs out; reserve gets
 * its storage from secret_pages, and release hands it back wiped. Between calls capacity_ counts
 * the terminator, and data_[size_] is zero once storage exists.
 */
#include "core/secret_string.h"

#include <algorithm>
#include <cstring>

#include "core/secret_pages.h"
#include "core/text.h"

namespace vantle {

void wipe_bytes(void* data, std::size_t size) {
  if (data != nullptr && size > 0) explicit_bzero(data, size);
}

void wipe_string(std::string& text) {
  // capacity() excludes the terminator's byte; wipe it too.
  wipe_bytes(text.data(), text.capacity() + 1);
  text.clear();
}

template <class T>
void SecretBuffer<T>::reserve(std::size_t capacity) {
  // Room for n elements takes n + 1 slots, so reserve(0) on a new buffer still allocates one for
  // the terminator.
  if (capacity + 1 <= capacity_) return;
  T* grown = static_cast<T*>(grow_secret_storage(data_, capacity_ * sizeof(T), size_ * sizeof(T),
                                                 (capacity + 1) * sizeof(T)));
  grown[size_] = T{};
  // The members change only after the storage call has returned, so a std::bad_alloc leaves the
  // buffer as it was.
  data_ = grown;
  capacity_ = capacity + 1;
}

template <class T>
void SecretBuffer<T>::keep(std::size_t offset, std::size_t length) {
  offset = std::min(offset, size_);
  length = std::min(length, size_ - offset);
  if (offset > 0 && length > 0) std::memmove(data_, data_ + offset, length * sizeof(T));
  if (data_ != nullptr) wipe_bytes(data_ + length, (size_ - length) * sizeof(T));
  size_ = length;
}

template <class T>
void SecretBuffer<T>::push_back(T value) {
  // 16 elements and the terminator fill 17 slots; the next push sees 16 + 1 >= 17 and reserves 34,
  // giving 35 slots.
  if (size_ + 1 >= capacity_) reserve(capacity_ < 16 ? 16 : capacity_ * 2);
  data_[size_++] = value;
  data_[size_] = T{};
}

template <class T>
void SecretBuffer<T>::append(View content) {
  if (content.empty()) return;
  if (size_ + content.size() + 1 > capacity_) {
    reserve(std::max(size_ + content.size(), capacity_ * 2));
  }
  std::memcpy(data_ + size_, content.data(), content.size() * sizeof(T));
  size_ += content.size();
  data_[size_] = T{};
}

template <class T>
void SecretBuffer<T>::clear() {
  if (data_ != nullptr) wipe_bytes(data_, size_ * sizeof(T));
  size_ = 0;
}

template <class T>
void SecretBuffer<T>::release_storage() {
  if (data_ == nullptr) return;
  // Nothing is ever left behind the content: what it gave up was wiped.
  wipe_bytes(data_, bytes_to_wipe(capacity_ * sizeof(T), (size_ + 1) * sizeof(T)));
  free_secret_storage(data_, capacity_ * sizeof(T));
}

template <class T>
void SecretBuffer<T>::release() {
  release_storage();
  data_ = nullptr;
  size_ = 0;
  capacity_ = 0;
}

template class SecretBuffer<char>;
template class SecretBuffer<char32_t>;

void append_utf8(SecretString& out, char32_t code_point) {
  char encoded[4];
  out.append(std::string_view(encoded, encode_utf8(code_point, encoded)));
  wipe_bytes(encoded, sizeof encoded);
}

SecretCodePoints decode_utf8(std::string_view text) {
  SecretCodePoints out;
  // Every code point consumes at least one byte, so push_back never has to grow this buffer.
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const DecodedCodePoint decoded = decode_code_point(text, pos);
    out.push_back(decoded.value);
    pos += decoded.length;
  }
  return out;
}

SecretString decode_utf8_lossy_secret(std::string_view bytes) {
  SecretString out;
  // One invalid byte can become the three bytes of U+FFFD, while well-formed sequences keep their
  // length, so three times the input is enough.
  out.reserve(bytes.size() * 3);
  for (std::size_t pos = 0; pos < bytes.size();) {
    const DecodedCodePoint decoded = decode_code_point(bytes, pos);
    append_utf8(out, decoded.value);
    pos += decoded.length;
  }
  return out;
}

}  // namespace vantle
