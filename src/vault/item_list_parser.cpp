#include "vault/item_list_parser.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "core/json_event_reader.h"
#include "core/text.h"

namespace vantle {
namespace {

// The output is read as a stream of JSON events rather than into a document:
// the vault's secrets then exist only in the output itself and in the
// SecretStrings built from it, and a listing cut off half-way leaves no
// unwiped partial document behind. Duplicate members behave as in a
// document: the last one wins.

enum class Frame { items, item, login, uris, uri_entry, card, ignored };

enum class ValueKind { string, non_negative_integer, other_scalar, object, array };

struct Value {
  ValueKind kind;
  std::string_view text{};
  std::uint64_t number = 0;
};

// The card members in pairs: the name tried first, then the one tried when
// the first is missing or blank.
enum CardMember : std::size_t {
  card_brand,
  card_number,
  card_exp_month,
  card_exp_month_alt,
  card_exp_year,
  card_exp_year_alt,
  card_code,
  card_code_alt,
  card_holder,
  card_holder_alt,
  card_member_count,
};

constexpr std::array<std::string_view, card_member_count> CARD_MEMBER_NAMES = {
    "brand",    "number", "expMonth", "exp_month",      "expYear",
    "exp_year", "code",   "cvv",      "cardholderName", "cardholder",
};

std::optional<std::size_t> card_member_index(std::string_view name) {
  for (std::size_t i = 0; i < CARD_MEMBER_NAMES.size(); ++i) {
    if (CARD_MEMBER_NAMES[i] == name) return i;
  }
  return std::nullopt;
}

std::string item_type_of(const Value& value) {
  std::uint64_t code = 0;
  if (value.kind == ValueKind::non_negative_integer) {
    code = value.number;
  } else if (value.kind == ValueKind::string) {
    const std::string word = ascii_lower(trim(value.text));
    if (word == "1" || word == "login") code = 1;
    if (word == "2" || word == "note" || word == "secure_note") code = 2;
    if (word == "3" || word == "card") code = 3;
    if (word == "4" || word == "identity") code = 4;
  }
  switch (code) {
    case 1:
      return "login";
    case 2:
      return "secure_note";
    case 3:
      return "card";
    case 4:
      return "identity";
    default:
      return "unknown";
  }
}

std::optional<std::string> text_of(const Value& value) {
  if (value.kind != ValueKind::string) return std::nullopt;
  return std::string(value.text);
}

std::optional<SecretString> secret_of(const Value& value) {
  if (value.kind != ValueKind::string) return std::nullopt;
  return SecretString(value.text);
}

// The first of the two members that holds a non-blank text, trimmed.
std::optional<SecretString> first_filled(const std::optional<SecretString>& primary,
                                         const std::optional<SecretString>& fallback) {
  for (const auto* candidate : {&primary, &fallback}) {
    if (!*candidate) continue;
    const std::string_view trimmed = trim((*candidate)->view());
    if (!trimmed.empty()) return SecretString(trimmed);
  }
  return std::nullopt;
}

std::optional<std::string> first_filled_text(const std::optional<SecretString>& primary,
                                             const std::optional<SecretString>& fallback) {
  auto filled = first_filled(primary, fallback);
  if (!filled) return std::nullopt;
  return std::string(filled->view());
}

// What has been read of the item object currently open.
struct ItemDraft {
  std::optional<std::string> id;
  std::optional<std::string> name;
  std::string item_type = "unknown";
  std::vector<std::string> urls;
  std::optional<std::string> username;
  std::optional<SecretString> password;
  std::optional<SecretString> totp;
  std::array<std::optional<SecretString>, card_member_count> card;
  std::optional<std::string> uri;  // of the "uris" element currently open
};

class ItemListReader final : public JsonEvents {
 public:
  void other_scalar() override { assign(Value{ValueKind::other_scalar}); }
  void non_negative_integer(std::uint64_t number) override {
    assign({ValueKind::non_negative_integer, {}, number});
  }
  void string(std::string_view text) override { assign({ValueKind::string, text}); }
  void key(std::string_view name) override { key_.assign(name); }
  void start_object() override { open(ValueKind::object); }
  void start_array() override { open(ValueKind::array); }
  void end_object() override { close(); }
  void end_array() override { close(); }

  std::vector<ListedItem>& items() { return items_; }

 private:
  void open(ValueKind kind) {
    assign(Value{kind});
    frames_.push_back(frame_for(kind));
    if (frames_.back() == Frame::item) draft_ = ItemDraft{};
    if (frames_.back() == Frame::uri_entry) draft_.uri.reset();
  }

