// The search box: its focus, whether it takes input, and its placeholder
// with the rotating tips.

import { els, page, resultsShown } from "./state.js";
import { foldWhitespace } from "./search-text.js";
import { IDLE_PLACEHOLDER, SYNCING_PLACEHOLDER, TIP_ROTATION_MS, placeholderTips } from "./tips.js";

export function install() {
  const input = els.search;
  let tipTimer = null;
  let tipIndex = 0;

  // The box has the focus only while its window has it too: a hidden
  // overlay keeps its active element, and rotating tips nobody sees would
  // wake the web process every few seconds.
  function tipsEligible() {
    return (
      !input.disabled &&
      resultsShown() &&
      els.doc.activeElement === input &&
      els.doc.hasFocus() &&
      foldWhitespace(input.value) === ""
    );
  }

  function stopTips() {
    if (tipTimer !== null) {
      clearInterval(tipTimer);
      tipTimer = null;
    }
    tipIndex = 0;
  }

  function nextTip() {
    if (!tipsEligible()) {
      stopTips();
      if (!input.disabled) input.placeholder = IDLE_PLACEHOLDER;
      return;
    }
    const tips = placeholderTips(page.userAgent);
    tipIndex = (tipIndex + 1) % tips.length;
    input.placeholder = tips[tipIndex];
  }

  function update() {
    if (!input) return;
    if (input.disabled) {
      stopTips();
      input.placeholder = SYNCING_PLACEHOLDER;
      return;
    }
    if (!tipsEligible()) {
      stopTips();
      input.placeholder = IDLE_PLACEHOLDER;
      return;
    }
    if (tipTimer === null) {
      tipIndex = 0;
      input.placeholder = placeholderTips(page.userAgent)[0];
      tipTimer = setInterval(nextTip, TIP_ROTATION_MS);
    }
  }

  // Gives the box the focus when it can take it. Unless forced, focus held
  // by another element (other than the page body) stays where it is.
  function focus({ force = false } = {}) {
    if (!input || !resultsShown() || input.disabled) return;
    const active = els.doc.activeElement;
    // A field of a view that was just hidden still reports the focus until
    // the engine moves it; it does not count.
    const visible = active && !active.closest(".is-hidden");
    const elsewhere = visible && active !== els.doc.body && active !== input;
    if (elsewhere && !force) return;
    input.focus({ preventScroll: true });
  }

  // Disabled while the vault's first load runs.
  function setEnabled(enabled) {
    if (!input) return;
    input.disabled = !enabled;
    if (enabled) focus();
    update();
  }

  input?.addEventListener("focus", update);
  input?.addEventListener("blur", update);

  return { update, focus, setEnabled };
}
