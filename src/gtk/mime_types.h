// The content type under which a page file is served. Module scripts are
// refused by the engine unless they come as JavaScript.
#pragma once

#include <string_view>

namespace vantle {

// By extension, ASCII case ignored; unknown ones are application/octet-stream.
std::string_view mime_type_for_path(std::string_view path);

}  // namespace vantle
