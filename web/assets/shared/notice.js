// The inline notice: a transient message box with a dismiss button, living
// inside a host element that the page provides.

import { DEFAULT_NOTICE_DURATION_MS } from "./constants.js";

export function createInlineNotice(hostElement, options = {}) {
  const defaultDurationMs =
    typeof options.defaultDurationMs === "number" ? options.defaultDurationMs : DEFAULT_NOTICE_DURATION_MS;
  const doc = hostElement.ownerDocument;
  let hideTimer = null;
  let generation = 0;

  hostElement.classList.add("inline-notice", "is-hidden");
  const message = doc.createElement("span");
  message.className = "inline-notice__message";
  const dismiss = doc.createElement("button");
  dismiss.type = "button";
  dismiss.className = "inline-notice__dismiss";
  dismiss.setAttribute("aria-label", "Dismiss message");
  dismiss.textContent = "×";
  hostElement.replaceChildren(message, dismiss);

  function cancelTimer() {
    if (hideTimer !== null) {
      clearTimeout(hideTimer);
      hideTimer = null;
    }
  }

  function clearDisplay() {
    message.textContent = "";
    hostElement.classList.add("is-hidden");
    hostElement.classList.remove("is-error");
    hostElement.setAttribute("role", "status");
  }

  function hide() {
    generation += 1;
    cancelTimer();
    clearDisplay();
  }

  function show(text, showOptions = {}) {
    const trimmed = String(text ?? "").trim();
    if (!trimmed) {
      hide();
      return;
    }
    generation += 1;
    const shownGeneration = generation;
    cancelTimer();
    const isError = showOptions.variant === "error";
    message.textContent = trimmed;
    hostElement.classList.remove("is-hidden");
    hostElement.classList.toggle("is-error", isError);
    hostElement.setAttribute("role", isError ? "alert" : "status");
    hostElement.setAttribute("aria-live", "polite");

    const durationMs = typeof showOptions.durationMs === "number" ? showOptions.durationMs : defaultDurationMs;
    if (durationMs > 0) {
      hideTimer = setTimeout(() => {
        if (generation !== shownGeneration) return;
        hideTimer = null;
        clearDisplay();
      }, durationMs);
    }
  }

  dismiss.addEventListener("click", (event) => {
    event.preventDefault();
    hide();
  });

  return { show, hide };
}