  Frame frame_for(ValueKind kind) const {
    const bool object = kind == ValueKind::object;
    if (frames_.empty()) return kind == ValueKind::array ? Frame::items : Frame::ignored;
    switch (frames_.back()) {
      case Frame::items:
        return object ? Frame::item : Frame::ignored;
      case Frame::item:
        if (object && key_ == "login") return Frame::login;
        if (object && key_ == "card") return Frame::card;
        return Frame::ignored;
      case Frame::login:
        return !object && key_ == "uris" ? Frame::uris : Frame::ignored;
      case Frame::uris:
        return object ? Frame::uri_entry : Frame::ignored;
      default:
        return Frame::ignored;
    }
  }

  void close() {
    const Frame closed = frames_.back();
    frames_.pop_back();
    if (closed == Frame::item) finish_item();
    if (closed == Frame::uri_entry && draft_.uri) draft_.urls.push_back(std::move(*draft_.uri));
  }

  // Applies a member value to the draft. Any value replaces what an earlier
  // member of the same name gave, so a non-string text member reads as absent.
  void assign(const Value& v) {
    if (frames_.empty()) return;
    switch (frames_.back()) {
      case Frame::item:
        if (key_ == "id") draft_.id = text_of(v);
        if (key_ == "name") draft_.name = text_of(v);
        if (key_ == "type") draft_.item_type = item_type_of(v);
        if (key_ == "login") {
          draft_.urls.clear();
          draft_.username.reset();
          draft_.password.reset();
          draft_.totp.reset();
        }
        if (key_ == "card") {
          for (auto& member : draft_.card) member.reset();
        }
        break;
      case Frame::login:
        if (key_ == "username") draft_.username = text_of(v);
        if (key_ == "password") draft_.password = secret_of(v);
        if (key_ == "totp") draft_.totp = secret_of(v);
        if (key_ == "uris") draft_.urls.clear();
        break;
      case Frame::uri_entry:
        if (key_ == "uri") draft_.uri = text_of(v);
        break;
      case Frame::card:
        if (auto index = card_member_index(key_)) draft_.card[*index] = secret_of(v);
        break;
      default:
        break;
    }
  }

  void finish_item() {
    ItemDraft draft = std::exchange(draft_, ItemDraft{});
    if (!draft.id || draft.id->empty()) return;
    const auto& card = draft.card;
    items_.push_back(ListedItem{
        .id = std::move(*draft.id),
        .name = draft.name ? std::move(*draft.name) : std::string("Untitled"),
        .item_type = std::move(draft.item_type),
        .urls = std::move(draft.urls),
        .username = std::move(draft.username),
        .password = std::move(draft.password),
        .totp = std::move(draft.totp),
        .card_brand = first_filled_text(card[card_brand], std::nullopt),
        .card_number = first_filled(card[card_number], std::nullopt),
        .card_exp_month = first_filled_text(card[card_exp_month], card[card_exp_month_alt]),
        .card_exp_year = first_filled_text(card[card_exp_year], card[card_exp_year_alt]),
        .card_code = first_filled(card[card_code], card[card_code_alt]),
        .card_holder = first_filled(card[card_holder], card[card_holder_alt]),
    });
  }

  std::vector<Frame> frames_;
  std::string key_;
  ItemDraft draft_;
  std::vector<ListedItem> items_;
};

}  // namespace

Result<std::vector<ListedItem>> parse_item_list(const SecretString& output) {
  const std::string_view text = trim(output.view());
  // A listing that exits 0 with nothing to read did not list the vault; an
  // empty vault prints "[]".
  if (text.empty()) {
    return std::unexpected(
        command_error(ErrorKind::invalid_output, "bw list items returned empty output"));
  }
  ItemListReader reader;
  if (auto fault = read_json(text, reader)) {
    return std::unexpected(
        command_error(ErrorKind::invalid_output, "bw list items returned invalid JSON: " + *fault));
  }
  return std::move(reader.items());
}

Result<std::vector<ListedItem>> parse_listing_output(const SecretString& standard_output) {
  // The JSON reader accepts only well-formed UTF-8, which decoding leaves as
  // it is; so output that parses as it stands gives what the decoded copy
  // would, without making that copy of the whole vault. Only output that
  // fails is decoded and read again.
  auto items = parse_item_list(standard_output);
  if (items) return items;
  return parse_item_list(decode_utf8_lossy_secret(standard_output.view()));
}

}  // namespace vantle
