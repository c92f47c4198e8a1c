/*
 * Splits a query into pieces and decodes the name and value of each one separately, so an escaped
 * "&" or "=" stays part of the text.
 */
#include "url/form_urlencoded.h"

#include "core/text.h"
#include "url/percent_encoding.h"

namespace vantle {
namespace {

SecretString decode_component(std::string_view text) {
  SecretString with_spaces;
  with_spaces.reserve(text.size());
  // Done before percent-decoding, so that "%2B" still yields a real plus sign.
  for (char c : text) with_spaces.push_back(c == '+' ? ' ' : c);
  const SecretString decoded = percent_decode(with_spaces.view());
  return decode_utf8_lossy_secret(decoded.view());
}

}  // namespace

std::vector<QueryPair> parse_form_urlencoded(std::string_view query) {
  std::vector<QueryPair> pairs;
  std::size_t start = 0;
  while (start <= query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    const std::string_view piece = query.substr(start, end - start);
    if (!piece.empty()) {
      const std::size_t equals = piece.find('=');
      // Without "=", `equals` is npos and the whole piece becomes the name, with an empty value.
      const std::string_view name = piece.substr(0, equals);
      const std::string_view value =
          equals == std::string_view::npos ? std::string_view() : piece.substr(equals + 1);
      pairs.push_back({decode_component(name), decode_component(value)});
    }
    start = end + 1;
  }
  return pairs;
}

}  // namespace vantle
