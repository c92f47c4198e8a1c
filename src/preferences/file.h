// File operations of the preferences store: reading the file at start-up and
// replacing it atomically on every change, so a crash mid-write leaves either
// the old file or the new one, never a torn one.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vantle {

// The content of a regular file, at most `limit` bytes of it: a longer file
// gives its first limit + 1 bytes, so the caller sees that it is too long
// without the whole of it in memory. nullopt when it is missing, not a
// regular file (a FIFO would block start-up; a symbolic link is not
// followed) or cannot be read.
std::optional<std::string> read_regular_file(const std::filesystem::path& path, std::size_t limit);

// Where the content of `path` lives: when `path` is the effective user's
// symbolic link to a regular file of that user (dotfile managers keep the
// real file elsewhere and link to it), that file, whose folder anyone may
// write is refused; else `path` itself. A link that is not followed is read
// as missing, and the next save puts a plain file in its place.
std::filesystem::path content_path(const std::filesystem::path& path);

// Creates `directory` and any missing ancestors with mode 0700; existing
// directories are fine. Fails with the operating system's error text.
std::expected<void, std::string> create_private_directories(const std::filesystem::path& directory);

// Writes `contents` to a fresh 0600 temporary file beside `path`, flushes it
// to disk and renames it over `path`. On failure the old file is untouched,
// the temporary file is removed, and the operating system's error text is
// returned.
std::expected<void, std::string> replace_file(const std::filesystem::path& path,
                                              std::string_view contents);

}  // namespace vantle
