/*
 * Builds a fresh GLib option table on each call, with every option's storage pointer aimed at its
 * field in the caller's OptionValues, so parsing fills that struct directly.
 */
#include "launch/command_line.h"

namespace vantle {

std::vector<GOptionEntry> option_entries(OptionValues* values) {
  // Turns a pointer to member into the field's address; null is tested first because
  // `values->*member` needs a real object. The entries keep raw addresses, so `*values` must stay
  // in place until parsing ends.
  auto at = [values](auto member) -> gpointer {
    return values == nullptr ? nullptr : static_cast<gpointer>(&(values->*member));
  };
  // GLib is given no length and stops at the entry whose long name is null, so that one must stay
  // last.
  return {
      {"toggle", 0, 0, G_OPTION_ARG_NONE, at(&OptionValues::toggle),
       "Show the overlay, or hide it when it is shown", nullptr},
      {"show", 0, 0, G_OPTION_ARG_NONE, at(&OptionValues::show), "Show the overlay", nullptr},
      {"settings", 0, 0, G_OPTION_ARG_NONE, at(&OptionValues::settings), "Open the settings window",
       nullptr},
      {"quit", 0, 0, G_OPTION_ARG_NONE, at(&OptionValues::quit),
       "Quit the running Vantle (its session is wiped)", nullptr},
      {"version", 0, 0, G_OPTION_ARG_NONE, at(&OptionValues::version), "Print the version and exit",
       nullptr},
      // For the tests only.
      {"automation", 0, G_OPTION_FLAG_HIDDEN, G_OPTION_ARG_NONE, at(&OptionValues::automation),
       "Let WebDriver drive the pages (a separate instance)", nullptr},
      {"test-pages", 0, G_OPTION_FLAG_HIDDEN, G_OPTION_ARG_FILENAME, at(&OptionValues::test_pages),
       "Serve the pages of this directory in place of the built-in ones", "DIR"},
      // Anything that is not an option, so that it can be refused.
      {G_OPTION_REMAINING, 0, G_OPTION_FLAG_HIDDEN, G_OPTION_ARG_STRING_ARRAY,
       at(&OptionValues::remaining), nullptr, nullptr},
      {nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr},
  };
}

}  // namespace vantle
