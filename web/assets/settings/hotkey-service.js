// What carries the global hotkey on this desktop, in one line under the
// hotkey row: nothing to add for the built-in X11 hotkey; the trigger the
// desktop bound through its portal, or why the desktop refused it; or, when
// the desktop offers no way at all, how to bind a key in its own keyboard
// settings. Then no hotkey is active, so the recording controls are hidden
// rather than pretend one is.

import { els, page } from "./state.js";

const HOTKEY_SERVICE_EVENT = "hotkey-service-changed";
export const NO_SERVICE_NOTE =
  "This desktop offers no global hotkey: bind a key to “vantle --toggle” in its keyboard settings.";
export const UNCONFIRMED_NOTE = "Waiting for the desktop to confirm the hotkey.";
const refusedNote = (reason) =>
  `The desktop refused the shortcut: ${reason}. Bind a key to “vantle --toggle” in its keyboard settings instead.`;

// The answer of `settings_hotkey_service` → the line to show (null for none)
// and whether the recording controls stay.
export function hotkeyServiceView(status) {
  const service = status?.service;
  if (service === "none") return { note: NO_SERVICE_NOTE, recorder: false };
  if (service === "portal") {
    const trigger = typeof status.trigger === "string" ? status.trigger.trim() : "";
    const failure = typeof status.failure === "string" ? status.failure.trim() : "";
    if (trigger) return { note: `Desktop shortcut: ${trigger}`, recorder: true };
    // Recording stays: a new hotkey asks the desktop again.
    if (failure) return { note: refusedNote(failure), recorder: true };
    return { note: UNCONFIRMED_NOTE, recorder: true };
  }
  return { note: null, recorder: true };
}

// Reads the service once and follows its changes; install before the page
// reports ready, so no change is missed. No wiring: it talks to no other
// feature.
export function install() {
  const note = els.hotkeyServiceNote;
  const recorder = els.hotkeyGroup;
  const show = (status) => {
    const view = hotkeyServiceView(status);
    if (note) {
      note.textContent = view.note ?? "";
      note.classList.toggle("is-hidden", !view.note);
    }
    recorder?.classList.toggle("is-hidden", !view.recorder);
  };
  page.host.listen(HOTKEY_SERVICE_EVENT, ({ payload }) => show(payload));
  page.host.invoke("settings_hotkey_service").then(show, () => show(null));
}
