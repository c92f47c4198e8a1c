// The hotkey row: the record and reset buttons, and recording a new chord.
// One hotkey request at a time; the buttons are disabled while one is in
// flight.

import { renderHotkeyLabel } from "./hotkey-label.js";
import { hotkeyFailureMessage, newSessionId } from "./settings-logic.js";
import { shortcutFromKeyEvent } from "./shortcut.js";
import { els, hideError, page, showError, state } from "./state.js";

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
  function draw() {
    const button = els.record;
    if (!button) return;
    button.textContent = state.recording
      ? RECORDING_LABEL
      : renderHotkeyLabel(state.currentHotkey ?? "", { mac: page.mac });
    if (!state.recording && !state.hotkeyBusy) button.title = "Click to record";
    else button.removeAttribute("title");
    button.setAttribute("aria-label", state.recording ? "Recording hotkey" : "Record hotkey");
    button.disabled = state.hotkeyBusy;
    if (els.reset) els.reset.disabled = state.hotkeyBusy;
    if (els.hotkeyCurrent) {
      els.hotkeyCurrent.textContent = state.currentHotkey ? `Current hotkey: ${state.currentHotkey}` : "No hotkey set";
    }
  }

  function setCurrent(value) {
    state.currentHotkey = nonEmptyTrimmed(value);
    draw();
  }

  function applyHotkeySnapshot(snapshot) {
    state.recording = snapshot?.recording === true;
    state.recordingSessionId = nonEmptyTrimmed(snapshot?.sessionId) ? snapshot.sessionId : null;
    setCurrent(snapshot?.hotkey);
  }

  // Runs one hotkey request with the buttons disabled.
  async function busyWith(request) {
    state.hotkeyBusy = true;
    draw();
    try {
      await request();
    } finally {
      state.hotkeyBusy = false;
      draw();
    }
  }

  async function begin() {
    if (state.recording || state.hotkeyBusy) return;
    const sessionId = newSessionId();
    state.recordingSessionId = sessionId;
    state.recording = true;
    hideError();
    await busyWith(async () => {
      try {
        applyHotkeySnapshot(await workflow({ kind: "startRecording", sessionId }));
      } catch (error) {
        state.recording = false;
        state.recordingSessionId = null;
        showError(hotkeyFailureMessage(error));
      }
    });
  }

  async function commit(shortcut) {
    const sessionId = state.recordingSessionId;
    if (!sessionId) {
      showError(SESSION_ENDED_MESSAGE);
      state.recording = false;
      draw();
      return;
    }
    state.recording = false;
    state.recordingSessionId = null;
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
    if (!state.recording && !state.recordingSessionId) return;
    const sessionId = state.recordingSessionId;
    state.recording = false;
    state.recordingSessionId = null;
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
    if (state.hotkeyBusy) return;
    hideError();
    if (state.recording || state.recordingSessionId) await cancel({ silent: true });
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
    if (!state.recording) return false;
    event.preventDefault();
    event.stopPropagation();
    state.swallowedKeyUps.add(event.code || event.key);
    if (state.hotkeyBusy) return true;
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
    if (!state.swallowedKeyUps.has(key)) return false;
    state.swallowedKeyUps.delete(key);
    event.preventDefault();
    event.stopPropagation();
    return true;
  }

  function cancelSilently() {
    if (state.recordingSessionId) cancel({ silent: true });
  }

  els.record?.addEventListener("click", (event) => {
    event.preventDefault();
    if (state.hotkeyBusy) return;
    if (state.recording) cancel();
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
