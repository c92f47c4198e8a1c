/*
 * Pulls a bw session key out of command output, and maps a region name to its server address. The
 * search over standard output and then standard error stops at the first stream that yields a key.
 * Within a stream, the text after the BW_SESSION marker is tried first, then the separate words.
 */
#include <algorithm>

#include "bw/bw_commands.h"
#include "core/text.h"

namespace vantle {
namespace {

bool is_session_token(std::string_view word) {
  return word.size() >= 20 && std::all_of(word.begin(), word.end(), [](char c) {
           return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  c == '+' || c == '/' || c == '=';
         });
}

// The candidate after BW_SESSION=, quoted or as a first word.
std::optional<std::string_view> candidate_after_marker(std::string_view text) {
  const auto marker = text.find("BW_SESSION");
  if (marker == std::string_view::npos) return std::nullopt;
  std::string_view rest = text.substr(marker + std::string_view("BW_SESSION").size());
  // Only the first equals sign splits name from value, so padding at the end of a key such as
  // `abc==` stays in it.
  const auto equals = rest.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  rest = trim(rest.substr(equals + 1));
  if (!rest.empty() && rest.front() == '"') {
    // Skips the whole run of opening quotes; when nothing else follows, the view becomes empty and
    // the missing closing quote gives no candidate.
    rest.remove_prefix(std::min(rest.find_first_not_of('"'), rest.size()));
    const auto closing = rest.find('"');
    if (closing == std::string_view::npos || closing == 0) return std::nullopt;
    return rest.substr(0, closing);
  }
  auto words = split_white_space(rest);
  if (words.empty()) return std::nullopt;
  return words.front();
}

}  // namespace

std::optional<SecretString> extract_session_token_from(std::string_view text) {
  text = trim(text);
  if (text.empty()) return std::nullopt;
  if (auto candidate = candidate_after_marker(text); candidate && is_session_token(*candidate)) {
    return SecretString(*candidate);
  }
  // Reached also when the marker was found but its candidate failed the check, so a bare key
  // elsewhere in the text still counts.
  for (std::string_view word : split_white_space(text)) {
    if (is_session_token(word)) return SecretString(word);
  }
  return std::nullopt;
}

std::optional<SecretString> extract_session_token(const CliOutput& output) {
  for (const SecretString* stream : {&output.standard_output, &output.standard_error}) {
    const SecretString decoded = decode_utf8_lossy_secret(stream->view());
    if (auto token = extract_session_token_from(decoded.view())) return token;
  }
  return std::nullopt;
}

std::optional<std::string_view> server_for_region(std::string_view region) {
  // Case and outer spaces don't matter: " EU " becomes "eu". An unknown region gives nullopt.
  const std::string key = ascii_lower(trim(region));
  if (key == "us" || key == "usa") return "https://vault.bitwarden.com";
  if (key == "eu") return "https://vault.bitwarden.eu";
  return std::nullopt;
}

}  // namespace vantle
