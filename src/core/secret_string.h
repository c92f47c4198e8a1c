// Buffers for secrets (session token, passwords, TOTP sources and the pieces
// of an address parsed out of them, card values). Every byte a buffer ever
// allocated is overwritten with zeros before the memory goes back to the
// allocator: when the value is replaced, released, or the buffer grows (a
// large one grows by moving its pages, never leaving a copy behind).
// Moves are cheap; copies must be asked for by name.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace vantle {

// Overwrites `size` bytes in a way the optimiser cannot remove.
void wipe_bytes(void* data, std::size_t size);

// Overwrites every allocated byte of `text`, then empties it.
void wipe_string(std::string& text);

// The content is always followed by a zero element, so a text buffer can be
// handed to the operating system as a C string.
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

  // Copies the text out of `source`, then wipes `source` entirely.
  // A template, so explicit instantiation for other element types skips it.
  template <class Text = std::string>
  static SecretBuffer take(
      Text& source) requires std::is_same_v<Text, std::string> && std::is_same_v<T, char> {
    SecretBuffer secret(source);
    wipe_string(source);
    return secret;
  }

  [[nodiscard]] SecretBuffer clone() const { return SecretBuffer(view()); }

  [[nodiscard]] View view() const { return size_ == 0 ? View() : View(data_, size_); }
  // Zero-terminated, for handing to the operating system.
  [[nodiscard]] const T* c_str() const { return data_ != nullptr ? data_ : EMPTY; }
  [[nodiscard]] const T* data() const { return data_; }
  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] bool empty() const { return size_ == 0; }
  [[nodiscard]] T operator[](std::size_t index) const { return data_[index]; }

  // Grows like a string; a buffer left behind by growth is wiped first
  // (pages of their own are moved instead of copied: see secret_pages.h).
  void reserve(std::size_t capacity);
  void push_back(T value);
  void append(View content);

  // Keeps only the `length` elements from `offset` on, moved to the front;
  // what is left behind them is wiped.
  void keep(std::size_t offset, std::size_t length);

  // Wipes the content but keeps the allocation for reuse.
  void clear();

  friend bool operator==(const SecretBuffer& a, const SecretBuffer& b) {
    return a.view() == b.view();
  }
  friend bool operator==(const SecretBuffer& a, View b) { return a.view() == b; }

 private:
  static constexpr T EMPTY[1] = {T{}};

  void release_storage();
  void release();

  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;  // counts the terminating element
};

// The growing members are defined once, in secret_string.cpp, for the two
// element types below. Inlined into callers, g++ 12 reports buffer overflows
// that cannot happen (-Wstringop-overflow).
extern template class SecretBuffer<char>;
extern template class SecretBuffer<char32_t>;

// Secret bytes or UTF-8 text.
using SecretString = SecretBuffer<char>;
// A secret text decoded into code points, as the URL parser walks it.
using SecretCodePoints = SecretBuffer<char32_t>;

// The UTF-8 form of `code_point` appended to `out`; the scratch copy is wiped.
void append_utf8(SecretString& out, char32_t code_point);

// `text` as code points, each invalid UTF-8 subpart read as U+FFFD.
SecretCodePoints decode_utf8(std::string_view text);

// `bytes` with each invalid UTF-8 subpart replaced by U+FFFD, decoded into a
// buffer sized for the worst case up front, so no partial copy is ever freed.
SecretString decode_utf8_lossy_secret(std::string_view bytes);

}  // namespace vantle
