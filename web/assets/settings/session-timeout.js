// The session timeout select, with its two-minute choice in debug builds.

import {
  DEBUG_TIMEOUT_MIN,
  DEBUG_TIMEOUT_TEXT,
  DEFAULT_TIMEOUT_MIN,
  isAllowedTimeout,
  parseTimeoutValue,
  timeoutFailureMessage,
  timeoutToShow,
} from "./settings-logic.js";
import { els, hideError, page, showError, state } from "./state.js";

export function install() {
  // The minutes the select last showed as saved.
  let timeoutValue = DEFAULT_TIMEOUT_MIN;

  // `minutes` as the snapshot holds them; a value the select does not offer
  // shows as the default.
  function show(minutes) {
    timeoutValue = timeoutToShow(minutes, state.debugMode);
    if (els.timeout) els.timeout.value = String(timeoutValue);
  }

  function offerDebugChoice() {
    const select = els.timeout;
    if (!select) return;
    const existing = [...select.options].find((option) => option.value === String(DEBUG_TIMEOUT_MIN));
    if (state.debugMode && !existing) {
      const option = els.doc.createElement("option");
      option.value = String(DEBUG_TIMEOUT_MIN);
      option.textContent = DEBUG_TIMEOUT_TEXT;
      select.append(option);
    } else if (!state.debugMode && existing) {
      existing.remove();
    }
  }

  async function onChange() {
    const select = els.timeout;
    const minutes = parseTimeoutValue(select.value);
    if (minutes === null || !isAllowedTimeout(minutes, state.debugMode)) {
      select.value = String(timeoutValue);
      return;
    }
    hideError();
    select.disabled = true;
    try {
      await page.host.invoke("settings_set_session_ttl_min", { minutes });
      timeoutValue = minutes;
    } catch (error) {
      select.value = String(timeoutValue);
      showError(timeoutFailureMessage(error));
    } finally {
      select.disabled = false;
    }
  }

  els.timeout?.addEventListener("change", onChange);

  return { show, offerDebugChoice };
}
