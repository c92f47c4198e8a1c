import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { followTheme } from "../../web/assets/shared/theme-follow.js";
import {
  applyTheme,
  normalizeTheme,
  readStoredTheme,
  resolveTheme,
  storeTheme,
  themeFromMessage,
} from "../../web/assets/shared/theme.js";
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

describe("the theme a page draws in", () => {
  const cases = [
    { choice: "light", dark: true, drawn: "light" },
    { choice: "dark", dark: false, drawn: "dark" },
    { choice: "system", dark: true, drawn: "dark" },
    { choice: "system", dark: false, drawn: "light" },
    { choice: "neon", dark: true, drawn: "dark" },
  ];
  for (const { choice, dark, drawn } of cases) {
    test(`${choice} on a ${dark ? "dark" : "light"} desktop`, () => {
      assert.equal(resolveTheme(choice, dark), drawn);
      const doc = new FakeDocument();
      assert.equal(applyTheme(doc, choice, dark), normalizeTheme(choice));
      assert.equal(doc.documentElement.getAttribute("data-theme"), drawn);
      assert.equal(doc.body.getAttribute("data-theme"), drawn);
      assert.equal(doc.documentElement.style.colorScheme, drawn);
    });
  }
});

// A page's global object with local storage, a theme channel, the desktop's
// dark preference and a host that records what is emitted.
function fakePage({ stored = null, desktopDark = false } = {}) {
  const values = new Map(stored ? [["vantle.theme", stored]] : []);
  const listeners = new Map();
  const on = (target) => (type, listener) => listeners.set(`${target}:${type}`, listener);
  const channels = [];
  const preference = { matches: desktopDark, addEventListener: on("preference") };
  const scope = {
    localStorage: { getItem: (key) => values.get(key) ?? null, setItem: (key, value) => values.set(key, value) },
    matchMedia: (query) => (query === "(prefers-color-scheme: dark)" ? preference : null),
    addEventListener: on("window"),
    BroadcastChannel: class {
      constructor() {
        this.posted = [];
        this.addEventListener = on("channel");
        channels.push(this);
      }
      postMessage(message) {
        this.posted.push(message);
      }
    },
  };
  const emitted = [];
  const host = {
    listen: (name, handler) => listeners.set(`host:${name}`, handler),
    emit: (name, payload) => {
      emitted.push({ name, payload });
      return Promise.resolve(null);
    },
  };
  const fire = (key, event) => listeners.get(key)(event);
  const desktopTurns = (dark) => {
    preference.matches = dark;
    fire("preference:change", {});
  };
  return { scope, host, values, emitted, channels, fire, desktopTurns };
}

describe("following the theme", () => {
  function follow(options) {
    const fake = fakePage(options);
    const doc = new FakeDocument();
    const choices = [];
    const choose = followTheme({ doc, host: fake.host, scope: fake.scope, onChoice: (choice) => choices.push(choice) });
    const drawn = () => doc.body.getAttribute("data-theme");
    return { ...fake, doc, choices, choose, drawn };
  }

  test("starts with the stored choice, resolved on the desktop", () => {
    assert.equal(follow({ stored: "dark" }).drawn(), "dark");
    const page = follow({ stored: null, desktopDark: true });
    assert.equal(page.drawn(), "dark");
    assert.deepEqual(page.choices, ["system"]);
  });

  test("a system choice follows the desktop; a fixed one does not", () => {
    const page = follow({ desktopDark: false });
    page.desktopTurns(true);
    assert.equal(page.drawn(), "dark");
    page.desktopTurns(false);
    assert.equal(page.drawn(), "light");
    page.fire("host:theme-changed", { payload: { theme: "dark" } });
    page.desktopTurns(false);
    assert.equal(page.drawn(), "dark");
  });

  test("choices arrive by channel, host event and storage; others are ignored", () => {
    const page = follow({ desktopDark: true });
    page.fire("channel:message", { data: { theme: "light" } });
    assert.equal(page.drawn(), "light");
    page.fire("host:theme-changed", { payload: { theme: "blue" } });
    assert.equal(page.drawn(), "light");
    page.fire("window:storage", { key: "vantle.theme", newValue: "system" });
    assert.equal(page.drawn(), "dark");
    page.fire("window:storage", { key: "other", newValue: "light" });
    assert.equal(page.drawn(), "dark");
    assert.deepEqual(page.choices, ["system", "light", "system"]);
  });

  test("a choice made on the page is stored and announced", () => {
    const page = follow({ desktopDark: false });
    page.choose("dark");
    assert.equal(page.drawn(), "dark");
    assert.equal(page.values.get("vantle.theme"), "dark");
    assert.deepEqual(page.emitted, [{ name: "theme-changed", payload: { theme: "dark" } }]);
    assert.deepEqual(page.channels[0].posted, [{ theme: "dark" }]);
  });
});
