/*
 * Checks a JSON text in one forward pass and calls the handler as each piece is recognised. run
 * reads the first value, then repeats next_in_container while the stack of open containers is not
 * empty; value pushes onto that stack and end_container pops it. The helpers share one read
 * position and hand a Fault up to their caller, so the first one ends the pass. Events sent before
 * a fault are not taken back: a handler may have seen part of a text that is then refused.
 */
#include "core/json_event_reader.h"

#include <charconv>
#include <cstddef>
#include <vector>

#include "core/secret_string.h"

namespace vantle {
namespace {

// `at` is a zero-based offset into the whole text. `what` views a string literal, so it stays
// valid after the reader is gone.
struct Fault {
  std::size_t at;
  std::string_view what;
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The length of the well-formed UTF-8 sequence starting at `at` (lead byte
// 0x80 or above), or 0: no overlong forms, no surrogates, nothing past U+10FFFF.
std::size_t utf8_sequence_length(std::string_view text, std::size_t at) {
  // Past the end of the text this yields 0, which is no continuation byte, so a sequence cut short
  // is refused without a separate length check.
  const auto byte = [&](std::size_t i) -> unsigned {
    return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0U;
  };
  const auto continuation = [&](std::size_t i) { return (byte(i) & 0xC0U) == 0x80U; };
  const unsigned lead = byte(0);
  // Leads 0xC0 and 0xC1 could only begin overlong forms and 0x80 to 0xBF are continuation bytes,
  // so they fall through to 0.
  if (lead >= 0xC2 && lead <= 0xDF) return continuation(1) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    const unsigned second = byte(1);
    // E0 A0 80 is U+0800, the first code point that needs three bytes, so a smaller second byte is
    // overlong. ED A0 80 would be the surrogate U+D800.
    if (lead == 0xE0 && second < 0xA0) return 0;
    if (lead == 0xED && second > 0x9F) return 0;
    return continuation(1) && continuation(2) ? 3 : 0;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    const unsigned second = byte(1);
    // F0 90 80 80 is U+10000, the first that needs four bytes; F4 90 80 80 would be U+110000.
    if (lead == 0xF0 && second < 0x90) return 0;
    if (lead == 0xF4 && second > 0x8F) return 0;
    return continuation(1) && continuation(2) && continuation(3) ? 4 : 0;
  }
  return 0;
}

class Reader {
 public:
  Reader(std::string_view text, JsonEvents& events) : text_(text), events_(events) {}

  std::optional<Fault> run() {
    skip_white_space();
    if (auto fault = value()) return fault;
    // Nesting is kept in open_ instead of recursive calls, so deep input does not use up the call
    // stack. A scalar at the top leaves open_ empty and skips the loop.
    while (!open_.empty()) {
      if (auto fault = next_in_container()) return fault;
    }
    skip_white_space();
    if (at_ < text_.size()) return Fault{at_, "unexpected text after the value"};
    return std::nullopt;
  }

 private:
  struct Container {
    bool object;
    bool empty_so_far;
  };

  // Reads what follows in the innermost open container: its end, or the
  // next element (for an object, the member's name and colon first).
  std::optional<Fault> next_in_container() {
    Container& container = open_.back();
    const bool object = container.object;
    const char close = object ? '}' : ']';
    skip_white_space();
    if (at_ >= text_.size()) return Fault{at_, "unexpected end of input"};
    if (text_[at_] == close && container.empty_so_far) {
      ++at_;
      end_container();
      return std::nullopt;
    }
    if (!container.empty_so_far) {
      if (text_[at_] == close) {
        ++at_;
        end_container();
        return std::nullopt;
      }
      if (text_[at_] != ',') {
        return Fault{at_, object ? "expected ',' or '}'" : "expected ',' or ']'"};
      }
      // An element must follow a comma: in `[1,]` the ']' reaches value, which answers "expected a
      // value", and in an object a '}' here fails the member name check.
      ++at_;
      skip_white_space();
    }
    // Set before value runs, since value may push onto open_ and move its elements, which would
    // leave `container` dangling.
    container.empty_so_far = false;
    if (object) {
      if (at_ >= text_.size() || text_[at_] != '"') return Fault{at_, "expected a member name"};
      std::string_view name;
      if (auto fault = string(name)) return fault;
      // Reported before the value is read, because the name may view decoded_, which the next
      // string with escapes overwrites.
      events_.key(name);
      skip_white_space();
      if (at_ >= text_.size() || text_[at_] != ':') return Fault{at_, "expected ':'"};
      ++at_;
      skip_white_space();
    }
    return value();
  }

  void end_container() {
    const bool object = open_.back().object;
    open_.pop_back();
    object ? events_.end_object() : events_.end_array();
  }

