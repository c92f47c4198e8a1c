// The hotkey row: the record and reset buttons, and recording a new chord.
// One hotkey request at a time; the buttons are disabled while one is in
// flight.

import { renderHotkeyLabel } from "./hotkey-label.js";
import { hotkeyFailureMessage, newSessionId } from "./settings-logic.js";
import { shortcutFromKeyEvent } from "./shortcut.js";
import { els, hideError, page, showError } from "./state.js";

const TWO_MODIFIERS_MESSAGE = "Hotkey must include at least two modifier keys and one non-modifier key.";
const SESSION_ENDED_MESSAGE = "Hotkey recording session ended.";
const RECORDING_LABEL = "Press keys...";

function workflow(action) {
  return page.host.invoke("settings_hotkey_workflow", { action });
}

function nonEmptyTrimmed(value) {
  const text = typeof value === "string" ? value.trim() : "";
  return text || null;
}

// `rereadSnapshot()` shows the native state again after a refused change;
// `scope` is the page's global object.
export function install({ rereadSnapshot, scope }) {
  let currentHotkey = null;
  let recording = false;
  let recordingSessionId = null;
  // A hotkey request is in flight.
  let hotkeyBusy = false;
  // Key releases that belong to presses the recorder took.
  const swallowedKeyUps = new Set();

  function draw() {
    const button = els.record;
    if (!button) return;
    button.textContent = recording
      ? RECORDING_LABEL
      : renderHotkeyLabel(currentHotkey ?? "", { mac: page.mac });
    if (!recording && !hotkeyBusy) button.title = "Click to record";
    else button.removeAttribute("title");
    button.setAttribute("aria-label", recording ? "Recording hotkey" : "Record hotkey");
    button.disabled = hotkeyBusy;
    if (els.reset) els.reset.disabled = hotkeyBusy;
    if (els.hotkeyCurrent) {
      els.hotkeyCurrent.textContent = currentHotkey ? `Current hotkey: ${currentHotkey}` : "No hotkey set";
    }
  }

  function setCurrent(value) {
    currentHotkey = nonEmptyTrimmed(value);
    draw();
  }

  function applyHotkeySnapshot(snapshot) {
    recording = snapshot?.recording === true;
    recordingSessionId = nonEmptyTrimmed(snapshot?.sessionId) ? snapshot.sessionId : null;
    setCurrent(snapshot?.hotkey);
  }

  // Runs one hotkey request with the buttons disabled.
  async function busyWith(request) {
    hotkeyBusy = true;
    draw();
    try {
      await request();
    } finally {
      hotkeyBusy = false;
      draw();
    }
  }

  async function begin() {
    if (recording || hotkeyBusy) return;
    const sessionId = newSessionId();
    recordingSessionId = sessionId;
    recording = true;
    hideError();
    await busyWith(async () => {
      try {
        applyHotkeySnapshot(await workflow({ kind: "startRecording", sessionId }));
      } catch (error) {
        recording = false;
        recordingSessionId = null;
        showError(hotkeyFailureMessage(error));
      }
    });
  }

  async function commit(shortcut) {
    const sessionId = recordingSessionId;
    if (!sessionId) {
      showError(SESSION_ENDED_MESSAGE);
      recording = false;
      draw();
      return;
    }
    recording = false;
    recordingSessionId = null;
    await busyWith(async () => {
      try {
        applyHotkeySnapshot(await workflow({ kind: "commitRecording", sessionId, shortcut }));
        hideError();
      } catch (error) {
        showError(hotkeyFailureMessage(error));
        await rereadSnapshot();
      }
    });
  }

  async function cancel({ silent = false } = {}) {
    if (!recording && !recordingSessionId) return;
    const sessionId = recordingSessionId;
    recording = false;
    recordingSessionId = null;
    draw();
    if (!sessionId) return;
    await busyWith(async () => {
      try {
        applyHotkeySnapshot(await workflow({ kind: "cancelRecording", sessionId }));
        if (!silent) hideError();
      } catch (error) {
        if (!silent) showError(hotkeyFailureMessage(error));
      }
    });
  }

  async function reset() {
    if (hotkeyBusy) return;
    hideError();
    if (recording || recordingSessionId) await cancel({ silent: true });
    await busyWith(async () => {
      try {
        applyHotkeySnapshot(await page.host.invoke("settings_reset_hotkey"));
      } catch (error) {
        showError(hotkeyFailureMessage(error));
        await rereadSnapshot();
      }
    });
  }

  // While recording, every key press belongs to the recorder. Returns true
  // when the press was taken.
  function takeKeyDown(event) {
    if (!recording) return false;
    event.preventDefault();
    event.stopPropagation();
    swallowedKeyUps.add(event.code || event.key);
    if (hotkeyBusy) return true;
    if (event.key === "Escape") {
      hideError();
      cancel();
      return true;
    }
    if (event.repeat) return true;
    const shortcut = shortcutFromKeyEvent(event);
    if (!shortcut) {
      showError(TWO_MODIFIERS_MESSAGE);
      return true;
    }
    commit(shortcut);
    return true;
  }

  // The release of a key the recorder took must not reach the page either:
  // a released Space would otherwise press the focused record button again.
  function takeKeyUp(event) {
    const key = event.code || event.key;
    if (!swallowedKeyUps.has(key)) return false;
    swallowedKeyUps.delete(key);
    event.preventDefault();
    event.stopPropagation();
    return true;
  }

  function cancelSilently() {
    if (recordingSessionId) cancel({ silent: true });
  }

  els.record?.addEventListener("click", (event) => {
    event.preventDefault();
    if (hotkeyBusy) return;
    if (recording) cancel();
    else begin();
  });
  els.reset?.addEventListener("click", (event) => {
    event.preventDefault();
    reset();
  });
  // A recording must not outlive the page or its window.
  scope.addEventListener("pagehide", cancelSilently);
  els.doc.addEventListener("visibilitychange", () => {
    if (els.doc.visibilityState === "hidden") cancelSilently();
  });

  return { draw, setCurrent, cancel, takeKeyDown, takeKeyUp };
}
