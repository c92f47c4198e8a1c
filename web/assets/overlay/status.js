// Where messages go: the inline notice, a desktop notification, or a switch
// to one of the sign-in forms.

import { authFormFor, isSessionProblem } from "./error-message.js";
import { page } from "./state.js";

// `showForm(mode)` switches to the "unlock" or the "login" form.
export function install({ showForm }) {
  // Notices shown so far: a view switch that a status check decides hides
  // only a notice older than the check.
  let shown = 0;

  function hide() {
    page.notice?.hide();
  }

  function mark() {
    return shown;
  }

  // Hides the notice unless one was shown after `since` (a mark).
  function hideShownBefore(since) {
    if (shown === since) hide();
  }

  // True when the desktop notification was handed over.
  async function notify(message) {
    const text = String(message ?? "").trim();
    if (!text) return false;
    try {
      await page.host.invoke("notify_system_error", { message: text });
      return true;
    } catch {
      return false;
    }
  }

  // `variant` is "info" or "error". An expired session or a locked vault
  // goes to a desktop notification instead of the notice, unless no
  // notification server takes it.
  function show(message, variant = "info", durationMs = undefined) {
    const options = { variant };
    if (durationMs !== undefined) options.durationMs = durationMs;
    shown += 1;
    if (isSessionProblem(message)) {
      hide();
      notify(message).then((notified) => {
        if (!notified) page.notice?.show(message, options);
      });
      return;
    }
    page.notice?.show(message, options);
  }

  // Switches to the unlock or sign-in form when the message asks for one.
  function route(message) {
    const form = authFormFor(message);
    if (!form) return false;
    showForm(form);
    return true;
  }

  return { hide, mark, hideShownBefore, notify, show, route };
}
