import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { describe, test } from "node:test";

import { TERMS_DISPLAY_DATE, TERMS_VERSION } from "../../web/assets/shared/constants.js";

const source = (path) => readFileSync(new URL(`../../${path}`, import.meta.url), "utf8");

// The text of each numbered section of the terms page, by number.
function sections(html) {
  const found = new Map();
  const pattern = /<h2>(\d+)\. [^<]*<\/h2>([\s\S]*?)(?=<hr>|<\/article>)/gu;
  for (const [, number, body] of html.matchAll(pattern)) {
    found.set(Number(number), body.replace(/<[^>]+>/gu, " ").replace(/\s+/gu, " "));
  }
  return found;
}

describe("the terms describe the program", () => {
  const text = sections(source("web/terms.html"));
  const cases = [
    { section: 7, says: ["clearing the clipboard", "locking when the screen locks", "showing site icons"] },
    { section: 7, says: ["preferences.json.invalid"] },
    { section: 8, says: ["self-hosted server", "icon service of the server you signed in to", "Show site icons"] },
    { section: 8, saysNot: ["icons.bitwarden.net", "(USA or EU)"] },
    { section: 9, says: ["Clear clipboard", "only while it still holds what Vantle put there"] },
    { section: 11, says: ["Lock on screen lock", "screen locks", "goes to sleep", "sign out or quit"] },
  ];
  for (const { section, says = [], saysNot = [] } of cases) {
    test(`section ${section}: ${[...says, ...saysNot.map((t) => `not ${t}`)].join(", ")}`, () => {
      const body = text.get(section) ?? "";
      for (const phrase of says) assert.ok(body.includes(phrase), `section ${section} lacks "${phrase}"`);
      for (const phrase of saysNot) assert.ok(!body.includes(phrase), `section ${section} still says "${phrase}"`);
    });
  }
  test("sixteen sections", () => assert.deepEqual([...text.keys()], Array.from({ length: 16 }, (_, i) => i + 1)));
});

describe("the terms version", () => {
  test("the pages and the native gate hold the same version", () => {
    const native = /TERMS_VERSION = "([^"]+)"/u.exec(source("src/settings/terms.h"));
    assert.equal(native?.[1], TERMS_VERSION);
  });
  test("the display date names the version's day", () => {
    const day = new Date(`${TERMS_VERSION}T00:00:00Z`);
    assert.equal(day.toLocaleDateString("en-US", { dateStyle: "long", timeZone: "UTC" }), TERMS_DISPLAY_DATE);
  });
});
