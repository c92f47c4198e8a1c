import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { openableAddress, parseItemUrl, siteHost, siteIconUrl } from "../../web/assets/overlay/item-url.js";

describe("parseItemUrl", () => {
  const cases = [
    { input: "", expected: null },
    { input: "   ", expected: null },
    { input: null, expected: null },
    { input: "https://github.com/login", expected: { href: "https://github.com/login", display: "github.com" } },
    { input: "  www.Example.com/path ", expected: { href: "https://www.example.com/path", display: "example.com" } },
    { input: "WWW.example.com", expected: { href: "https://www.example.com/", display: "example.com" } },
    { input: "http://WWW.example.com:8080/x", expected: { href: "http://www.example.com:8080/x", display: "example.com" } },
    { input: "localhost:8080", expected: { href: "https://localhost:8080/", display: "localhost" } },
    { input: "LOCALHOST:abc", expected: null },
    { input: "nas.local:5001/login?x=1#top", expected: { href: "https://nas.local:5001/login?x=1#top", display: "nas.local" } },
    { input: "example.com:notaport", expected: null },
    { input: "example.com", expected: { href: "https://example.com/", display: "example.com" } },
    { input: "mailto:me@example.com", expected: { href: "mailto:me@example.com", display: "mailto:me@example.com" } },
    { input: " tel:+123 ", expected: { href: "tel:+123", display: "tel:+123" } },
    { input: "ftp://files.example.com/a", expected: { href: "ftp://files.example.com/a", display: "ftp://files.example.com/a" } },
    { input: "androidapp://com.example.app", expected: { href: "androidapp://com.example.app", display: "androidapp://com.example.app" } },
    { input: "javascript:alert(1)", expected: null },
    { input: "JavaScript://%0aalert(1)", expected: null },
    { input: "data:text/html,<b>x</b>", expected: null },
    { input: "vbscript:msgbox", expected: null },
    { input: "https://", expected: null },
    { input: "http:///nohost", expected: { href: "http://nohost/", display: "nohost" } },
    { input: "has space.com", expected: null },
  ];
  for (const { input, expected } of cases) {
    test(JSON.stringify(input), () => assert.deepEqual(parseItemUrl(input), expected));
  }
});

describe("openableAddress", () => {
  const cases = [
    { name: "first URL only", urls: ["example.com", "https://other.test"], expected: "https://example.com/" },
    { name: "mailto may open", urls: ["mailto:a@b.c"], expected: "mailto:a@b.c" },
    { name: "mailto without its query", urls: ["mailto:ada@example.org?attach=/etc/passwd"], expected: "mailto:ada@example.org" },
    { name: "mailto without headers and fragment", urls: ["MAILTO:a@b.c,d@e.f?cc=x&body=y#z"], expected: "mailto:a@b.c,d@e.f" },
    { name: "mailto with only a query", urls: ["mailto:?to=a@b.c&attach=x"], expected: null },
    { name: "an encoded question mark is part of the address", urls: ["mailto:a%3Fb@c.d"], expected: "mailto:a%3Fb@c.d" },
    { name: "other schemes stay closed", urls: ["file:///etc/passwd"], expected: null },
    { name: "smb stays closed", urls: ["smb://server/share"], expected: null },
    { name: "unparsable first URL", urls: ["javascript:x", "https://ok.test"], expected: null },
    { name: "no URLs", urls: [], expected: null },
  ];
  for (const { name, urls, expected } of cases) {
    test(name, () => assert.equal(openableAddress({ urls }), expected));
  }
  test("no item", () => assert.equal(openableAddress(null), null));
});

describe("siteHost", () => {
  const cases = [
    { name: "scheme added", item: { urls: ["github.com/login"] }, expected: "github.com" },
    { name: "port kept", item: { urls: ["http://nas.local:5001"] }, expected: "nas.local:5001" },
    { name: "upper-case scheme not doubled", item: { urls: ["HTTPS://Example.COM"] }, expected: "example.com" },
    { name: "blank entries skipped", item: { urls: ["  ", "https://second.test/x"] }, expected: "second.test" },
    { name: "first parsable wins", item: { urls: ["bad host", "ok.test"] }, expected: "ok.test" },
    { name: "name with a dot", item: { name: " Example.org ", urls: [] }, expected: "example.org" },
    { name: "name that is no host", item: { name: "my bank.com login", urls: [] }, expected: null },
    { name: "name without a dot", item: { name: "Router", urls: [] }, expected: null },
    { name: "nothing at all", item: {}, expected: null },
  ];
  for (const { name, item, expected } of cases) {
    test(name, () => assert.equal(siteHost(item), expected));
  }
  test("icon address", () =>
    assert.equal(
      siteIconUrl("https://vault.example.com/icons", "nas.local:5001"),
      "https://vault.example.com/icons/nas.local:5001/icon.png",
    ));
});
