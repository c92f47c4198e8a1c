// Which view the panel shows, and the terms guard in front of both.

import { cleanErrorMessage } from "./error-message.js";
import { updatePlaceholder } from "./placeholder.js";
import { resetSearch } from "./results.js";
import { els, isShown, page, quietly, setShown, state } from "./state.js";
import { hideStatus, showStatus } from "./status.js";
import { scheduleResize } from "./window-fit.js";

export function currentView() {
  if (isShown(els.authView)) return "auth";
  if (isShown(els.resultsView)) return "results";
  return "none";
}

export function resultsShown() {
  return isShown(els.resultsView);
}

// Asks the native side for the terms window and steps aside meanwhile.
export async function openTermsScreen() {
  if (state.termsScreenOpening) return;
  state.termsScreenOpening = true;
  try {
    hideStatus();
    resetSearch();
    await page.host.invoke("open_terms");
    await page.window.hide();
    scheduleResize();
  } catch (error) {
    state.termsScreenOpening = false;
    await quietly(page.window.show());
    await quietly(page.window.setFocus());
    showStatus(cleanErrorMessage(error, "Failed to open Terms & License screen."), "error");
  }
}

export function ensureTermsAccepted() {
  if (state.termsAccepted) return true;
  openTermsScreen();
  return false;
}

// Gives the search box the focus when it can take it. Unless forced, focus
// held by another element (other than the page body) stays where it is.
export function focusSearch({ force = false } = {}) {
  const input = els.search;
  if (!input || !resultsShown() || input.disabled) return;
  const active = els.doc.activeElement;
  // A field of a view that was just hidden still reports the focus until
  // the engine moves it; it does not count.
  const visible = active && !active.closest(".is-hidden");
  const elsewhere = visible && active !== els.doc.body && active !== input;
  if (elsewhere && !force) return;
  input.focus({ preventScroll: true });
}

export function showResultsView() {
  if (!state.termsAccepted) {
    openTermsScreen();
    return;
  }
  setShown(els.authView, false);
  setShown(els.resultsView, true);
  hideStatus();
  focusSearch();
  updatePlaceholder();
  scheduleResize();
}

// `mode` is "login" or "unlock".
export function showAuthView(mode) {
  if (!state.termsAccepted) {
    openTermsScreen();
    return;
  }
  setShown(els.authView, true);
  setShown(els.resultsView, false);
  hideStatus();
  const login = mode === "login";
  setShown(els.loginForm, login);
  setShown(els.unlockForm, !login);
  (login ? els.clientId : els.password)?.focus({ preventScroll: true });
  updatePlaceholder();
  scheduleResize();
}
