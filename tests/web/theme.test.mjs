import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { applyTheme, normalizeTheme, readStoredTheme, storeTheme, themeFromMessage } from "../../web/assets/shared/theme.js";
import { FakeDocument } from "./support/fake-dom.mjs";

describe("theme values", () => {
  const cases = [
    ["system", "system"],
    ["light", "light"],
    ["dark", "dark"],
    ["Dark", "system"],
    ["", "system"],
    [null, "system"],
    [undefined, "system"],
  ];
  for (const [value, expected] of cases) test(String(value), () => assert.equal(normalizeTheme(value), expected));

  test("messages carry a theme only when it is valid", () => {
    assert.equal(themeFromMessage({ theme: "dark" }), "dark");
    assert.equal(themeFromMessage({ theme: "blue" }), null);
    assert.equal(themeFromMessage("dark"), null);
    assert.equal(themeFromMessage(null), null);
  });
});

describe("stored theme", () => {
  test("round trip through storage", () => {
    const values = new Map();
    const storage = { getItem: (key) => values.get(key) ?? null, setItem: (key, value) => values.set(key, value) };
    storeTheme(storage, "dark");
    assert.equal(values.get("vantle.theme"), "dark");
    assert.equal(readStoredTheme(storage), "dark");
    values.set("vantle.theme", "neon");
    assert.equal(readStoredTheme(storage), "system");
  });
  test("refused storage counts as system", () => {
    const storage = {
      getItem() {
        throw new Error("SecurityError");
      },
      setItem() {
        throw new Error("QuotaExceededError");
      },
    };
    assert.equal(readStoredTheme(storage), "system");
    assert.doesNotThrow(() => storeTheme(storage, "dark"));
    assert.equal(readStoredTheme(null), "system");
  });
});

describe("applyTheme", () => {
  test("light and dark mark the body and the color scheme", () => {
    const doc = new FakeDocument();
    applyTheme(doc, "dark");
    assert.equal(doc.body.getAttribute("data-theme"), "dark");
    assert.equal(doc.documentElement.getAttribute("data-theme"), null);
    assert.equal(doc.documentElement.style.colorScheme, "dark");
  });
  test("the settings page marks the root too", () => {
    const doc = new FakeDocument();
    applyTheme(doc, "light", { markRoot: true });
    assert.equal(doc.body.getAttribute("data-theme"), "light");
    assert.equal(doc.documentElement.getAttribute("data-theme"), "light");
  });
  test("system removes the markers and follows the desktop", () => {
    const doc = new FakeDocument();
    applyTheme(doc, "dark", { markRoot: true });
    assert.equal(applyTheme(doc, "bogus", { markRoot: true }), "system");
    assert.equal(doc.body.getAttribute("data-theme"), null);
    assert.equal(doc.documentElement.getAttribute("data-theme"), null);
    assert.equal(doc.documentElement.style.colorScheme, "light dark");
  });
});
