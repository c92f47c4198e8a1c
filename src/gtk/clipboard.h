// Writes text to the system clipboard marked as a secret: beside the text
// targets it offers "x-kde-passwordManagerHint" = "secret", and it never
// asks a clipboard manager to keep the text. The process, not a window, owns
// the selection, so the text stays when the overlay hides.
#pragma once

#include <string_view>

namespace vantle {

// False when the clipboard could not be taken.
bool write_secret_text(std::string_view text);

}  // namespace vantle
