/*
 * Turns a source text into the parameters for code generation. The text is trimmed and parsed as
 * an address; the scheme then picks the otpauth or the steam reader, and text that is no address
 * is decoded as a bare base32 secret. All three routes end in decode_base32_secret, so a result
 * never holds an empty key, and the first failure found is the one returned.
 */
#include "totp/source.h"

#include <optional>

#include "core/text.h"
#include "totp/base32.h"
#include "url/form_urlencoded.h"
#include "url/url.h"

namespace vantle::totp {
namespace {

// Only `text` is folded, so `lower` must already be in lower case; bytes outside A to Z must match
// exactly.
bool equals_ignoring_ascii_case(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

// An unsigned decimal integer with at most one leading "+", no larger than
// `max`, after trimming.
std::optional<std::uint64_t> parse_unsigned(std::string_view text, std::uint64_t max) {
  text = trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, so nothing wraps. With max 4294967295 and value 429496729, a next
    // digit 5 passes, since (max - 5) / 10 is 429496729, while 6 gives 429496728 and is refused.
    if (value > (max - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// An algorithm with the digit count used when the source names none: five for Steam, six for the
// others.
struct AlgorithmChoice {
  TotpAlgorithm algorithm;
  std::uint32_t default_digits;
};

std::optional<AlgorithmChoice> parse_algorithm(std::string_view text) {
  text = trim(text);
  if (equals_ignoring_ascii_case(text, "sha1")) return AlgorithmChoice{TotpAlgorithm::Sha1, 6};
  if (equals_ignoring_ascii_case(text, "sha256")) return AlgorithmChoice{TotpAlgorithm::Sha256, 6};
  if (equals_ignoring_ascii_case(text, "sha512")) return AlgorithmChoice{TotpAlgorithm::Sha512, 6};
  if (equals_ignoring_ascii_case(text, "steam")) return AlgorithmChoice{TotpAlgorithm::Steam, 5};
  return std::nullopt;
}

TotpResult<TotpParams> parse_otpauth(const Url& url) {
  if (!url.host || url.host->empty()) return std::unexpected(TotpError::MissingHost);
  if (!equals_ignoring_ascii_case(url.host->view(), "totp")) {
    return std::unexpected(TotpError::HostNotTotp);
  }

  // The pointers below refer into this vector, so it must stay unchanged and in scope until the
  // secret is decoded.
  const std::vector<QueryPair> pairs =
      parse_form_urlencoded(url.query ? url.query->view() : std::string_view());
  // The last pair of each name wins.
  const QueryPair* secret = nullptr;
  const QueryPair* algorithm = nullptr;
  const QueryPair* digits = nullptr;
  const QueryPair* period = nullptr;
  for (const QueryPair& pair : pairs) {
    const std::string_view name = pair.name.view();
    if (equals_ignoring_ascii_case(name, "secret")) secret = &pair;
    if (equals_ignoring_ascii_case(name, "algorithm")) algorithm = &pair;
    if (equals_ignoring_ascii_case(name, "digits")) digits = &pair;
    if (equals_ignoring_ascii_case(name, "period")) period = &pair;
  }
  if (secret == nullptr) return std::unexpected(TotpError::MissingSecretParameter);

  TotpParams params;
  if (algorithm != nullptr) {
    const auto choice = parse_algorithm(algorithm->value.view());
    if (!choice) return std::unexpected(TotpError::UnsupportedAlgorithm);
    params.algorithm = choice->algorithm;
    params.digits = choice->default_digits;
  }
  // Read after the algorithm so that an explicit count replaces its default: algorithm=steam alone
  // gives 5, with digits=6 it gives 6.
  if (digits != nullptr) {
    const auto value = parse_unsigned(digits->value.view(), UINT32_MAX);
    if (!value) return std::unexpected(TotpError::DigitsNotInteger);
    if (*value < 1 || *value > 10) return std::unexpected(TotpError::DigitsOutOfRange);
    params.digits = static_cast<std::uint32_t>(*value);
  }
  if (period != nullptr) {
    const auto value = parse_unsigned(period->value.view(), UINT64_MAX);
    if (!value) return std::unexpected(TotpError::PeriodNotInteger);
    if (*value == 0) return std::unexpected(TotpError::PeriodZero);
    params.period = *value;
  }
  // A present but blank secret fails here as SecretEmpty, not as MissingSecretParameter.
  auto key = decode_base32_secret(secret->value.view());
  if (!key) return std::unexpected(key.error());
  params.key = std::move(*key);
  return params;
}

// The secret stands in the host position (steam://SECRET) or in the path
// (steam:SECRET); parameters are ignored.
TotpResult<TotpParams> parse_steam(const Url& url) {
  std::string_view secret = url.host ? trim(url.host->view()) : std::string_view();
  // A missing or blank host falls back to the path, without its outer slashes.
  if (secret.empty()) {
    secret = url.path.view();
    while (!secret.empty() && secret.front() == '/') secret.remove_prefix(1);
    while (!secret.empty() && secret.back() == '/') secret.remove_suffix(1);
  }
  if (secret.empty()) return std::unexpected(TotpError::SteamMissingSecret);
  auto key = decode_base32_secret(secret);
  if (!key) return std::unexpected(key.error());
  return TotpParams{std::move(*key), TotpAlgorithm::Steam, 5, 30};
}

}  // namespace

TotpResult<TotpParams> parse_totp_source(std::string_view text) {
  text = trim(text);
  if (text.empty()) return std::unexpected(TotpError::EmptySource);

  const std::optional<Url> url = parse_url(text);
  // Only text that parse_url rejects is tried as base32; an address with another scheme is refused
  // below, not decoded.
  if (!url) {
    auto key = decode_base32_secret(text);
    if (!key) return std::unexpected(key.error());
    return TotpParams{std::move(*key), TotpAlgorithm::Sha1, 6, 30};
  }
  if (url->scheme == "otpauth") return parse_otpauth(*url);
  if (url->scheme == "steam") return parse_steam(*url);
  return std::unexpected(TotpError::UnsupportedScheme);
}

}  // namespace vantle::totp
