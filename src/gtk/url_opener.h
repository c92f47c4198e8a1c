// Opens web, mail and telephone addresses with the desktop's default
// handler. Anything else (file:, javascript:, smb:, ...) is refused before
// a handler is looked up.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace vantle {

std::expected<void, std::string> open_url(std::string_view url);

}  // namespace vantle
