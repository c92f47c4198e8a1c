// Terms acceptance: recorded per terms version in the preferences, checked
// byte for byte, and the commands through which the pages read and change it.
// Windows are the application's: accepting asks it, through the context, to
// carry on to the overlay.
#pragma once

#include <functional>
#include <string_view>

#include "command/dispatcher.h"
#include "core/clock.h"
#include "preferences/store.h"

namespace vantle {

inline constexpr std::string_view TERMS_VERSION = "2026-12-17";

bool is_terms_version_accepted(PreferencesRecord& preferences, std::string_view version);

struct TermsContext {
  PreferencesRecord& preferences;
  const Clock& clock;
  // Announces the acceptance to the pages and brings the overlay up without
  // the terms gate; hides the terms window first when asked to.
  std::function<void(bool hide_terms_window)> continue_to_overlay;
  std::function<void()> hide_terms_window;
};

void register_terms_commands(Dispatcher& dispatcher, TermsContext& context);

}  // namespace vantle
