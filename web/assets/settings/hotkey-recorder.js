// The page's side of hotkey recording: begin, take key presses, commit,
// cancel, reset. One hotkey request at a time; the buttons are disabled
// while one is in flight.

import { renderHotkeyLabel } from "./hotkey-label.js";
import { hotkeyFailureMessage, newSessionId } from "./settings-logic.js";
import { shortcutFromKeyEvent } from "./shortcut.js";
import { els, hideError, page, showError, state } from "./state.js";

export const TWO_MODIFIERS_MESSAGE = "Hotkey must include at least two modifier keys and one non-modifier key.";
export const SESSION_ENDED_MESSAGE = "Hotkey recording session ended.";
const RECORDING_LABEL = "Press keys...";

function workflow(action) {
  return page.host.invoke("settings_hotkey_workflow", { action });
}

export function drawRecordButton() {
  const button = els.record;
  if (!button) return;
  button.textContent = state.recording ? RECORDING_LABEL : renderHotkeyLabel(state.currentHotkey ?? "", { mac: page.mac });
  if (!state.recording && !state.hotkeyBusy) button.title = "Click to record";
  else button.removeAttribute("title");
  button.setAttribute("aria-label", state.recording ? "Recording hotkey" : "Record hotkey");
  button.disabled = state.hotkeyBusy;
  if (els.reset) els.reset.disabled = state.hotkeyBusy;
  if (els.hotkeyCurrent) {
    els.hotkeyCurrent.textContent = state.currentHotkey ? `Current hotkey: ${state.currentHotkey}` : "No hotkey set";
  }
}

function nonEmptyTrimmed(value) {
  const text = typeof value === "string" ? value.trim() : "";
  return text || null;
}

export function setCurrentHotkey(value) {
  state.currentHotkey = nonEmptyTrimmed(value);
  drawRecordButton();
}

export function applyHotkeySnapshot(snapshot) {
  state.recording = snapshot?.recording === true;
  state.recordingSessionId = nonEmptyTrimmed(snapshot?.sessionId) ? snapshot.sessionId : null;
  setCurrentHotkey(snapshot?.hotkey);
}

async function redisplayNativeState(applySnapshot) {
  try {
    applySnapshot(await page.host.invoke("settings_get_snapshot"));
  } catch {
    // The error line already says what went wrong.
  }
}

export async function beginHotkeyRecording() {
  if (state.recording || state.hotkeyBusy) return;
  const sessionId = newSessionId();
  state.recordingSessionId = sessionId;
  state.recording = true;
  hideError();
  state.hotkeyBusy = true;
  drawRecordButton();
  try {
    applyHotkeySnapshot(await workflow({ kind: "startRecording", sessionId }));
  } catch (error) {
    state.recording = false;
    state.recordingSessionId = null;
    showError(hotkeyFailureMessage(error));
  } finally {
    state.hotkeyBusy = false;
    drawRecordButton();
  }
}

export async function commitHotkeyRecording(shortcut, { applySnapshot }) {
  const sessionId = state.recordingSessionId;
  if (!sessionId) {
    showError(SESSION_ENDED_MESSAGE);
    state.recording = false;
    drawRecordButton();
    return;
  }
  state.recording = false;
  state.recordingSessionId = null;
  state.hotkeyBusy = true;
  drawRecordButton();
  try {
    applyHotkeySnapshot(await workflow({ kind: "commitRecording", sessionId, shortcut }));
    hideError();
  } catch (error) {
    showError(hotkeyFailureMessage(error));
    await redisplayNativeState(applySnapshot);
  } finally {
    state.hotkeyBusy = false;
    drawRecordButton();
  }
}

export async function cancelHotkeyRecording({ silent = false } = {}) {
  if (!state.recording && !state.recordingSessionId) return;
  const sessionId = state.recordingSessionId;
  state.recording = false;
  state.recordingSessionId = null;
  drawRecordButton();
  if (!sessionId) return;
  state.hotkeyBusy = true;
  drawRecordButton();
  try {
    applyHotkeySnapshot(await workflow({ kind: "cancelRecording", sessionId }));
    if (!silent) hideError();
  } catch (error) {
    if (!silent) showError(hotkeyFailureMessage(error));
  } finally {
    state.hotkeyBusy = false;
    drawRecordButton();
  }
}

export async function resetHotkey({ applySnapshot }) {
  if (state.hotkeyBusy) return;
  hideError();
  if (state.recording || state.recordingSessionId) await cancelHotkeyRecording({ silent: true });
  state.hotkeyBusy = true;
  drawRecordButton();
  try {
    applyHotkeySnapshot(await page.host.invoke("settings_reset_hotkey"));
  } catch (error) {
    showError(hotkeyFailureMessage(error));
    await redisplayNativeState(applySnapshot);
  } finally {
    state.hotkeyBusy = false;
    drawRecordButton();
  }
}

// While recording, every key press belongs to the recorder. Returns true
// when the press was taken.
export function takeKeyDown(event, { applySnapshot }) {
  if (!state.recording) return false;
  event.preventDefault();
  event.stopPropagation();
  state.swallowedKeyUps.add(event.code || event.key);
  if (state.hotkeyBusy) return true;
  if (event.key === "Escape") {
    hideError();
    cancelHotkeyRecording();
    return true;
  }
  if (event.repeat) return true;
  const shortcut = shortcutFromKeyEvent(event);
  if (!shortcut) {
    showError(TWO_MODIFIERS_MESSAGE);
    return true;
  }
  commitHotkeyRecording(shortcut, { applySnapshot });
  return true;
}

// The release of a key the recorder took must not reach the page either: a
// released Space would otherwise press the focused record button again.
export function takeKeyUp(event) {
  const key = event.code || event.key;
  if (!state.swallowedKeyUps.has(key)) return false;
  state.swallowedKeyUps.delete(key);
  event.preventDefault();
  event.stopPropagation();
  return true;
}
