#include "launch/launcher.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "core/identity.h"
#include "launch/command_line.h"
#include "launch/desktop_options.h"
#include "launch/request_handover.h"

namespace vantle {
namespace {

// The parsed command line, freed with the reading.
struct Reading {
  OptionValues values;
  GOptionContext* context = nullptr;
  ~Reading() {
    g_free(values.test_pages);
    g_strfreev(values.remaining);
    if (context != nullptr) g_option_context_free(context);
  }
};

RequestOptions requested(const OptionValues& values) {
  return RequestOptions{values.toggle != FALSE, values.show != FALSE, values.settings != FALSE,
                        values.quit != FALSE};
}

// Status 0 or 1 when the start ends here, nothing when it goes on.
std::optional<int> answer_without_program(const OptionValues& values) {
  if (values.version) {
    std::printf("%s %s\n", std::string(PRODUCT_NAME).c_str(), std::string(PRODUCT_VERSION).c_str());
    return 0;
  }
  if (auto request = launch_request_of(requested(values)); !request) {
    std::fprintf(stderr, "vantle: %s\n", request.error().c_str());
    return 1;
  }
  if (values.remaining != nullptr && values.remaining[0] != nullptr) {
    std::fprintf(stderr, "vantle: unexpected argument \"%s\" (see vantle --help)\n",
                 values.remaining[0]);
    return 1;
  }
  if (values.test_pages != nullptr && *values.test_pages == '\0') {
    std::fprintf(stderr, "vantle: --test-pages needs a directory\n");
    return 1;
  }
  return std::nullopt;
}

}  // namespace

int run_launcher(int argc, char** argv, const std::function<int(int, char**)>& run_program) {
  // Before anything else: GTK takes the startup id out of the environment.
  const LauncherIds launcher = launcher_ids_of_environment();
  g_set_prgname("vantle");
  Reading reading;
  std::vector<GOptionEntry> entries = option_entries(&reading.values);
  reading.context = g_option_context_new(nullptr);
  g_option_context_set_summary(reading.context, OPTIONS_SUMMARY);
  g_option_context_add_main_entries(reading.context, entries.data(), nullptr);
  // The parser reorders and shortens the vector it is given: a copy, so the
  // program gets the command line as it came.
  std::vector<char*> copy(argv, argv + argc);
  int copy_count = argc;
  char** copy_argv = copy.data();
  GError* error = nullptr;
  if (!g_option_context_parse(reading.context, &copy_count, &copy_argv, &error)) {
    std::fprintf(stderr, "%s\n", error->message);
    g_error_free(error);
    return 1;
  }
  if (auto answered = answer_without_program(reading.values)) return *answered;

  // A test run of its own never hands over.
  if (!reading.values.automation) {
    auto request = launch_request_of(requested(reading.values));
    switch (hand_over_request(*request, launcher)) {
      case Handover::delivered:
        if (reading.values.test_pages != nullptr) {
          std::fprintf(stderr, "vantle: already running; test options apply to a new start only\n");
        }
        return 0;
      case Handover::nobody_running:
        // Nothing runs that could quit.
        if (*request == LaunchRequest::quit) return 0;
        break;
      case Handover::not_delivered:
        break;
    }
  }
  return run_program(argc, argv);
}

}  // namespace vantle
