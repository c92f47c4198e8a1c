// The terms guard: nothing of the vault shows before the terms are
// accepted; the terms window opens instead, and the overlay steps aside.

import { TERMS_VERSION } from "../shared/constants.js";
import { quietly } from "../shared/page-kit.js";
import { cleanErrorMessage } from "./error-message.js";
import { page, state } from "./state.js";

function askAccepted() {
  return page.host
    .invoke("terms_is_accepted", { version: TERMS_VERSION })
    .then((answer) => answer === true)
    .catch(() => false);
}

async function bringBack() {
  await quietly(page.window.show());
  await quietly(page.window.setFocus());
}

// Wiring: `status` (hide, show), `fit` (schedule), `clearSearch()`, and
// `onAccepted()`, which checks the account once the terms are accepted.
export function install({ status, fit, clearSearch, onAccepted }) {
  let opening = false;

  // Asks the native side for the terms window and steps aside meanwhile.
  async function open() {
    if (opening) return;
    opening = true;
    try {
      status.hide();
      clearSearch();
      await page.host.invoke("open_terms");
      await page.window.hide();
      fit.schedule();
    } catch (error) {
      opening = false;
      await bringBack();
      status.show(cleanErrorMessage(error, "Failed to open Terms & License screen."), "error");
    }
  }

  // True when the terms are accepted; else opens their window.
  function ensureAccepted() {
    if (state.termsAccepted) return true;
    open();
    return false;
  }

  async function readAcceptance() {
    state.termsAccepted = await askAccepted();
  }

  page.host.listen("terms-accepted", async () => {
    opening = false;
    state.termsAccepted = true;
    await bringBack();
    status.hide();
    await onAccepted();
    if (!(await askAccepted())) {
      state.termsAccepted = false;
      status.show("Failed to verify terms acceptance.", "error");
      open();
    }
  });
  page.host.listen("terms-cleared", () => {
    state.termsAccepted = false;
    opening = false;
    clearSearch();
  });

  return { open, ensureAccepted, readAcceptance };
}