  std::optional<Fault> value() {
    if (at_ >= text_.size()) return Fault{at_, "unexpected end of input"};
    switch (text_[at_]) {
      case '{':
        ++at_;
        events_.start_object();
        // Only the bracket is consumed here. The loop in run reads the contents, so returning
        // without a fault does not mean the container is complete.
        open_.push_back({.object = true, .empty_so_far = true});
        return std::nullopt;
      case '[':
        ++at_;
        events_.start_array();
        open_.push_back({.object = false, .empty_so_far = true});
        return std::nullopt;
      case '"': {
        std::string_view text;
        if (auto fault = string(text)) return fault;
        events_.string(text);
        return std::nullopt;
      }
      case 't':
        return literal("true", [this] { events_.boolean(true); });
      case 'f':
        return literal("false", [this] { events_.boolean(false); });
      case 'n':
        return literal("null", [this] { events_.null_value(); });
      default:
        if (text_[at_] == '-' || is_digit(text_[at_])) return number();
        return Fault{at_, "expected a value"};
    }
  }

  template <typename Report>
  std::optional<Fault> literal(std::string_view word, Report report) {
    // Only the word itself is compared: `truex` reports true, and the 'x' is then refused by the
    // step that reads on.
    if (text_.substr(at_, word.size()) != word) return Fault{at_, "expected a value"};
    at_ += word.size();
    report();
    return std::nullopt;
  }

  std::optional<Fault> number() {
    const std::size_t start = at_;
    const bool negative = text_[at_] == '-';
    if (negative) ++at_;
    const std::size_t integer_start = at_;
    // A leading zero stands alone: `01` reads as 0, and the 1 left over is refused by the step
    // that reads on.
    if (at_ < text_.size() && text_[at_] == '0') {
      ++at_;
    } else if (at_ < text_.size() && is_digit(text_[at_])) {
      while (at_ < text_.size() && is_digit(text_[at_])) ++at_;
    } else {
      return Fault{at_, "invalid number"};
    }
    const std::size_t integer_end = at_;
    const bool fraction = at_ < text_.size() && text_[at_] == '.';
    if (fraction && !digits_after(1)) return Fault{at_, "invalid number"};
    const bool exponent = at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E');
    if (exponent) {
      std::size_t sign = at_ + 1 < text_.size() && (text_[at_ + 1] == '+' || text_[at_ + 1] == '-');
      if (!digits_after(1 + sign)) return Fault{at_, "invalid number"};
    }
    const std::string_view token = text_.substr(start, at_ - start);
    // 18446744073709551616 is one more than 64 bits hold, so from_chars fails and the number goes
    // on as a token below. `-0` and `1.0` take that path directly.
    if (!negative && !fraction && !exponent) {
      std::uint64_t value = 0;
      const auto digits = text_.substr(integer_start, integer_end - integer_start);
      const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), value);
      if (parsed.ec == std::errc()) {
        events_.non_negative_integer(value);
        return std::nullopt;
      }
    }
    // This parse only tests the range. The handler gets the token as written, and a number too
    // close to zero, such as 1e-400, is passed on as well.
    double value = 0;
    const auto parsed = std::from_chars(token.data(), token.data() + token.size(), value);
    if (parsed.ec == std::errc::result_out_of_range && too_large(token)) {
      return Fault{start, "number out of range"};
    }
    events_.number(token);
    return std::nullopt;
  }

  // Moves past `skip` characters and the digits after them; false when there
  // are none.
  bool digits_after(std::size_t skip) {
    std::size_t end = at_ + skip;
    const std::size_t first = end;
    while (end < text_.size() && is_digit(text_[end])) ++end;
    if (end == first) return false;
    // The position moves only on success, so a fault in number points at the '.' or 'e' that lacks
    // its digits.
    at_ = end;
    return true;
  }

