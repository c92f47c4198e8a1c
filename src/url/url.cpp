/*
 * Runs a text through a state machine that splits it into URL components, one code point at a
 * time. The text is decoded and cleaned first; Parser::run then feeds step, which dispatches on
 * state_ and may move pointer_ back so that the next state reads the same code point again.
 * Scheme, credentials, host and port gather in buffer_ until a delimiter shows where they end,
 * while path segments gather in segment_ and segments_ and are joined once the input is used up. A
 * failure in any state gives nullopt.
 */
#include "url/url.h"

#include <vector>

#include "core/text.h"
#include "url/host.h"
#include "url/percent_encoding.h"

namespace vantle {
namespace {

// Marks the end of input. It lies above U+10FFFF, the last Unicode code point, so no character of
// the text can be mistaken for it.
constexpr char32_t kEnd = 0xFFFFFFFF;

enum class State {
  SchemeStart,
  Scheme,
  SpecialAuthoritySlashes,
  PathOrAuthority,
  SpecialAuthorityIgnoreSlashes,
  Authority,
  Host,
  Port,
  File,
  FileSlash,
  FileHost,
  PathStart,
  Path,
  OpaquePath,
  Query,
  Fragment,
};

bool is_ascii_alpha(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
char32_t ascii_lower(char32_t c) { return c >= 'A' && c <= 'Z' ? c + 0x20 : c; }

bool is_c0_control_or_space(char32_t c) { return c <= 0x20; }
bool is_tab_or_newline(char32_t c) { return c == 0x09 || c == 0x0A || c == 0x0D; }

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(static_cast<unsigned char>(a[i])) !=
        ascii_lower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

bool is_single_dot_segment(std::string_view s) {
  return s == "." || equals_ignoring_ascii_case(s, "%2e");
}

// Segments are compared while still encoded, so the escaped spellings have to be listed; otherwise
// "%2E%2e" would stay in the path as an ordinary segment.
bool is_double_dot_segment(std::string_view s) {
  return s == ".." || equals_ignoring_ascii_case(s, ".%2e") ||
         equals_ignoring_ascii_case(s, "%2e.") || equals_ignoring_ascii_case(s, "%2e%2e");
}

bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) &&
         (s[1] == ':' || s[1] == '|');
}

bool is_windows_drive_letter(SecretCodePoints::View s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

// Schemes without a default give nullopt, which differs from every number, so port() keeps the
// port they name.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "ftp") return 21;
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  return std::nullopt;
}

// The input after the Standard's clean-up: C0 controls and spaces stripped at
// both ends, tabs and newlines removed everywhere.
SecretCodePoints clean_input(std::string_view text) {
  const SecretCodePoints decoded = decode_utf8(text);
  // The view points into `decoded`, which has to live until the copy below is made.
  SecretCodePoints::View view = decoded.view();
  while (!view.empty() && is_c0_control_or_space(view.front())) view.remove_prefix(1);
  while (!view.empty() && is_c0_control_or_space(view.back())) view.remove_suffix(1);
  SecretCodePoints cleaned;
  cleaned.reserve(view.size());
  for (char32_t c : view) {
    // This also joins what a line break had split: "ht", a newline and "tp:" read as "http:".
    if (!is_tab_or_newline(c)) cleaned.push_back(c);
  }
  return cleaned;
}

class Parser {
 public:
  explicit Parser(std::string_view text) : input_(clean_input(text)) {}

  // Good for one call, since the result is moved out of url_.
  std::optional<Url> run() {
    const auto size = static_cast<std::ptrdiff_t>(input_.size());
    while (true) {
      // The end is passed on as kEnd before the loop stops, so the last state can close its
      // component. A state that steps back there leaves pointer_ below the size, and the increment
      // brings kEnd round again for the next state.
      if (!step(pointer_ < size ? input_[static_cast<std::size_t>(pointer_)] : kEnd)) {
        return std::nullopt;
      }
      if (pointer_ >= size) break;
      ++pointer_;
    }
    finish_path();
    return std::move(url_);
  }

 private:
  bool special() const { return special_; }

  char32_t at(std::ptrdiff_t index) const {
    return index >= 0 && index < static_cast<std::ptrdiff_t>(input_.size())
               ? input_[static_cast<std::size_t>(index)]
               : kEnd;
  }
  bool remaining_starts_with(char32_t c) const { return at(pointer_ + 1) == c; }

