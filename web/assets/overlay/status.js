// Where messages go: the inline notice, a desktop notification, or a switch
// to one of the sign-in forms.

import { authFormFor, isSessionProblem } from "./error-message.js";
import { page } from "./state.js";
import { showAuthView } from "./views.js";

export function hideStatus() {
  page.notice?.hide();
}

// `variant` is "info" or "error".
export function showStatus(message, variant = "info", durationMs) {
  if (isSessionProblem(message)) {
    hideStatus();
    notifySystemError(message);
    return;
  }
  const options = { variant };
  if (durationMs !== undefined) options.durationMs = durationMs;
  page.notice?.show(message, options);
}

// True when the desktop notification was handed over.
export async function notifySystemError(message) {
  const text = String(message ?? "").trim();
  if (!text) return false;
  try {
    await page.host.invoke("notify_system_error", { message: text });
    return true;
  } catch {
    return false;
  }
}

// Switches to the unlock or sign-in form when the message asks for one.
export function routeAuthError(message) {
  const form = authFormFor(message);
  if (!form) return false;
  showAuthView(form);
  return true;
}
