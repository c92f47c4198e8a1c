import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { copyShortcutFor, isToggleShortcut, typeShortcutFor } from "../../web/assets/overlay/keys.js";
import { placeholderTips } from "../../web/assets/overlay/tips.js";
import { isMacUserAgent, isSettingsShortcut, isWindowsUserAgent } from "../../web/assets/shared/platform.js";

const LINUX = "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15";
const MAC = "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0) AppleWebKit/605.1.15";
const WINDOWS = "Mozilla/5.0 (Windows NT 10.0; Win64; x64)";

function key(key, modifiers = {}) {
  return { key, code: "", ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, ...modifiers };
}

describe("copyShortcutFor", () => {
  const cases = [
    { name: "Ctrl+C elsewhere", event: key("c", { ctrlKey: true }), mac: false, expected: "secondary" },
    { name: "Ctrl+T elsewhere", event: key("t", { ctrlKey: true }), mac: false, expected: "one-time" },
    { name: "Ctrl+O elsewhere", event: key("o", { ctrlKey: true }), mac: false, expected: "open" },
    { name: "upper-case key", event: key("C", { ctrlKey: true }), mac: false, expected: "secondary" },
    { name: "Ctrl+Shift+C is not a copy", event: key("C", { ctrlKey: true, shiftKey: true }), mac: false, expected: null },
    { name: "Ctrl+Alt+T is not a copy", event: key("t", { ctrlKey: true, altKey: true }), mac: false, expected: null },
    { name: "Ctrl+Meta+C elsewhere", event: key("c", { ctrlKey: true, metaKey: true }), mac: false, expected: null },
    { name: "Meta+C elsewhere", event: key("c", { metaKey: true }), mac: false, expected: null },
    { name: "Cmd+C on a Mac", event: key("c", { metaKey: true }), mac: true, expected: "secondary" },
    { name: "Ctrl+C on a Mac", event: key("c", { ctrlKey: true }), mac: true, expected: null },
    { name: "Cmd+Ctrl+C on a Mac", event: key("c", { metaKey: true, ctrlKey: true }), mac: true, expected: null },
    { name: "plain c", event: key("c"), mac: false, expected: null },
    { name: "Ctrl+X", event: key("x", { ctrlKey: true }), mac: false, expected: null },
    // Other layouts: the physical key when the character is not a Latin letter.
    { name: "Russian Ctrl+C", event: { ...key("с", { ctrlKey: true }), code: "KeyC" }, mac: false, expected: "secondary" },
    { name: "Greek Ctrl+T", event: { ...key("τ", { ctrlKey: true }), code: "KeyT" }, mac: false, expected: "one-time" },
    { name: "Hebrew Ctrl+O", event: { ...key("ם", { ctrlKey: true }), code: "KeyO" }, mac: false, expected: "open" },
    { name: "Arabic Cmd+C on a Mac", event: { ...key("ؤ", { metaKey: true }), code: "KeyC" }, mac: true, expected: "secondary" },
    { name: "Russian Ctrl+Shift+C is not a copy", event: { ...key("С", { ctrlKey: true, shiftKey: true }), code: "KeyC" }, mac: false, expected: null },
    { name: "Russian Ctrl on another key", event: { ...key("ч", { ctrlKey: true }), code: "KeyX" }, mac: false, expected: null },
    // A Latin layout's own letter wins over the key's place (Dvorak's C sits on KeyI, its J on KeyC).
    { name: "Dvorak Ctrl+C", event: { ...key("c", { ctrlKey: true }), code: "KeyI" }, mac: false, expected: "secondary" },
    { name: "Dvorak Ctrl+J on the C key", event: { ...key("j", { ctrlKey: true }), code: "KeyC" }, mac: false, expected: null },
    { name: "a digit key is no letter", event: { ...key("ç", { ctrlKey: true }), code: "Digit9" }, mac: false, expected: null },
  ];
  for (const { name, event, mac, expected } of cases) {
    test(name, () => assert.equal(copyShortcutFor(event, { mac }), expected));
  }
});

