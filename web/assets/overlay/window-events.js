// The overlay window's own events: shown, hidden, and the focus leaving it.
//
// A focus loss hides the results view only once the focus has stayed away
// for a moment. The global shortcut's key grab takes the focus for as long
// as the key is down, and the shortcut decides what happens to the overlay
// itself: hiding at once could race its toggle, which would then find the
// overlay hidden and show it again.

import { quietly } from "../shared/page-kit.js";
import { page, resultsShown, state } from "./state.js";

const FOCUS_LOSS_GRACE_MS = 200;

// Wiring: `searchBox` (focus, update) and `clearSearch()`.
export function install({ searchBox, clearSearch }) {
  let focused = true;
  let shown = true;
  let graceTimer = null;

  function cancelGrace() {
    clearTimeout(graceTimer);
    graceTimer = null;
  }

  page.host.listen("overlay-hidden", () => {
    shown = false;
    cancelGrace();
    clearSearch();
  });
  page.host.listen("overlay-shown", () => {
    shown = true;
    cancelGrace();
    requestAnimationFrame(() => {
      searchBox.focus({ force: true });
      searchBox.update();
    });
  });
  page.window.onFocusChanged(({ payload }) => {
    focused = payload !== false;
    cancelGrace();
    // A hidden overlay loses the focus as it goes; nothing more to do.
    if (focused || !shown) return;
    graceTimer = setTimeout(() => {
      graceTimer = null;
      if (!resultsShown() || !state.vaultReady) return;
      quietly(page.window.hide());
      clearSearch();
    }, FOCUS_LOSS_GRACE_MS);
  });
}
