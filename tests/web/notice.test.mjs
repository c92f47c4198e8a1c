import assert from "node:assert/strict";
import { afterEach, beforeEach, describe, test } from "node:test";

import { createInlineNotice } from "../../web/assets/shared/notice.js";
import { FakeDocument } from "./support/fake-dom.mjs";
import { installFakeTimers } from "./support/fake-timers.mjs";

function setUp(options) {
  const doc = new FakeDocument();
  const hostElement = doc.createElement("div");
  hostElement.append(doc.createElement("span"));
  const notice = createInlineNotice(hostElement, options);
  const [message, dismiss] = hostElement.children;
  const view = () => ({
    text: message.textContent,
    hidden: hostElement.classList.contains("is-hidden"),
    error: hostElement.classList.contains("is-error"),
    role: hostElement.getAttribute("role"),
  });
  return { hostElement, notice, message, dismiss, view };
}

let clock;
beforeEach(() => {
  clock = installFakeTimers();
});
afterEach(() => clock.restore());

describe("createInlineNotice", () => {
  test("builds exactly the message and the dismiss button, hidden", () => {
    const { hostElement, message, dismiss, view } = setUp();
    assert.equal(hostElement.children.length, 2);
    assert.equal(message.tagName, "SPAN");
    assert.equal(message.className, "inline-notice__message");
    assert.equal(dismiss.tagName, "BUTTON");
    assert.equal(dismiss.type, "button");
    assert.equal(dismiss.className, "inline-notice__dismiss");
    assert.equal(dismiss.getAttribute("aria-label"), "Dismiss message");
    assert.equal(dismiss.textContent, "×");
    assert.ok(hostElement.classList.contains("inline-notice"));
    assert.equal(view().hidden, true);
    assert.equal(view().role, null, "no role before the first show or hide");
  });

  test("shows trimmed text with the variant's role and hides after the default time", () => {
    const { hostElement, notice, view } = setUp();
    notice.show("  Saved.  ");
    assert.deepEqual(view(), { text: "Saved.", hidden: false, error: false, role: "status" });
    assert.equal(hostElement.getAttribute("aria-live"), "polite");
    clock.advance(14999);
    assert.equal(view().hidden, false);
    clock.advance(1);
    assert.deepEqual(view(), { text: "", hidden: true, error: false, role: "status" });
  });

  test("a later message keeps its own full time; the earlier timer has no effect", () => {
    const { notice, view } = setUp();
    notice.show("A", { durationMs: 6000 });
    clock.advance(4000);
    notice.show("B", { durationMs: 6000 });
    clock.advance(5999);
    assert.equal(view().text, "B");
    clock.advance(1);
    assert.equal(view().hidden, true);
  });

  test("hiding before the time is up stays hidden; the expiry changes nothing", () => {
    const { notice, view } = setUp({ defaultDurationMs: 6000 });
    notice.show("A");
    notice.hide();
    assert.equal(view().hidden, true);
    assert.equal(clock.pendingCount, 0);
    clock.advance(10000);
    assert.equal(view().hidden, true);
  });

  test("a time of 0 or less keeps the message until it is replaced or hidden", () => {
    for (const durationMs of [0, -5]) {
      const { notice, view } = setUp();
      notice.show("Sticky", { durationMs });
      clock.advance(60000);
      assert.equal(view().text, "Sticky", `durationMs ${durationMs}`);
    }
  });

  test("blank messages hide the notice", () => {
    const { notice, view } = setUp();
    notice.show("Visible", { variant: "error" });
    notice.show("   \n ");
    assert.deepEqual(view(), { text: "", hidden: true, error: false, role: "status" });
  });

  test("an info message after an error drops the error styling", () => {
    const { notice, view } = setUp();
    notice.show("Broken", { variant: "error" });
    assert.deepEqual(view(), { text: "Broken", hidden: false, error: true, role: "alert" });
    notice.show("Fine", { variant: "warning" });
    assert.deepEqual(view(), { text: "Fine", hidden: false, error: false, role: "status" });
  });

  test("the dismiss button hides without a default action", () => {
    const { notice, dismiss, view } = setUp();
    notice.show("Dismiss me", { variant: "error" });
    const prevented = dismiss.click();
    assert.equal(prevented, true, "the click must not submit a surrounding form");
    assert.equal(view().hidden, true);
    assert.equal(view().error, false);
  });

  test("the message is plain text", () => {
    const { notice, message } = setUp();
    notice.show("<b>bold</b>");
    assert.equal(message.textContent, "<b>bold</b>");
    assert.equal(message.children.length, 0);
  });
});
