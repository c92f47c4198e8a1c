// Where the overlay's site icons come from: the icon service of the server
// the account uses, so that a self-hosted or EU account never tells the US
// cloud which sites it has. The pages' content policy allows exactly this
// origin, and the overlay builds "<base>/<host>/icon.png" from the base.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantle {

struct SiteIconService {
  std::string origin;  // scheme, host and port, as a content policy names it
  std::string base;    // the address an icon's "/<host>/icon.png" follows

  friend bool operator==(const SiteIconService&, const SiteIconService&) = default;
};

// `server_url` as `bw status` reports it: none (the US cloud, bw's default),
// an address of the US or EU cloud, or a self-hosted server, whose icon
// service is "<server>/icons". nullopt for an address that is not an http or
// https URL with a plain host: such a page shows no icons.
std::optional<SiteIconService> site_icon_service(std::optional<std::string_view> server_url);

}  // namespace vantle
