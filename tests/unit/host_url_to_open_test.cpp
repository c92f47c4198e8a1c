/*
 * Checks that url_to_open cuts a mailto address at its first ? or #, matching the scheme in any
 * case, and returns other texts unchanged, even one where mailto: appears only after the ?.
 */
#include <gtest/gtest.h>

#include "host/page_operation.h"

namespace vantle {
namespace {

TEST(UrlToOpen, MailAddressesLoseTheirQueryAndFragmentOthersAreKept) {
  struct Case {
    const char* url;
    const char* expected;
  };
  const Case cases[] = {
      {"mailto:a@b.example?attach=/home/u/.ssh/id_rsa", "mailto:a@b.example"},
      {"MailTo:a@b.example?subject=x&attach=%2Fetc%2Fpasswd#top", "MailTo:a@b.example"},
      {"mailto:a@b.example#f", "mailto:a@b.example"},
      {"mailto:a@b.example", "mailto:a@b.example"},
      {"https://site.example/?q=1#f", "https://site.example/?q=1#f"},
      {"tel:+123?x", "tel:+123?x"},
      {"no scheme?mailto:", "no scheme?mailto:"},
  };
  for (const auto& c : cases) EXPECT_EQ(url_to_open(c.url), c.expected) << c.url;
}

}  // namespace
}  // namespace vantle
