import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { renderHotkeyLabel } from "../../web/assets/settings/hotkey-label.js";
import { keyNameFromEvent, shortcutFromKeyEvent } from "../../web/assets/settings/shortcut.js";

describe("renderHotkeyLabel", () => {
  const cases = [
    { input: "CommandOrControl+Shift+P", mac: false, expected: "⌃⇧P" },
    { input: "CommandOrControl+Shift+P", mac: true, expected: "⌘⇧P" },
    { input: "Alt+Shift+P", mac: false, expected: "⌥⇧P" },
    { input: " option + shift + k ", mac: false, expected: "⌥⇧K" },
    { input: "Meta+Alt+Space", mac: false, expected: "⊞⌥␣" },
    { input: "Meta+Alt+Space", mac: true, expected: "⌘⌥␣" },
    { input: "Super+Control+F5", mac: false, expected: "⊞⌃F5" },
    { input: "Shift+Command+ArrowUp", mac: false, expected: "⇧⌘↑" },
    { input: "Control+Alt+Numpad7", mac: false, expected: "⌃⌥7" },
    { input: "Control+Alt+NumpadSubtract", mac: false, expected: "⌃⌥−" },
    { input: "Control+Alt+NumpadEnter", mac: false, expected: "⌃⌥↩" },
    { input: "Control+Alt+Escape", mac: false, expected: "⌃⌥⎋" },
    { input: "Control+Alt+PageDown", mac: false, expected: "⌃⌥⇟" },
    { input: "Control+Alt+Home", mac: false, expected: "⌃⌥↖" },
    { input: "Control+Alt+Backquote", mac: false, expected: "⌃⌥Backquote" },
    { input: "P+Control", mac: false, expected: "⌃P" },
    { input: "", mac: false, expected: "Record" },
    { input: " + + ", mac: false, expected: "Record" },
    { input: null, mac: false, expected: "Record" },
  ];
  for (const { input, mac, expected } of cases) {
    test(`${input} (${mac ? "Mac" : "elsewhere"})`, () => assert.equal(renderHotkeyLabel(input, { mac }), expected));
  }
});

function press(code, key, modifiers = {}) {
  return { code, key, metaKey: false, ctrlKey: false, altKey: false, shiftKey: false, repeat: false, ...modifiers };
}

describe("keyNameFromEvent", () => {
  const cases = [
    { event: press("KeyK", "k"), expected: "K" },
    { event: press("KeyK", "κ"), expected: "K" },
    { event: press("Digit1", "!"), expected: "1" },
    { event: press("F12", "F12"), expected: "F12" },
    { event: press("F24", "F24"), expected: "F24" },
    { event: press("F25", "F25"), expected: null },
    { event: press("Numpad5", "5"), expected: "Numpad5" },
    { event: press("Comma", ","), expected: "Comma" },
    { event: press("MediaPlayPause", "MediaPlayPause"), expected: "MediaPlayPause" },
    { event: press("ShiftLeft", "Shift"), expected: null },
    { event: press("ControlRight", "Control"), expected: null },
    { event: press("AltLeft", "Alt"), expected: null },
    { event: press("MetaLeft", "Meta"), expected: null },
    { event: press("", " "), expected: "Space" },
    { event: press("", "Spacebar"), expected: "Space" },
    { event: press("", "q"), expected: "Q" },
    { event: press("IntlRo", "\\"), expected: null },
    { event: press("", "é"), expected: null },
  ];
  for (const { event, expected } of cases) {
    test(`${event.code || "(no code)"} ${JSON.stringify(event.key)}`, () => assert.equal(keyNameFromEvent(event), expected));
  }
});

describe("shortcutFromKeyEvent", () => {
  const cases = [
    { name: "Ctrl+K alone is too few", event: press("KeyK", "k", { ctrlKey: true }), expected: null },
    { name: "Ctrl+Shift+K", event: press("KeyK", "K", { ctrlKey: true, shiftKey: true }), expected: "Control+Shift+K" },
    { name: "all four in fixed order", event: press("KeyP", "p", { shiftKey: true, altKey: true, ctrlKey: true, metaKey: true }), expected: "Command+Control+Alt+Shift+P" },
    { name: "Alt+Shift+F5", event: press("F5", "F5", { altKey: true, shiftKey: true }), expected: "Alt+Shift+F5" },
    { name: "a modifier key by itself", event: press("ShiftLeft", "Shift", { ctrlKey: true, shiftKey: true }), expected: null },
    { name: "no key name", event: press("IntlBackslash", "<", { ctrlKey: true, altKey: true }), expected: null },
    { name: "Meta+Alt+Space", event: press("Space", " ", { metaKey: true, altKey: true }), expected: "Command+Alt+Space" },
  ];
  for (const { name, event, expected } of cases) test(name, () => assert.equal(shortcutFromKeyEvent(event), expected));
});
