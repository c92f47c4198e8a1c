// The command line of build/vantle: its options and their help texts, in one
// table for both readers: the launcher, which parses it without GTK, and the
// desktop program's GtkApplication.
#pragma once

#include <glib.h>

#include <vector>

namespace vantle {

// Where GOptionContext stores what it parsed (the launcher's reading).
struct OptionValues {
  gboolean toggle = FALSE;
  gboolean show = FALSE;
  gboolean settings = FALSE;
  gboolean quit = FALSE;
  gboolean version = FALSE;
  gboolean automation = FALSE;
  char* test_pages = nullptr;
  char** remaining = nullptr;
};

// The option entries, ending with the empty one; with `values` null they
// store nothing (GApplication collects them into its options dictionary).
std::vector<GOptionEntry> option_entries(OptionValues* values);

inline constexpr const char* OPTIONS_SUMMARY =
    "Keyboard access to your Bitwarden vault. A second start acts on the running Vantle;\n"
    "bind \"vantle --toggle\" to a key in your desktop's keyboard settings.";

}  // namespace vantle
