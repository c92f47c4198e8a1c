#include "gtk/application.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <string>

#include "core/identity.h"
#include "gtk/activation_token.h"
#include "gtk/request_handover.h"

// GtkApplication forwards the launcher's DESKTOP_STARTUP_ID to the running
// instance; this subclass adds the Wayland launcher's XDG_ACTIVATION_TOKEN,
// and the running instance uses it whichever way a request arrives (a
// forwarded command line or an application action).
struct VantleApplication {
  GtkApplication parent;
};
struct VantleApplicationClass {
  GtkApplicationClass parent_class;
};
G_DEFINE_TYPE(VantleApplication, vantle_application, GTK_TYPE_APPLICATION)

namespace {

void add_activation_token(GApplication* application, GVariantBuilder* builder) {
  G_APPLICATION_CLASS(vantle_application_parent_class)->add_platform_data(application, builder);
  const char* token = g_getenv("XDG_ACTIVATION_TOKEN");
  if (token != nullptr && *token != '\0' && g_utf8_validate(token, -1, nullptr)) {
    g_variant_builder_add(builder, "{sv}", vantle::ACTIVATION_TOKEN_KEY,
                          g_variant_new_string(token));
  }
}

// GTK takes the startup id first; a token, where there is one, replaces it.
void use_launcher_token(GApplication* application, GVariant* platform_data) {
  G_APPLICATION_CLASS(vantle_application_parent_class)->before_emit(application, platform_data);
  const char* token = nullptr;
  if (platform_data != nullptr &&
      g_variant_lookup(platform_data, vantle::ACTIVATION_TOKEN_KEY, "&s", &token)) {
    vantle::use_activation_token(token);
  }
}

}  // namespace

static void vantle_application_class_init(VantleApplicationClass* klass) {
  G_APPLICATION_CLASS(klass)->add_platform_data = add_activation_token;
  G_APPLICATION_CLASS(klass)->before_emit = use_launcher_token;
}

static void vantle_application_init(VantleApplication*) {}

