/*
 * Finds out by a trial run of bubblewrap whether the web processes can be sandboxed, and keeps the
 * answer for the life of the process.
 */
#include "gtk/web_sandbox.h"

#include <glib.h>

#include <cstdio>
#include <string>

namespace vantle {
namespace {

// The bubblewrap that WebKit runs, with the namespaces it makes for a web
// process.
constexpr const char* BWRAP = "/usr/bin/bwrap";

// Runs /bin/true inside the namespaces and waits for it; why receives bubblewrap's error output,
// or the reason it could not be started.
bool probe_sandbox(std::string& why) {
  const char* argv[] = {BWRAP,
                        "--unshare-user",
                        "--unshare-pid",
                        "--unshare-ipc",
                        "--unshare-net",
                        "--unshare-uts",
                        "--ro-bind",
                        "/",
                        "/",
                        "--die-with-parent",
                        "/bin/true",
                        nullptr};
  gchar* error_text = nullptr;
  gint status = 0;
  GError* error = nullptr;
  const bool ran =
      g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_STDOUT_TO_DEV_NULL, nullptr,
                   nullptr, nullptr, &error_text, &status, &error);
  if (!ran) {
    why = error->message;
    g_error_free(error);
    return false;
  }
  why = error_text != nullptr ? error_text : "";
  g_free(error_text);
  while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
  // Only an exit status of 0 counts as usable; output on stderr alone does not fail the probe.
  return g_spawn_check_wait_status(status, nullptr);
}

}  // namespace

bool web_sandbox_usable() {
  // A static local is initialized once, even with several threads calling, so the probe runs and
  // the warning prints at most once.
  static const bool usable = [] {
    std::string why;
    if (probe_sandbox(why)) return true;
    std::fprintf(stderr,
                 "vantle: the pages run without WebKit's sandbox: this system does not let "
                 "bubblewrap make its namespaces (%s)\n",
                 why.empty() ? "no reason given" : why.c_str());
    return false;
  }();
  return usable;
}

}  // namespace vantle
