// vantle-desktop.so: the application on the GTK desktop, loaded by the
// launcher (src/main.cpp) when a start becomes the program.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <type_traits>

#include "core/process_hardening.h"
#include "gtk/application.h"
#include "gtk/gtk_host.h"
#include "launch/desktop_module.h"
#include "shell/app.h"

namespace {

// The program, built by the first start of the session.
struct Program {
  explicit Program(vantle::DesktopOptions options) : host(std::move(options)), app(host) {}
  vantle::GtkHost host;
  vantle::App app;
};

std::expected<void, std::string> start(std::unique_ptr<Program>& program,
                                       vantle::DesktopOptions options,
                                       vantle::LaunchRequest request) {
  program = std::make_unique<Program>(std::move(options));
  vantle::App& app = program->app;
  program->host.connect(vantle::DesktopEvents{
      [&app](std::string_view command, vantle::Json args, vantle::Reply reply) {
        app.invoke(command, std::move(args), std::move(reply));
      },
      [&app](std::string_view id) { app.on_tray_entry(id); },
      [&app](std::string_view label) { return app.on_close_requested(label); },
      [&app](std::string_view label) { app.on_window_destroyed(label); },
      [&app](bool pressed) { app.on_hotkey(pressed); },
      [&app](const vantle::ShortcutStatus& status) { app.on_shortcut_service_changed(status); },
      [&app] { return app.copy_may_land(); },
      [&app] { app.on_secret_copied(); },
      [&app] { app.on_screen_locked(); },
      [&app] { return app.site_icon_origin(); },
  });
  if (auto started = app.start(request); !started) return started;
  // A session that ends the program gets the quit sequence: the session
  // token is wiped before the exit.
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    g_unix_signal_add(
        signal,
        [](gpointer data) -> gboolean {
          static_cast<vantle::App*>(data)->quit();
          return G_SOURCE_REMOVE;
        },
        &app);
  }
  return {};
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int vantle_desktop_main(
    int argc, char** argv, const rlimit* users_core_limit) {
  static_assert(std::is_same_v<decltype(&vantle_desktop_main), vantle::DesktopEntry>);
  // What the browser of an address gets back (see url_opener).
  if (users_core_limit != nullptr) vantle::remember_users_core_limit(*users_core_limit);
  std::unique_ptr<Program> program;
  const int status = vantle::run_application(
      argc, argv,
      vantle::LaunchHandlers{
          [&program](vantle::DesktopOptions options, vantle::LaunchRequest request) {
            return start(program, std::move(options), request);
          },
          [&program](vantle::LaunchRequest request) { program->app.on_launch(request); },
      });
  const int code = status != 0 || program == nullptr ? status : program->host.exit_code();
  // Answers still queued for the session bus (the tray's "Quit" click
  // among them) go out before the process ends.
  if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
  }
  std::fflush(stdout);
  std::fflush(stderr);
  // Workers may be blocked on `bw` children; leave without unwinding them,
  // but not without their children, which could hang on for ever with the
  // session token in their environment.
  vantle::App::stop_running_children();
  _exit(code);
}
