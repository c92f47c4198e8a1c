#include "totp/code.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace vantle::totp {
namespace {

const EVP_MD* digest_of(TotpAlgorithm algorithm) {
  switch (algorithm) {
    case TotpAlgorithm::Sha256:
      return EVP_sha256();
    case TotpAlgorithm::Sha512:
      return EVP_sha512();
    case TotpAlgorithm::Sha1:
    case TotpAlgorithm::Steam:
      return EVP_sha1();
  }
  return EVP_sha1();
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
  unsigned int mac_length = 0;
  // HMAC() hashes keys longer than the digest's block first (RFC 2104).
  const unsigned char* result =
      HMAC(digest_of(params.algorithm), params.key.data(), static_cast<int>(params.key.size()),
           moving_factor, sizeof moving_factor, mac, &mac_length);
  if (result == nullptr || mac_length < 20) {
    cleanse(mac, sizeof mac);
    return std::unexpected(TotpError::HmacFailed);
  }

  // Dynamic truncation (RFC 4226, section 5.3) over the whole mac.
  const unsigned offset = mac[mac_length - 1] & 0x0F;
  const std::uint32_t value = (static_cast<std::uint32_t>(mac[offset] & 0x7F) << 24) |
                              (static_cast<std::uint32_t>(mac[offset + 1]) << 16) |
                              (static_cast<std::uint32_t>(mac[offset + 2]) << 8) |
                              static_cast<std::uint32_t>(mac[offset + 3]);
  cleanse(mac, sizeof mac);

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
