// Holds a secret (session token, password, TOTP source, card value). The
// whole allocated buffer is overwritten with zeros when the value is replaced
// or released. Moves are cheap; copies must be asked for by name.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantle {

// Overwrites `size` bytes in a way the optimiser cannot remove.
void wipe_bytes(void* data, std::size_t size);

// Overwrites every allocated byte of `text`, then empties it.
void wipe_string(std::string& text);

class SecretString {
 public:
  SecretString() = default;
  explicit SecretString(std::string_view text);
  ~SecretString();

  SecretString(SecretString&& other) noexcept;
  SecretString& operator=(SecretString&& other) noexcept;
  SecretString(const SecretString&) = delete;
  SecretString& operator=(const SecretString&) = delete;

  // Copies the text out of `source`, then wipes `source` entirely.
  static SecretString take(std::string& source);

  [[nodiscard]] SecretString clone() const;
  [[nodiscard]] std::string_view view() const { return {data_, size_}; }
  // NUL-terminated, for handing to the operating system.
  [[nodiscard]] const char* c_str() const { return data_ ? data_ : ""; }
  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] bool empty() const { return size_ == 0; }

  // Grows like a string; a buffer left behind by growth is wiped first.
  void append(std::string_view text);
  void reserve(std::size_t capacity);

  void clear();

  friend bool operator==(const SecretString& a, const SecretString& b) {
    return a.view() == b.view();
  }

 private:
  void release();

  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace vantle
