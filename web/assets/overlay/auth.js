// The sign-in and unlock forms, the account status check that picks the
// view, and the reactions to account and terms events.

import { TERMS_VERSION } from "../shared/shared.js";
import { cleanErrorMessage } from "./error-message.js";
import { redrawCount, resetSearch } from "./results.js";
import { els, page, quietly, state } from "./state.js";
import { hideStatus, showStatus } from "./status.js";
import { ensureVaultLoaded } from "./vault-load.js";
import { ensureTermsAccepted, openTermsScreen, showAuthView, showResultsView } from "./views.js";

export const AUTH_TITLE = "Connect Bitwarden";
const MIN_BUSY_MS = 300;
const BUSY_LABEL = "Connecting...";

function nextFrame() {
  return new Promise((resolve) => requestAnimationFrame(() => resolve()));
}

function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

async function waitOutMinimumBusy(startedAt) {
  const elapsed = performance.now() - startedAt;
  if (elapsed < MIN_BUSY_MS) await sleep(MIN_BUSY_MS - elapsed);
}

export function setBusy(button, busy, idleLabel) {
  if (!button) return;
  if (!("idleLabel" in button.dataset)) button.dataset.idleLabel = button.textContent.trim() || idleLabel;
  button.disabled = busy;
  button.setAttribute("aria-busy", String(busy));
  button.textContent = busy ? BUSY_LABEL : button.dataset.idleLabel;
}

export async function loadFlags() {
  let debug = false;
  try {
    const flags = await page.host.invoke("app_get_flags");
    debug = flags?.debug === true;
  } catch {
    debug = false;
  }
  state.idleMeta = debug ? "[DEV]" : "🔍";
  if (els.authTitle) els.authTitle.textContent = debug ? `${AUTH_TITLE} [DEV]` : AUTH_TITLE;
  redrawCount();
}

export async function handleStatus(record) {
  hideStatus();
  const status = String(record?.status ?? "").toLowerCase();
  if (status === "locked") {
    showAuthView("unlock");
  } else if (status === "unauthenticated" || status === "loggedout") {
    showAuthView("login");
  } else if (status === "unlocked") {
    showResultsView();
    await ensureVaultLoaded();
  } else {
    showAuthView("login");
    showStatus("Bitwarden status is unknown. Try logging in.", "info");
  }
}

function statusFailureMessage(error) {
  if (typeof error === "string" && error) return error;
  if (error !== null && typeof error === "object" && typeof error.message === "string" && error.message) {
    return error.message;
  }
  return "Failed to check Bitwarden status.";
}

export async function checkStatus() {
  if (!ensureTermsAccepted()) return;
  let record;
  try {
    record = await page.host.invoke("bw_status");
  } catch (error) {
    showAuthView("login");
    if (error?.kind === "missing") showStatus("Bitwarden CLI (bw) not found. Install it and relaunch.", "error");
    else showStatus(statusFailureMessage(error), "error");
    return;
  }
  await handleStatus(record);
}

async function submitLogin(event) {
  event.preventDefault();
  if (!ensureTermsAccepted()) return;
  const button = els.connectButton;
  if (button?.disabled) return;
  const clientId = els.clientId.value;
  const clientSecret = els.clientSecret.value;
  const region = els.region.value || "us";
  if (clientId === "" || clientSecret === "") {
    showStatus("Client ID and Client Secret are required.", "error");
    return;
  }
  hideStatus();
  setBusy(button, true, "Connect");
  await nextFrame();
  const startedAt = performance.now();
  let signedIn = false;
  try {
    await page.host.invoke("bw_login_apikey", { region, clientId, clientSecret });
    signedIn = true;
  } catch (error) {
    showStatus(cleanErrorMessage(error, "Login failed."), "error");
  }
  if (signedIn) {
    els.clientSecret.value = "";
    await checkStatus();
  }
  await waitOutMinimumBusy(startedAt);
  setBusy(button, false, "Connect");
}

async function submitUnlock(event) {
  event.preventDefault();
  if (!ensureTermsAccepted()) return;
  const button = els.unlockButton;
  if (button?.disabled) return;
  const password = els.password.value;
  if (password === "") {
    showStatus("Password is required to unlock.", "error");
    return;
  }
  hideStatus();
  setBusy(button, true, "Unlock");
  await nextFrame();
  const startedAt = performance.now();
  let unlocked = false;
  try {
    await page.host.invoke("bw_unlock", { password });
    unlocked = true;
  } catch (error) {
    showStatus(cleanErrorMessage(error, "Unlock failed."), "error");
  }
  if (unlocked) {
    els.password.value = "";
    showResultsView();
    if (await ensureVaultLoaded()) {
      resetSearch();
    } else {
      await quietly(page.window.show());
      await quietly(page.window.setFocus());
    }
  }
  await waitOutMinimumBusy(startedAt);
  setBusy(button, false, "Unlock");
}

async function onTermsAccepted() {
  state.termsScreenOpening = false;
  state.termsAccepted = true;
  await quietly(page.window.show());
  await quietly(page.window.setFocus());
  hideStatus();
  await checkStatus();
  const accepted = await page.host
    .invoke("terms_is_accepted", { version: TERMS_VERSION })
    .then((answer) => answer === true)
    .catch(() => false);
  if (!accepted) {
    state.termsAccepted = false;
    showStatus("Failed to verify terms acceptance.", "error");
    openTermsScreen();
  }
}

function onTermsCleared() {
  state.termsAccepted = false;
  state.termsScreenOpening = false;
  resetSearch();
}

function onLoggedOut() {
  state.vaultReady = false;
  showAuthView("login");
  resetSearch();
}

export function installAuth() {
  els.loginForm?.addEventListener("submit", submitLogin);
  els.unlockForm?.addEventListener("submit", submitUnlock);
  page.host.listen("terms-accepted", onTermsAccepted);
  page.host.listen("terms-cleared", onTermsCleared);
  page.host.listen("bw-logged-out", onLoggedOut);
}
