#include "totp/code.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <array>

namespace vantle::totp {
namespace {

// The digests by index; Steam codes use HMAC-SHA1 like Sha1.
constexpr std::array<const char*, 3> DIGEST_NAMES = {"SHA1", "SHA256", "SHA512"};

std::size_t digest_index(TotpAlgorithm algorithm) {
  switch (algorithm) {
    case TotpAlgorithm::Sha256:
      return 1;
    case TotpAlgorithm::Sha512:
      return 2;
    case TotpAlgorithm::Sha1:
    case TotpAlgorithm::Steam:
      return 0;
  }
  return 0;
}

// An HMAC context with its digest chosen and no key yet, for copying. Looking
// up the HMAC and digest implementations costs several times the HMAC of an
// 8-byte message, so it is done once per digest rather than once per code.
// Null when libcrypto cannot provide it.
const EVP_MAC_CTX* hmac_template(TotpAlgorithm algorithm) {
  static const std::array<EVP_MAC_CTX*, DIGEST_NAMES.size()> templates = [] {
    std::array<EVP_MAC_CTX*, DIGEST_NAMES.size()> made{};
    EVP_MAC* hmac = EVP_MAC_fetch(nullptr, OSSL_MAC_NAME_HMAC, nullptr);
    if (hmac == nullptr) return made;
    for (std::size_t i = 0; i < made.size(); ++i) {
      EVP_MAC_CTX* context = EVP_MAC_CTX_new(hmac);
      const OSSL_PARAM params[] = {
          OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST,
                                           const_cast<char*>(DIGEST_NAMES[i]), 0),
          OSSL_PARAM_construct_end()};
      if (context != nullptr && EVP_MAC_CTX_set_params(context, params) != 1) {
        EVP_MAC_CTX_free(context);
        context = nullptr;
      }
      made[i] = context;
    }
    EVP_MAC_free(hmac);  // each context holds its own reference
    return made;
  }();
  return templates[digest_index(algorithm)];
}

// HMAC over `message` into `mac`; false when libcrypto fails. The copy that
// held the key is cleansed by libcrypto when freed.
bool compute_hmac(TotpAlgorithm algorithm, const SecretString& key, const unsigned char* message,
                  std::size_t message_length, unsigned char* mac, std::size_t& mac_length) {
  const EVP_MAC_CTX* blank = hmac_template(algorithm);
  if (blank == nullptr) return false;
  EVP_MAC_CTX* context = EVP_MAC_CTX_dup(blank);
  if (context == nullptr) return false;
  // Keys longer than the digest's block are hashed first (RFC 2104).
  const bool done = EVP_MAC_init(context, reinterpret_cast<const unsigned char*>(key.data()),
                                 key.size(), nullptr) == 1 &&
                    EVP_MAC_update(context, message, message_length) == 1 &&
                    EVP_MAC_final(context, mac, &mac_length, EVP_MAX_MD_SIZE) == 1;
  EVP_MAC_CTX_free(context);
  return done;
}

std::string decimal_code(std::uint32_t value, std::uint32_t digits) {
  std::string code(digits, '0');
  for (std::uint32_t i = digits; i > 0 && value != 0; --i) {
    code[i - 1] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return code;
}

std::string steam_code(std::uint32_t value, std::uint32_t digits) {
  std::string code;
  code.reserve(digits);
  for (std::uint32_t i = 0; i < digits; ++i) {
    code.push_back(STEAM_ALPHABET[value % STEAM_ALPHABET.size()]);
    value /= static_cast<std::uint32_t>(STEAM_ALPHABET.size());
  }
  return code;
}

}  // namespace

TotpResult<std::string> totp_code(const TotpParams& params, std::uint64_t now) {
  if (params.digits < 1 || params.digits > 10) return std::unexpected(TotpError::DigitsOutOfRange);
  if (params.period == 0) return std::unexpected(TotpError::PeriodZero);
  if (params.key.empty()) return std::unexpected(TotpError::SecretEmpty);

  const std::uint64_t counter = now / params.period;
  unsigned char moving_factor[8];
  for (int i = 0; i < 8; ++i)
    moving_factor[i] = static_cast<unsigned char>(counter >> (56 - 8 * i));

  unsigned char mac[EVP_MAX_MD_SIZE];
  std::size_t mac_length = 0;
  const bool computed = compute_hmac(params.algorithm, params.key, moving_factor,
                                     sizeof moving_factor, mac, mac_length);
  if (!computed || mac_length < 20) {
    wipe_bytes(mac, sizeof mac);
    return std::unexpected(TotpError::HmacFailed);
  }

  // Dynamic truncation (RFC 4226, section 5.3) over the whole mac.
  const unsigned offset = mac[mac_length - 1] & 0x0F;
  const std::uint32_t value = (static_cast<std::uint32_t>(mac[offset] & 0x7F) << 24) |
                              (static_cast<std::uint32_t>(mac[offset + 1]) << 16) |
                              (static_cast<std::uint32_t>(mac[offset + 2]) << 8) |
                              static_cast<std::uint32_t>(mac[offset + 3]);
  wipe_bytes(mac, sizeof mac);

  if (params.algorithm == TotpAlgorithm::Steam) return steam_code(value, params.digits);
  return decimal_code(value, params.digits);
}

std::uint64_t seconds_left(std::uint64_t period, std::uint64_t now) {
  return period - now % period;
}

TotpResult<TotpCodeNow> current_totp_code(std::string_view source, std::uint64_t now) {
  const auto params = parse_totp_source(source);
  if (!params) return std::unexpected(params.error());
  auto code = totp_code(*params, now);
  if (!code) return std::unexpected(code.error());
  return TotpCodeNow{std::move(*code), params->period, seconds_left(params->period, now)};
}

}  // namespace vantle::totp
