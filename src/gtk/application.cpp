#include "gtk/application.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/identity.h"
#include "gtk/activation_token.h"
#include "launch/command_line.h"
#include "launch/request_handover.h"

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

struct Run {
  LaunchHandlers handlers;
  bool started = false;
};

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

// The launcher (launch/launcher.h) has answered --version and refused
// mistakes, and found no running program to hand the request to; one may
// still have come up since, which the registration finds.
gint on_local_options(GApplication* application, GVariantDict* options, gpointer) {
  auto request = request_in(options);
  if (!request) {
    std::fprintf(stderr, "vantle: %s\n", request.error().c_str());
    return 1;
  }
  // From here on the windows' class and the data folders take the
  // application id. GDK took the class from the name while it read its own
  // options.
  const std::string id(APP_IDENTIFIER);
  g_set_prgname(id.c_str());
  std::string program_class = id;
  program_class.front() = g_ascii_toupper(program_class.front());
  gdk_set_program_class(program_class.c_str());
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
    g_application_command_line_printerr(
        command_line, "vantle: already running; test options apply to a new start only\n");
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
  Run run{std::move(handlers)};
  g_set_prgname("vantle");
  g_set_application_name(std::string(PRODUCT_NAME).c_str());
  auto* application =
      G_APPLICATION(g_object_new(vantle_application_get_type(), "application-id", id.c_str(),
                                 "flags", G_APPLICATION_HANDLES_COMMAND_LINE, nullptr));
  const std::vector<GOptionEntry> options = option_entries(nullptr);
  g_application_add_main_option_entries(application, options.data());
  g_application_set_option_context_summary(application, OPTIONS_SUMMARY);
  add_request_actions(application, &run);
  g_signal_connect(application, "handle-local-options", G_CALLBACK(on_local_options), &run);
  g_signal_connect(application, "command-line", G_CALLBACK(on_command_line), &run);
  const int status = g_application_run(application, argc, argv);
  g_object_unref(application);
  return status;
}

}  // namespace vantle