describe("typeShortcutFor", () => {
  const cases = [
    { name: "Shift+Enter", event: key("Enter", { shiftKey: true }), mac: false, expected: "primary" },
    { name: "Shift+Enter on a Mac", event: key("Enter", { shiftKey: true }), mac: true, expected: "primary" },
    { name: "plain Enter copies instead", event: key("Enter"), mac: false, expected: null },
    { name: "Ctrl+Shift+Enter", event: key("Enter", { shiftKey: true, ctrlKey: true }), mac: false, expected: null },
    { name: "Alt+Shift+Enter", event: key("Enter", { shiftKey: true, altKey: true }), mac: false, expected: null },
    { name: "Ctrl+Shift+V", event: key("V", { ctrlKey: true, shiftKey: true }), mac: false, expected: "login" },
    { name: "Cmd+Shift+V on a Mac", event: key("V", { metaKey: true, shiftKey: true }), mac: true, expected: "login" },
    { name: "Ctrl+Shift+V on a Mac", event: key("V", { ctrlKey: true, shiftKey: true }), mac: true, expected: null },
    { name: "Ctrl+V pastes", event: key("v", { ctrlKey: true }), mac: false, expected: null },
    { name: "Ctrl+Alt+Shift+V", event: key("V", { ctrlKey: true, shiftKey: true, altKey: true }), mac: false, expected: null },
    { name: "Shift+V types a letter", event: key("V", { shiftKey: true }), mac: false, expected: null },
    // Other layouts: the physical V key.
    { name: "Russian Ctrl+Shift+V", event: { ...key("М", { ctrlKey: true, shiftKey: true }), code: "KeyV" }, mac: false, expected: "login" },
    { name: "Greek Ctrl+Shift+V", event: { ...key("Ω", { ctrlKey: true, shiftKey: true }), code: "KeyV" }, mac: false, expected: "login" },
    { name: "Dvorak V is a Latin letter elsewhere", event: { ...key("K", { ctrlKey: true, shiftKey: true }), code: "KeyV" }, mac: false, expected: null },
  ];
  for (const { name, event, mac, expected } of cases) {
    test(name, () => assert.equal(typeShortcutFor(event, { mac }), expected));
  }
});

describe("toggle and settings shortcuts", () => {
  test("Alt+Shift+P in either case", () => {
    assert.equal(isToggleShortcut(key("P", { altKey: true, shiftKey: true })), true);
    assert.equal(isToggleShortcut(key("p", { altKey: true, shiftKey: true })), true);
    assert.equal(isToggleShortcut(key("P", { shiftKey: true })), false);
    assert.equal(isToggleShortcut({ ...key("З", { altKey: true, shiftKey: true }), code: "KeyP" }), true);
    assert.equal(isToggleShortcut({ ...key("Π", { altKey: true, shiftKey: true }), code: "KeyP" }), true);
    assert.equal(isToggleShortcut({ ...key("З", { shiftKey: true }), code: "KeyP" }), false);
    assert.equal(isToggleShortcut({ ...key("R", { altKey: true, shiftKey: true }), code: "KeyP" }), false);
  });
  const cases = [
    { name: "Meta+comma anywhere", event: key(",", { metaKey: true }), ua: LINUX, expected: true },
    { name: "Meta+comma by code", event: { ...key("<", { metaKey: true }), code: "Comma" }, ua: LINUX, expected: true },
    { name: "Ctrl+comma on Linux", event: key(",", { ctrlKey: true }), ua: LINUX, expected: false },
    { name: "Ctrl+comma on Windows", event: key(",", { ctrlKey: true }), ua: WINDOWS, expected: true },
    { name: "plain comma", event: key(","), ua: WINDOWS, expected: false },
  ];
  for (const { name, event, ua, expected } of cases) {
    test(name, () => assert.equal(isSettingsShortcut(event, ua), expected));
  }
  test("platform detection", () => {
    assert.equal(isMacUserAgent(MAC), true);
    assert.equal(isMacUserAgent(LINUX), false);
    assert.equal(isWindowsUserAgent(WINDOWS), true);
    assert.equal(isWindowsUserAgent(undefined), false);
  });
});

describe("placeholderTips", () => {
  test("eight tips in order, Ctrl outside a Mac", () => {
    assert.deepEqual(placeholderTips(LINUX), [
      "Start typing to search!",
      "Tip: Press ENTER to copy selected password",
      "Tip: Ctrl + C copies username/email",
      "Tip: Shift + ENTER types the password",
      "Tip: Ctrl + Shift + V types username and password",
      "Tip: Ctrl + T copies TOTP instantly",
      "Tip: Ctrl + O opens URL",
      "Tip: Arrow Up/Down changes selection",
    ]);
  });
  test("Cmd on a Mac", () => {
    assert.equal(placeholderTips(MAC)[2], "Tip: Cmd + C copies username/email");
    assert.equal(placeholderTips(MAC)[4], "Tip: Cmd + Shift + V types username and password");
  });
});
