/*
 * Checks how site_icon_service turns an account's server URL into the icon service of that server,
 * with one table row for each form of URL. A missing or blank URL and the US cloud give the same
 * fixed service, the EU cloud gives its own, and another http or https host gets one built from
 * its own address. A text that cannot serve as a base gives no service.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "settings/site_icon_service.h"

namespace vantle {
namespace {

TEST(SiteIconService, IsTheIconServiceOfTheAccountsServer) {
  const SiteIconService us{"https://icons.bitwarden.net", "https://icons.bitwarden.net"};
  const SiteIconService eu{"https://icons.bitwarden.eu", "https://icons.bitwarden.eu"};
  struct Case {
    const char* name;
    std::optional<std::string> server_url;
    // For a self-hosted server the first text ends after host and port, while the second keeps the
    // path and adds /icons. The row with port 8443 and path /bitwarden/ ends in :8443 and in
    // :8443/bitwarden/icons, without a doubled slash.
    std::optional<SiteIconService> expected;
  };
  const Case cases[] = {
      {"bw's default server", std::nullopt, us},
      {"blank", "  ", us},
      {"US cloud", "https://vault.bitwarden.com", us},
      {"US cloud, upper case, trailing slash", "HTTPS://Vault.Bitwarden.COM/", us},
      {"EU cloud", "https://vault.bitwarden.eu", eu},
      {"self-hosted", "https://vault.example.com",
       SiteIconService{"https://vault.example.com", "https://vault.example.com/icons"}},
      {"self-hosted with a port and a path", "https://nas.home:8443/bitwarden/",
       SiteIconService{"https://nas.home:8443", "https://nas.home:8443/bitwarden/icons"}},
      {"self-hosted on plain http", "http://127.0.0.1:8080",
       SiteIconService{"http://127.0.0.1:8080", "http://127.0.0.1:8080/icons"}},
      {"self-hosted IPv6", "https://[::1]",
       SiteIconService{"https://[::1]", "https://[::1]/icons"}},
      {"a look-alike of the cloud is self-hosted", "https://bitwarden.com.example.net",
       SiteIconService{"https://bitwarden.com.example.net",
                       "https://bitwarden.com.example.net/icons"}},
      {"a domain ending in the cloud's name is self-hosted", "https://notbitwarden.eu",
       SiteIconService{"https://notbitwarden.eu", "https://notbitwarden.eu/icons"}},
      {"not a URL", "vault.example.com", std::nullopt},
      {"another scheme", "ftp://vault.example.com", std::nullopt},
      {"a host that would end the policy's directive", "https://a;b.example", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(site_icon_service(c.server_url), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace vantle