  // Whether a number out of a double's range is too large (rather than too
  // close to zero, which reads as zero).
  static bool too_large(std::string_view token) {
    const std::size_t mark = token.find_first_of("eE");
    const std::string_view mantissa = token.substr(0, mark);
    long long exponent = 0;
    if (mark != std::string_view::npos) {
      std::string_view digits = token.substr(mark + 1);
      const bool negative = digits.front() == '-';
      if (digits.front() == '+' || digits.front() == '-') digits.remove_prefix(1);
      const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), exponent);
      // The exponent itself does not fit a long long, so its sign alone decides.
      if (parsed.ec != std::errc()) return !negative;
      if (negative) exponent = -exponent;
    }
    // The position of the first significant digit relative to the point.
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    const std::size_t first = mantissa.find_first_of("123456789");
    if (first == std::string_view::npos) return false;
    // For 1e400 the first digit is at 0 and the point at 1, giving 1 + 400, which is too large.
    // For 0.001e-400 they are at 4 and 1, giving -2 - 400, which is close to zero. A minus sign
    // shifts both positions and cancels out.
    const long long magnitude = first < point ? static_cast<long long>(point - first)
                                              : -static_cast<long long>(first - point - 1);
    return magnitude + exponent > 0;
  }

  // Reads the string starting at the opening quote. Without escapes `out`
  // views the input; with escapes it views the decoding buffer.
  std::optional<Fault> string(std::string_view& out) {
    const std::size_t start = ++at_;
    bool escaped = false;
    while (true) {
      if (at_ >= text_.size()) return Fault{start - 1, "unterminated string"};
      const auto byte = static_cast<unsigned char>(text_[at_]);
      if (byte == '"') break;
      if (byte == '\\') {
        escaped = true;
        // Skips the escaped character unread, so that `\"` does not end the string; decode_escapes
        // judges it later. A backslash as the last byte takes at_ past the end, which the check at
        // the top of the loop catches.
        at_ += 2;
      } else if (byte < 0x20) {
        return Fault{at_, "control character in a string"};
      } else if (byte < 0x80) {
        ++at_;
      } else {
        const std::size_t length = utf8_sequence_length(text_, at_);
        if (length == 0) return Fault{at_, "invalid UTF-8 in a string"};
        at_ += length;
      }
    }
    const std::string_view raw = text_.substr(start, at_ - start);
    ++at_;
    if (!escaped) {
      out = raw;
      return std::nullopt;
    }
    if (auto fault = decode_escapes(raw, start)) return fault;
    out = decoded_.view();
    return std::nullopt;
  }

  // Decoding never lengthens the text, so the buffer is sized once and never
  // grows (growth would leave a copy in released memory).
  std::optional<Fault> decode_escapes(std::string_view raw, std::size_t offset) {
    decoded_.clear();
    decoded_.reserve(raw.size());
    std::size_t i = 0;
    while (i < raw.size()) {
      const std::size_t plain_end = std::min(raw.find('\\', i), raw.size());
      decoded_.append(raw.substr(i, plain_end - i));
      i = plain_end;
      if (i >= raw.size()) break;
      if (i + 1 >= raw.size()) return Fault{offset + i, "invalid escape"};
      const std::size_t escape_at = offset + i;
      const char kind = raw[i + 1];
      i += 2;
      switch (kind) {
        case '"':
        case '\\':
        case '/':
          decoded_.append({&kind, 1});
          break;
        case 'b':
          decoded_.append("\b");
          break;
        case 'f':
          decoded_.append("\f");
          break;
        case 'n':
          decoded_.append("\n");
          break;
        case 'r':
          decoded_.append("\r");
          break;
        case 't':
          decoded_.append("\t");
          break;
        case 'u': {
          std::uint32_t code_point = 0;
          if (!unicode_escape(raw, i, code_point)) return Fault{escape_at, "invalid \\u escape"};
          append_utf8(decoded_, code_point);
          break;
        }
        default:
          return Fault{escape_at, "invalid escape"};
      }
    }
    return std::nullopt;
  }

  // Reads the four hex digits at `i` (and a low surrogate's escape after a
  // high one), moving `i` past them. Lone surrogates are refused.
  static bool unicode_escape(std::string_view raw, std::size_t& i, std::uint32_t& code_point) {
    if (!hex4(raw, i, code_point)) return false;
    i += 4;
    if (code_point >= 0xDC00 && code_point <= 0xDFFF) return false;
    if (code_point < 0xD800 || code_point > 0xDBFF) return true;
    std::uint32_t low = 0;
    // hex4 has just succeeded, so `i` is at most raw.size() and substr cannot throw; at the end it
    // returns an empty view, which fails the comparison.
    if (raw.substr(i, 2) != "\\u" || !hex4(raw, i + 2, low) || low < 0xDC00 || low > 0xDFFF) {
      return false;
    }
    i += 6;
    code_point = 0x10000 + ((code_point - 0xD800) << 10) + (low - 0xDC00);
    return true;
  }

  static bool hex4(std::string_view raw, std::size_t at, std::uint32_t& value) {
    if (at + 4 > raw.size()) return false;
    value = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const int digit = hex_value(raw[at + k]);
      if (digit < 0) return false;
      value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    return true;
  }

  void skip_white_space() {
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return;
      ++at_;
    }
  }

  std::string_view text_;
  JsonEvents& events_;
  std::size_t at_ = 0;
  std::vector<Container> open_;
  // Holds the last string that had escapes; a view of it is good only until the next such string
  // is decoded.
  SecretString decoded_;
};

}  // namespace

std::optional<std::string> read_json(std::string_view text, JsonEvents& events) {
  Reader reader(text, events);
  const auto fault = reader.run();
  if (!fault) return std::nullopt;
  // Offsets count from 0 and the message from 1: `[1,]` fails at offset 3 and is reported as byte
  // 4.
  return "syntax error at byte " + std::to_string(fault->at + 1) + ": " + std::string(fault->what);
}

}  // namespace vantle
