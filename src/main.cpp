// build/vantle: the application on the GTK desktop.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "core/identity.h"
#include "gtk/desktop_options.h"
#include "gtk/gtk_host.h"
#include "shell/app.h"

namespace {

int fatal(const std::string& why) {
  std::fprintf(stderr, "Vantle could not run: %s\n", why.c_str());
  return 1;
}

int run(int argc, char** argv) {
  auto options = vantle::parse_desktop_options(argc, argv);
  if (!options) return fatal(options.error());
  if (!options->automation) {
    // With these set, the engine opens an inspector port even when nothing
    // may drive it; only an automation run may have one.
    g_unsetenv("WEBKIT_INSPECTOR_SERVER");
    g_unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER");
  }
  g_set_prgname(std::string(vantle::APP_IDENTIFIER).c_str());
  g_set_application_name(std::string(vantle::PRODUCT_NAME).c_str());
  int gtk_argc = 1;
  if (!gtk_init_check(&gtk_argc, &argv)) return fatal("no graphical display (is DISPLAY set?)");

  vantle::GtkHost host(std::move(*options));
  vantle::App app(host);
  host.connect(vantle::DesktopEvents{
      [&app](std::string_view command, vantle::Json args, std::string_view window,
             vantle::Reply reply) {
        app.invoke(command, std::move(args), window, std::move(reply));
      },
      [&app](std::string_view id) { app.on_tray_entry(id); },
      [&app](std::string_view label) { return app.on_close_requested(label); },
      [&app](std::string_view label) { app.on_window_destroyed(label); },
      [&app](bool pressed) { app.on_hotkey(pressed); },
  });
  if (auto started = app.start(); !started) return fatal(started.error());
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
  const int code = host.run();
  // Answers still queued for the session bus (the tray's "Quit" click
  // among them) go out before the process ends.
  if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
  }
  std::fflush(stdout);
  std::fflush(stderr);
  // Workers may be blocked on `bw` children; leave without unwinding them,
  // but not without their children.
  vantle::App::stop_running_children();
  _exit(code);
}

}  // namespace

int main(int argc, char** argv) { return run(argc, argv); }
