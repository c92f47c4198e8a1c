import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { install } from "../../web/assets/settings/hotkey-recorder.js";
import { bindElements, page } from "../../web/assets/settings/state.js";
import { FakeDocument, FakeElement, build } from "./support/fake-dom.mjs";
import { createFakeHost, settle } from "./support/fake-host.mjs";

// The native workflow as it answers when it agrees.
function agreeing({ action }) {
  return { recording: action.kind === "startRecording", sessionId: action.sessionId, hotkey: "Alt+Shift+P" };
}

// The hotkey row of the settings page with a host whose workflow answers
// with `workflow({action})`.
function setUp(workflow = agreeing) {
  const doc = new FakeDocument();
  build(doc, doc.body, [
    { tag: "button", id: "hotkey-record-button" },
    { tag: "button", id: "hotkey-reset-button" },
    { tag: "span", id: "hotkey-current" },
  ]);
  bindElements(doc);
  const host = createFakeHost({ settings_hotkey_workflow: workflow, settings_get_snapshot: { hotkey: "Alt+Shift+P" } });
  const errors = [];
  Object.assign(page, {
    host,
    mac: false,
    errorLine: { show: (text) => errors.push(text), hide: () => errors.push(null) },
  });
  let rereads = 0;
  const scope = new FakeElement("window", doc);
  const recorder = install({ rereadSnapshot: () => rereads++, scope });
  recorder.setCurrent("Alt+Shift+P");
  const key = (type, key, fields = {}) => {
    let stopped = false;
    const event = {
      key,
      code: `Key${key.toUpperCase()}`,
      ...fields,
      preventDefault() {},
      stopPropagation() {
        stopped = true;
      },
    };
    const taken = type === "keydown" ? recorder.takeKeyDown(event) : recorder.takeKeyUp(event);
    return { taken, stopped };
  };
  const actions = () => host.invoked("settings_hotkey_workflow").map((call) => call.args.action.kind);
  const record = doc.getElementById("hotkey-record-button");
  return { doc, host, errors, key, actions, record, rereads: () => rereads };
}

describe("recording a hotkey", () => {
  test("keys belong to the page until a recording begins", () => {
    const { key } = setUp();
    assert.deepEqual(key("keydown", "k", { ctrlKey: true, shiftKey: true }), { taken: false, stopped: false });
  });

  test("a chord with two modifiers is committed for the session begun", async () => {
    const { record, key, actions, host } = setUp();
    record.click();
    await settle();
    assert.equal(record.textContent, "Press keys...");
    const sessionId = host.invoked("settings_hotkey_workflow")[0].args.action.sessionId;
    assert.deepEqual(key("keydown", "k", { ctrlKey: true, shiftKey: true }), { taken: true, stopped: true });
    await settle();
    assert.deepEqual(actions(), ["startRecording", "commitRecording"]);
    assert.deepEqual(host.invoked("settings_hotkey_workflow")[1].args.action, {
      kind: "commitRecording",
      sessionId,
      shortcut: "Control+Shift+K",
    });
  });

  test("one modifier is refused with the rule and the recording goes on", async () => {
    const { record, key, actions, errors } = setUp();
    record.click();
    await settle();
    key("keydown", "k", { ctrlKey: true });
    await settle();
    assert.equal(errors.at(-1), "Hotkey must include at least two modifier keys and one non-modifier key.");
    assert.deepEqual(actions(), ["startRecording"]);
    assert.equal(record.getAttribute("aria-label"), "Recording hotkey");
  });

  test("Escape cancels; the release of a taken key is swallowed once", async () => {
    const { record, key, actions } = setUp();
    record.click();
    await settle();
    key("keydown", "Escape", { code: "Escape" });
    await settle();
    assert.deepEqual(actions(), ["startRecording", "cancelRecording"]);
    assert.equal(key("keyup", "Escape", { code: "Escape" }).taken, true);
    assert.equal(key("keyup", "Escape", { code: "Escape" }).taken, false);
  });

  test("a refused chord shows the host's error and the native state again", async () => {
    const { record, key, errors, rereads } = setUp(({ action }) => {
      if (action.kind === "commitRecording") throw { message: "Shortcut is taken by another program" };
      return agreeing({ action });
    });
    record.click();
    await settle();
    key("keydown", "k", { ctrlKey: true, altKey: true });
    await settle();
    assert.equal(errors.at(-1), "Shortcut is taken by another program");
    assert.equal(rereads(), 1);
    assert.equal(record.disabled, false);
  });

  test("a hidden page ends the recording", async () => {
    const { doc, record, actions } = setUp();
    record.click();
    await settle();
    doc.visibilityState = "hidden";
    for (const listener of doc.listeners.get("visibilitychange")) listener();
    await settle();
    assert.deepEqual(actions(), ["startRecording", "cancelRecording"]);
  });
});
