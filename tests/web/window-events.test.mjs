import assert from "node:assert/strict";
import { afterEach, beforeEach, describe, test } from "node:test";

import { install } from "../../web/assets/overlay/window-events.js";
import { installFakeTimers } from "./support/fake-timers.mjs";
import { overlayPage, showResultsView } from "./support/overlay-page.mjs";

let clock;
beforeEach(() => {
  clock = installFakeTimers();
  globalThis.requestAnimationFrame = (callback) => callback();
});
afterEach(() => {
  clock.restore();
  delete globalThis.requestAnimationFrame;
});

// The overlay showing results, with its window events followed. `asked()`
// lists what the window was asked to do, then what the search was.
function setUp() {
  const { host } = overlayPage();
  showResultsView();
  const done = [];
  install({
    searchBox: { focus: ({ force }) => done.push(force ? "focus forced" : "focus"), update: () => undefined },
    clearSearch: () => done.push("clear"),
  });
  const asked = () => [...host.windowCalls, ...done];
  return { host, asked };
}

describe("the overlay window's events", () => {
  test("a focus that stays away hides the results view after a moment", () => {
    const { host, asked } = setUp();
    host.fire("vantle:focus-changed", false);
    clock.advance(199);
    assert.deepEqual(asked(), []);
    clock.advance(1);
    assert.deepEqual(asked(), ["hide", "clear"]);
  });

  test("a focus that comes back at once, as around a global shortcut's key, keeps it", () => {
    const { host, asked } = setUp();
    host.fire("vantle:focus-changed", false);
    clock.advance(50);
    host.fire("vantle:focus-changed", true);
    clock.advance(1000);
    assert.deepEqual(asked(), []);
  });

  test("the shortcut hiding the overlay meanwhile leaves nothing more to do", () => {
    const { host, asked } = setUp();
    host.fire("vantle:focus-changed", false);
    host.fire("overlay-hidden");
    host.fire("vantle:focus-changed", false);
    clock.advance(1000);
    assert.deepEqual(asked(), ["clear"]);
  });

  test("a focus loss from before a show does not hide it", () => {
    const { host, asked } = setUp();
    host.fire("vantle:focus-changed", false);
    clock.advance(100);
    host.fire("overlay-hidden");
    host.fire("overlay-shown");
    clock.advance(1000);
    assert.deepEqual(asked(), ["clear", "focus forced"]);
  });

  test("a show gives the search box the focus", () => {
    const { host, asked } = setUp();
    host.fire("overlay-hidden");
    host.fire("overlay-shown");
    host.fire("vantle:focus-changed", false);
    clock.advance(200);
    assert.deepEqual(asked(), ["hide", "clear", "focus forced", "clear"]);
  });
});