  // Runs the current state on `c`; false means the parser returns failure.
  bool step(char32_t c) {
    switch (state_) {
      case State::SchemeStart:
        if (is_ascii_alpha(c)) {
          buffer_.push_back(ascii_lower(c));
          state_ = State::Scheme;
          return true;
        }
        return false;  // no scheme, and there is no base URL to resolve against

      case State::Scheme:
        if (is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.') {
          buffer_.push_back(ascii_lower(c));
          return true;
        }
        // The end of input fails here too, so a text without ":", such as "abc", is no URL.
        if (c != ':') return false;
        // The cast loses nothing: only ASCII letters, digits, "+", "-" and "." got into the
        // buffer.
        for (char32_t s : buffer_.view()) url_.scheme.push_back(static_cast<char>(s));
        buffer_.clear();
        special_ = is_special_scheme(url_.scheme.view());
        if (url_.scheme == "file") {
          state_ = State::File;
        } else if (special()) {
          state_ = State::SpecialAuthoritySlashes;
        } else if (remaining_starts_with('/')) {
          state_ = State::PathOrAuthority;
          // Skips the slash seen ahead, so "a:/b" goes on at "b".
          ++pointer_;
        } else {
          url_.has_opaque_path = true;
          state_ = State::OpaquePath;
        }
        return true;

      case State::SpecialAuthoritySlashes:
        state_ = State::SpecialAuthorityIgnoreSlashes;
        if (c == '/' && remaining_starts_with('/')) {
          ++pointer_;
        } else {
          // Missing slashes are tolerated: in "http:h" the next state reads "h" again and passes
          // it on to the authority.
          --pointer_;
        }
        return true;

      case State::PathOrAuthority:
        if (c == '/') {
          state_ = State::Authority;
        } else {
          state_ = State::Path;
          --pointer_;
        }
        return true;

      case State::SpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          state_ = State::Authority;
          --pointer_;
        }
        return true;

      case State::Authority:
        return authority(c);

      case State::Host:
        return host(c);

      case State::Port:
        return port(c);

      case State::File:
        url_.host = SecretString();
        if (c == '/' || c == '\\') {
          state_ = State::FileSlash;
        } else {
          state_ = State::Path;
          --pointer_;
        }
        return true;

      case State::FileSlash:
        if (c == '/' || c == '\\') {
          state_ = State::FileHost;
        } else {
          state_ = State::Path;
          --pointer_;
        }
        return true;

      case State::FileHost:
        return file_host(c);

      case State::PathStart:
        if (special()) {
          state_ = State::Path;
          if (c != '/' && c != '\\') --pointer_;
        } else if (c == '?') {
          url_.query = SecretString();
          state_ = State::Query;
        } else if (c == '#') {
          url_.fragment = SecretString();
          state_ = State::Fragment;
        } else if (c != kEnd) {
          state_ = State::Path;
          if (c != '/') --pointer_;
        }
        return true;

      case State::Path:
        path(c);
        return true;

      case State::OpaquePath:
        if (c == '?') {
          url_.query = SecretString();
          state_ = State::Query;
        } else if (c == '#') {
          url_.fragment = SecretString();
          state_ = State::Fragment;
        } else if (c != kEnd) {
          percent_encode(url_.path, c, EncodeSet::C0Control);
        }
        return true;

      case State::Query:
        if (c == '#') {
          url_.fragment = SecretString();
          state_ = State::Fragment;
        } else if (c != kEnd) {
          percent_encode(*url_.query, c, special() ? EncodeSet::SpecialQuery : EncodeSet::Query);
        }
        return true;

      case State::Fragment:
        if (c != kEnd) percent_encode(*url_.fragment, c, EncodeSet::Fragment);
        return true;
    }
    return false;
  }

  bool ends_authority(char32_t c) const {
    return c == kEnd || c == '/' || c == '?' || c == '#' || (special() && c == '\\');
  }

  // Only a later "@" shows that the text before it was credentials, so code points are buffered
  // until one comes or the authority ends. In "u:p@h" the buffer "u:p" splits at its first ":"
  // into username "u" and password "p"; further colons join the password as "%3A".
  bool authority(char32_t c) {
    if (c == '@') {
      if (at_sign_seen_) {
        // An earlier "@" belongs to the credentials.
        for (char e : std::string_view("%40")) {
          (password_token_seen_ ? url_.password : url_.username).push_back(e);
        }
      }
      at_sign_seen_ = true;
      for (char32_t code_point : buffer_.view()) {
        if (code_point == ':' && !password_token_seen_) {
          password_token_seen_ = true;
          continue;
        }
        percent_encode(password_token_seen_ ? url_.password : url_.username, code_point,
                       EncodeSet::Userinfo);
      }
      buffer_.clear();
      return true;
    }
    if (ends_authority(c)) {
      if (at_sign_seen_ && buffer_.empty()) return false;
      pointer_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
      buffer_.clear();
      state_ = State::Host;
      return true;
    }
    buffer_.push_back(c);
    return true;
  }

  bool host(char32_t c) {
    // Colons inside brackets belong to the address, so "[::1]:80" is cut only at the colon after
    // "]".
    if (c == ':' && !inside_brackets_) {
      if (buffer_.empty()) return false;
      url_.host = parse_host(buffer_.view(), !special());
      if (!url_.host) return false;
      buffer_.clear();
      state_ = State::Port;
      return true;
    }
    if (ends_authority(c)) {
      // Leaves the delimiter for the path start state to read.
      --pointer_;
      if (special() && buffer_.empty()) return false;
      url_.host = parse_host(buffer_.view(), !special());
      if (!url_.host) return false;
      buffer_.clear();
      state_ = State::PathStart;
      return true;
    }
    if (c == '[') inside_brackets_ = true;
    if (c == ']') inside_brackets_ = false;
    buffer_.push_back(c);
    return true;
  }

