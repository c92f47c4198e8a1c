/*
 * Reduces the four request flags to one LaunchRequest, ruling out combinations first.
 */
#include "launch/desktop_options.h"

namespace vantle {

std::expected<LaunchRequest, std::string> launch_request_of(const RequestOptions& options) {
  // Each flag counts 0 or 1: --show with --quit gives 2.
  const int given =
      int{options.toggle} + int{options.show} + int{options.settings} + int{options.quit};
  if (given > 1) return std::unexpected("give only one of --toggle, --show, --settings and --quit");
  if (options.toggle) return LaunchRequest::toggle;
  if (options.settings) return LaunchRequest::settings;
  if (options.quit) return LaunchRequest::quit;
  // Reached with --show or no flag.
  return LaunchRequest::show;
}

}  // namespace vantle