namespace vantle {
namespace {

const GOptionEntry OPTIONS[] = {
    {"toggle", 0, 0, G_OPTION_ARG_NONE, nullptr, "Show the overlay, or hide it when it is shown",
     nullptr},
    {"show", 0, 0, G_OPTION_ARG_NONE, nullptr, "Show the overlay", nullptr},
    {"settings", 0, 0, G_OPTION_ARG_NONE, nullptr, "Open the settings window", nullptr},
    {"quit", 0, 0, G_OPTION_ARG_NONE, nullptr, "Quit the running Vantle (its session is wiped)",
     nullptr},
    {"version", 0, 0, G_OPTION_ARG_NONE, nullptr, "Print the version and exit", nullptr},
    // For the tests only.
    {"automation", 0, G_OPTION_FLAG_HIDDEN, G_OPTION_ARG_NONE, nullptr,
     "Let WebDriver drive the pages (a separate instance)", nullptr},
    {"test-pages", 0, G_OPTION_FLAG_HIDDEN, G_OPTION_ARG_FILENAME, nullptr,
     "Serve the pages of this directory in place of the built-in ones", "DIR"},
    // Anything that is not an option, so that it can be refused.
    {G_OPTION_REMAINING, 0, G_OPTION_FLAG_HIDDEN, G_OPTION_ARG_STRING_ARRAY, nullptr, nullptr,
     nullptr},
    {nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr},
};

struct Run {
  LaunchHandlers handlers;
  LauncherIds launcher;
  bool started = false;
};

constexpr const char* TEST_OPTIONS_IGNORED =
    "vantle: already running; test options apply to a new start only";

bool has(GVariantDict* options, const char* name) { return g_variant_dict_contains(options, name); }

std::expected<LaunchRequest, std::string> request_in(GVariantDict* options) {
  return launch_request_of(RequestOptions{has(options, "toggle"), has(options, "show"),
                                          has(options, "settings"), has(options, "quit")});
}

DesktopOptions desktop_options_in(GVariantDict* options) {
  DesktopOptions desktop;
  desktop.automation = has(options, "automation");
  const char* pages = nullptr;
  if (g_variant_dict_lookup(options, "test-pages", "^&ay", &pages) && pages != nullptr &&
      *pages != '\0') {
    desktop.test_pages = pages;
  }
  return desktop;
}

// Before the bus: options that need no running program, and the checks that
// decide whether this start can run one.
gint on_local_options(GApplication* application, GVariantDict* options, gpointer data) {
  auto* run = static_cast<Run*>(data);
  if (has(options, "version")) {
    std::printf("%s %s\n", std::string(PRODUCT_NAME).c_str(), std::string(PRODUCT_VERSION).c_str());
    return 0;
  }
  auto request = request_in(options);
  if (!request) {
    std::fprintf(stderr, "vantle: %s\n", request.error().c_str());
    return 1;
  }
  const char** stray = nullptr;
  if (g_variant_dict_lookup(options, G_OPTION_REMAINING, "^a&s", &stray)) {
    if (stray != nullptr && stray[0] != nullptr) {
      std::fprintf(stderr, "vantle: unexpected argument \"%s\" (see vantle --help)\n", stray[0]);
    }
    g_free(stray);
    return 1;
  }
  // From here on the windows' class and the data folders take the
  // application id; the help above spoke of the command. GDK took the
  // class from the name while it read its own options.
  const std::string id(APP_IDENTIFIER);
  g_set_prgname(id.c_str());
  std::string program_class = id;
  program_class.front() = g_ascii_toupper(program_class.front());
  gdk_set_program_class(program_class.c_str());
  if (has(options, "test-pages") && !desktop_options_in(options).test_pages) {
    std::fprintf(stderr, "vantle: --test-pages needs a directory\n");
    return 1;
  }
  // A later start ends here, before GTK and the display: the request goes
  // straight to the running program. A test run of its own never hands over.
  if (!has(options, "automation")) {
    switch (hand_over_request(*request, run->launcher)) {
      case Handover::delivered:
        if (has(options, "test-pages")) std::fprintf(stderr, "%s\n", TEST_OPTIONS_IGNORED);
        return 0;
      case Handover::nobody_running:
        // Nothing runs that could quit.
        if (*request == LaunchRequest::quit) return 0;
        break;
      case Handover::not_delivered:
        break;
    }
  }
  if (has(options, "automation")) {
    // The process WebDriver started must be the one it drives.
    g_application_set_flags(application, GApplicationFlags(g_application_get_flags(application) |
                                                           G_APPLICATION_NON_UNIQUE));
  } else {
    // With these set, the engine opens an inspector port even when nothing
    // may drive it; only an automation run may have one.
    g_unsetenv("WEBKIT_INSPECTOR_SERVER");
    g_unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER");
  }
  // On a Wayland session the windows go through XWayland when it is there:
  // only an X11 window can be frameless without the compositor's title bar,
  // kept above others and placed by the program. A desktop without
  // XWayland gets native windows; a GDK_BACKEND the user set wins.
  if (g_getenv("GDK_BACKEND") == nullptr) gdk_set_allowed_backends("x11,wayland");
  // The first start becomes the program during registration, which needs
  // the display; say plainly when there is none.
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(
        stderr,
        "Vantle could not run: no graphical display (is DISPLAY or WAYLAND_DISPLAY set?)\n");
    return 1;
  }
  GError* error = nullptr;
  if (!g_application_register(application, nullptr, &error)) {
    std::fprintf(stderr, "Vantle could not run: %s\n", error->message);
    g_error_free(error);
    return 1;
  }
  // Nothing runs that could quit.
  if (*request == LaunchRequest::quit && !g_application_get_is_remote(application)) return 0;
  return -1;
}

gint on_command_line(GApplication* application, GApplicationCommandLine* command_line,
                     gpointer data) {
  auto* run = static_cast<Run*>(data);
  GVariantDict* options = g_application_command_line_get_options_dict(command_line);
  auto request = request_in(options);
  if (!request) {
    g_application_command_line_printerr(command_line, "vantle: %s\n", request.error().c_str());
    return 1;
  }

  if (!run->started) {
    run->started = true;
    // A tray program: it runs on without windows until it is asked to quit.
    g_application_hold(application);
    if (const char* token = g_getenv("XDG_ACTIVATION_TOKEN")) {
      use_activation_token(token);
      g_unsetenv("XDG_ACTIVATION_TOKEN");
    }
    auto started = run->handlers.start(desktop_options_in(options), *request);
    if (!started) {
      std::fprintf(stderr, "Vantle could not run: %s\n", started.error().c_str());
      g_application_release(application);
      return 1;
    }
    return 0;
  }

  if (has(options, "automation") || has(options, "test-pages")) {
    g_application_command_line_printerr(command_line, "%s\n", TEST_OPTIONS_IGNORED);
  }
  run->handlers.forward(*request);
  return 0;
}

// A request handed over by a later start (hand_over_request).
void on_action(GSimpleAction* action, GVariant*, gpointer data) {
  auto* run = static_cast<Run*>(data);
  auto request = request_of_action(g_action_get_name(G_ACTION(action)));
  if (run->started && request) run->handlers.forward(*request);
}

void add_request_actions(GApplication* application, Run* run) {
  for (LaunchRequest request :
       {LaunchRequest::show, LaunchRequest::toggle, LaunchRequest::settings, LaunchRequest::quit}) {
    const std::string name(action_name(request));
    GSimpleAction* action = g_simple_action_new(name.c_str(), nullptr);
    g_signal_connect(action, "activate", G_CALLBACK(on_action), run);
    g_action_map_add_action(G_ACTION_MAP(application), G_ACTION(action));
    g_object_unref(action);
  }
}

}  // namespace

int run_application(int argc, char** argv, LaunchHandlers handlers) {
  const std::string id(APP_IDENTIFIER);
  Run run{std::move(handlers), launcher_ids_of_environment()};
  g_set_prgname("vantle");
  g_set_application_name(std::string(PRODUCT_NAME).c_str());
  auto* application =
      G_APPLICATION(g_object_new(vantle_application_get_type(), "application-id", id.c_str(),
                                 "flags", G_APPLICATION_HANDLES_COMMAND_LINE, nullptr));
  g_application_add_main_option_entries(application, OPTIONS);
  g_application_set_option_context_summary(
      application,
      "Keyboard access to your Bitwarden vault. A second start acts on the running Vantle;\n"
      "bind \"vantle --toggle\" to a key in your desktop's keyboard settings.");
  add_request_actions(application, &run);
  g_signal_connect(application, "handle-local-options", G_CALLBACK(on_local_options), &run);
  g_signal_connect(application, "command-line", G_CALLBACK(on_command_line), &run);
  const int status = g_application_run(application, argc, argv);
  g_object_unref(application);
  return status;
}

}  // namespace vantle