  bool port(char32_t c) {
    if (is_ascii_digit(c)) {
      buffer_.push_back(c);
      return true;
    }
    if (!ends_authority(c)) return false;
    if (!buffer_.empty()) {
      std::uint32_t value = 0;
      for (char32_t digit : buffer_.view()) {
        value = value * 10 + (digit - '0');
        // Checked after each digit, so value stays at or below 655359 and cannot wrap, however
        // many digits follow.
        if (value > 0xFFFF) return false;
      }
      if (default_port(url_.scheme.view()) != value) url_.port = static_cast<std::uint16_t>(value);
      buffer_.clear();
    }
    state_ = State::PathStart;
    --pointer_;
    return true;
  }

  bool file_host(char32_t c) {
    if (c != kEnd && c != '/' && c != '\\' && c != '?' && c != '#') {
      buffer_.push_back(c);
      return true;
    }
    --pointer_;
    if (is_windows_drive_letter(buffer_.view())) {
      // The buffer is not reset: it becomes the first path segment.
      state_ = State::Path;
    } else if (buffer_.empty()) {
      url_.host = SecretString();
      state_ = State::PathStart;
    } else {
      auto parsed = parse_host(buffer_.view(), !special());
      if (!parsed) return false;
      url_.host = *parsed == "localhost" ? SecretString() : std::move(*parsed);
      buffer_.clear();
      state_ = State::PathStart;
    }
    return true;
  }

  // Adds to segment_ until a slash, "?", "#" or the end settles it. For "/a/b/../c" the segments a
  // and b are stored, ".." drops b, and c follows: "/a/c".
  void path(char32_t c) {
    const bool slash = c == '/' || (special() && c == '\\');
    if (!(c == kEnd || slash || c == '?' || c == '#')) {
      percent_encode(segment_, c, EncodeSet::Path);
      return;
    }
    // A drive letter the file host state left in the buffer starts this
    // segment; it arrives only together with a segment's end.
    move_buffer_into_segment();
    const std::string_view segment = segment_.view();
    if (is_double_dot_segment(segment)) {
      shorten_path();
      // A dot segment that ends the path leaves an empty segment, so "/a/b/.." becomes "/a/" and
      // keeps its last slash.
      if (!slash) segments_.emplace_back();
    } else if (is_single_dot_segment(segment)) {
      if (!slash) segments_.emplace_back();
    } else {
      SecretString appended(segment);
      // Only the first segment of a file path counts as a drive. "C|" is stored as "C:", the form
      // shorten_path looks for.
      if (url_.scheme == "file" && segments_.empty() && is_windows_drive_letter(segment)) {
        SecretString normalized;
        normalized.push_back(segment[0]);
        normalized.push_back(':');
        appended = std::move(normalized);
      }
      segments_.push_back(std::move(appended));
    }
    segment_.clear();
    if (c == '?') {
      url_.query = SecretString();
      state_ = State::Query;
    } else if (c == '#') {
      url_.fragment = SecretString();
      state_ = State::Fragment;
    }
  }

  // The path set leaves ":" and "|" alone, so the drive letter test on the segment still matches.
  void move_buffer_into_segment() {
    for (char32_t code_point : buffer_.view())
      percent_encode(segment_, code_point, EncodeSet::Path);
    buffer_.clear();
  }

  void shorten_path() {
    if (url_.scheme == "file" && segments_.size() == 1 && segments_[0].size() == 2 &&
        is_ascii_alpha(static_cast<unsigned char>(segments_[0][0])) && segments_[0][1] == ':') {
      return;
    }
    if (!segments_.empty()) segments_.pop_back();
  }

  void finish_path() {
    // An opaque path was written to url_.path by its own state.
    if (url_.has_opaque_path) return;
    for (const SecretString& segment : segments_) {
      url_.path.push_back('/');
      url_.path.append(segment.view());
    }
  }

  SecretCodePoints input_;
  std::ptrdiff_t pointer_ = 0;
  State state_ = State::SchemeStart;
  Url url_;
  bool special_ = false;
  // Raw code points of the component being read. A state empties it before handing over, except
  // when file_host passes on a drive letter.
  SecretCodePoints buffer_;
  SecretString segment_;
  std::vector<SecretString> segments_;
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  // Stays set across a later "@", so "a:b@c@h" gives the password "b%40c".
  bool password_token_seen_ = false;
};

}  // namespace

bool is_special_scheme(std::string_view scheme) {
  return scheme == "ftp" || scheme == "file" || scheme == "http" || scheme == "https" ||
         scheme == "ws" || scheme == "wss";
}

std::optional<Url> parse_url(std::string_view text) { return Parser(text).run(); }

}  // namespace vantle
