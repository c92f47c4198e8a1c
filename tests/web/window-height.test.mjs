import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { animationStep, easeOutCubic, needsResize, targetWindowHeight } from "../../web/assets/overlay/window-height.js";

describe("targetWindowHeight", () => {
  const cases = [
    { name: "sign-in view: panel plus padding plus extra", input: { view: "auth", panelHeight: 250.2, padding: 64 }, expected: 350 },
    { name: "sign-in view: lower bound", input: { view: "auth", panelHeight: 10, padding: 0 }, expected: 124 },
    { name: "sign-in view: upper bound", input: { view: "auth", panelHeight: 900, padding: 64 }, expected: 520 },
    { name: "sign-in view without panel", input: { view: "auth", panelHeight: null }, expected: 520 },
    { name: "results, empty query: lower bound 90", input: { view: "results", panelHeight: 20, padding: 0, queryEmpty: true }, expected: 90 },
    { name: "results, query: lower bound 124", input: { view: "results", panelHeight: 20, padding: 0, queryEmpty: false }, expected: 124 },
    { name: "results, query: sum", input: { view: "results", panelHeight: 300, padding: 64, queryEmpty: false }, expected: 399 },
    { name: "results without panel, empty query", input: { view: "results", panelHeight: null, queryEmpty: true }, expected: 90 },
    { name: "results without panel, query", input: { view: "results", panelHeight: null, queryEmpty: false }, expected: 124 },
    { name: "no view", input: { view: "none", panelHeight: 400 }, expected: 124 },
  ];
  for (const { name, input, expected } of cases) test(name, () => assert.equal(targetWindowHeight(input), expected));
});

describe("resize animation", () => {
  test("a change under one pixel is skipped", () => {
    assert.equal(needsResize(300.4, 300), false);
    assert.equal(needsResize(299, 300), true);
  });
  test("ease-out cubic", () => {
    assert.equal(easeOutCubic(0), 0);
    assert.equal(easeOutCubic(1), 1);
    assert.equal(easeOutCubic(0.5), 0.875);
  });
  const steps = [
    { elapsed: 0, expected: { progress: 0, height: 200 } },
    { elapsed: 80, expected: { progress: 0.5, height: 288 } },
    { elapsed: 160, expected: { progress: 1, height: 300 } },
    { elapsed: 500, expected: { progress: 1, height: 300 } },
    { elapsed: -5, expected: { progress: 0, height: 200 } },
  ];
  for (const { elapsed, expected } of steps) {
    test(`step at ${elapsed} ms`, () => assert.deepEqual(animationStep(200, 300, elapsed), expected));
  }
  test("shrinking rounds to whole pixels", () => assert.deepEqual(animationStep(300, 200, 40), { progress: 0.25, height: 242 }));
});
