import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { install } from "../../web/assets/overlay/keyboard.js";
import { FakeElement } from "./support/fake-dom.mjs";
import { overlayPage, showResultsView } from "./support/overlay-page.mjs";

// The overlay's keys over a list of `count` items; returns a function that
// presses a key and tells what was done and whether the engine's own
// action was prevented.
function setUp({ count = 2, resultsShown = true, searching = false } = {}) {
  const fixture = overlayPage();
  if (resultsShown) showResultsView();
  const done = [];
  let selectedIndex = 0;
  const scope = new FakeElement("window", fixture.doc);
  install({
    results: {
      selected: () => (count > 0 ? selectedIndex : null),
      searching: () => searching,
      move: (step) => {
        if (count === 0) return false;
        selectedIndex = (selectedIndex + step + count) % count;
        done.push(`select ${selectedIndex}`);
        return true;
      },
    },
    copy: {
      copyPrimary: () => done.push("primary"),
      copySecondary: () => done.push("secondary"),
      copyOneTime: () => done.push("one-time"),
      openUrl: () => done.push("open"),
    },
    typing: {
      typePrimary: () => done.push("type primary"),
      typeLogin: () => done.push("type login"),
    },
    dismiss: () => done.push("dismiss"),
    scope,
  });
  const press = (key, modifiers = {}) => {
    done.length = 0;
    fixture.host.calls.length = 0;
    const prevented = scope.dispatch("keydown", { key, ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, ...modifiers });
    const invoked = fixture.host.calls.map((call) => call.cmd);
    return { done: [...done, ...invoked], prevented };
  };
  return { ...fixture, press };
}

describe("overlay keys", () => {
  const cases = [
    { name: "Enter copies the password", key: "Enter", done: ["primary"], prevented: true },
    { name: "Arrow Down selects the next", key: "ArrowDown", done: ["select 1"], prevented: true },
    { name: "Arrow Up wraps to the last", key: "ArrowUp", done: ["select 1"], prevented: true },
    { name: "Ctrl+C copies the username", key: "c", modifiers: { ctrlKey: true }, done: ["secondary"], prevented: true },
    { name: "Ctrl+T copies the code", key: "t", modifiers: { ctrlKey: true }, done: ["one-time"], prevented: true },
    { name: "Ctrl+O opens the address", key: "O", modifiers: { ctrlKey: true }, done: ["open"], prevented: true },
    { name: "Ctrl+Shift+C is not a copy", key: "c", modifiers: { ctrlKey: true, shiftKey: true }, done: [], prevented: false },
    { name: "Shift+Enter types the password", key: "Enter", modifiers: { shiftKey: true }, done: ["type primary"], prevented: true },
    { name: "Ctrl+Shift+V types the login", key: "V", modifiers: { ctrlKey: true, shiftKey: true }, done: ["type login"], prevented: true },
    { name: "Ctrl+Shift+V by the key's place", key: "М", modifiers: { ctrlKey: true, shiftKey: true, code: "KeyV" }, done: ["type login"], prevented: true },
    { name: "Escape dismisses", key: "Escape", done: ["dismiss"], prevented: true },
    { name: "Alt+Shift+P toggles", key: "P", modifiers: { altKey: true, shiftKey: true }, done: ["toggle_overlay"], prevented: true },
    { name: "Meta+Comma opens the settings", key: ",", modifiers: { metaKey: true }, done: ["open_settings"], prevented: true },
    { name: "a composing key is the input method's", key: "Enter", modifiers: { isComposing: true }, done: [], prevented: false },
    { name: "a letter is typing", key: "g", done: [], prevented: false },
  ];
  for (const { name, key, modifiers, done, prevented } of cases) {
    test(name, () => assert.deepEqual(setUp().press(key, modifiers), { done, prevented }));
  }

  test("without items, Enter, the arrows and the copy keys are left to the engine", () => {
    const { press } = setUp({ count: 0 });
    for (const [key, modifiers] of [
      ["Enter"],
      ["Enter", { shiftKey: true }],
      ["V", { ctrlKey: true, shiftKey: true }],
      ["ArrowDown"],
      ["c", { ctrlKey: true }],
      ["o", { ctrlKey: true }],
    ]) {
      assert.deepEqual(press(key, modifiers), { done: [], prevented: false }, key);
    }
  });

  test("while a search is on its way, Enter and the copy keys wait for its list", () => {
    const { press } = setUp({ count: 0, searching: true });
    assert.deepEqual(press("Enter"), { done: ["primary"], prevented: true });
    assert.deepEqual(press("c", { ctrlKey: true }), { done: ["secondary"], prevented: true });
    assert.deepEqual(press("t", { ctrlKey: true }), { done: ["one-time"], prevented: true });
    assert.deepEqual(press("o", { ctrlKey: true }), { done: ["open"], prevented: true });
    assert.deepEqual(press("ArrowDown"), { done: [], prevented: false });
  });

  test("on the sign-in view only Escape and the shortcuts act", () => {
    const { press } = setUp({ resultsShown: false });
    assert.deepEqual(press("Enter"), { done: [], prevented: false });
    assert.deepEqual(press("t", { ctrlKey: true }), { done: [], prevented: false });
    assert.deepEqual(press("Escape"), { done: ["dismiss"], prevented: true });
  });

  test("Ctrl+C with text selected in the search box is the engine's copy", () => {
    const { press, els, doc } = setUp();
    els.search.value = "gitlab";
    Object.assign(els.search, { selectionStart: 0, selectionEnd: 6 });
    doc.activeElement = els.search;
    assert.deepEqual(press("c", { ctrlKey: true }), { done: [], prevented: false });
    els.search.selectionEnd = 0;
    assert.deepEqual(press("c", { ctrlKey: true }), { done: ["secondary"], prevented: true });
  });
});
