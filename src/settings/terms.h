// Terms acceptance: recorded per terms version in the preferences, checked
// byte for byte, and the commands through which the pages read and change it.
#pragma once

#include <functional>
#include <string_view>

#include "host/host.h"
#include "settings/preferences.h"
#include "shell/dispatcher.h"

namespace vantle {

inline constexpr std::string_view TERMS_VERSION = "2026-02-16";

bool is_terms_version_accepted(PreferencesRecord& preferences, std::string_view version);

struct TermsContext {
  PreferencesRecord& preferences;
  Host& host;
};

void register_terms_commands(Dispatcher& dispatcher, TermsContext& context);

}  // namespace vantle
