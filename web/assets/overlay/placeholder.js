// The search box placeholder and its rotating tips.

import { foldWhitespace } from "./search-text.js";
import { els, page, state } from "./state.js";
import { IDLE_PLACEHOLDER, SYNCING_PLACEHOLDER, TIP_ROTATION_MS, placeholderTips } from "./tips.js";
import { resultsShown } from "./views.js";

// The box has the focus only while its window has it too: a hidden overlay
// keeps its active element, and rotating tips nobody sees would wake the
// web process every few seconds.
function tipsEligible() {
  const input = els.search;
  return (
    !input.disabled &&
    resultsShown() &&
    els.doc.activeElement === input &&
    els.doc.hasFocus() &&
    foldWhitespace(input.value) === ""
  );
}

function stopTips() {
  if (state.timers.tips !== null) {
    clearInterval(state.timers.tips);
    state.timers.tips = null;
  }
  state.tipIndex = 0;
}

function nextTip() {
  const input = els.search;
  if (!tipsEligible()) {
    stopTips();
    if (!input.disabled) input.placeholder = IDLE_PLACEHOLDER;
    return;
  }
  const tips = placeholderTips(page.userAgent);
  state.tipIndex = (state.tipIndex + 1) % tips.length;
  input.placeholder = tips[state.tipIndex];
}

export function updatePlaceholder() {
  const input = els.search;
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
  if (state.timers.tips === null) {
    state.tipIndex = 0;
    input.placeholder = placeholderTips(page.userAgent)[0];
    state.timers.tips = setInterval(nextTip, TIP_ROTATION_MS);
  }
}
