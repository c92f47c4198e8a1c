// The sign-in and unlock forms, the account status check that picks the
// view, and the switch between the sign-in view and the results.

import { isShown, quietly, setShown } from "../shared/page-kit.js";
import { cleanErrorMessage, missingCliMessage } from "./error-message.js";
import { els, page, state } from "./state.js";

const AUTH_TITLE = "Connect Bitwarden";
const MIN_BUSY_MS = 300;
const BUSY_LABEL = "Connecting...";
const SELF_HOSTED = "self-hosted";

// Whether the focus is on a control inside `form`.
function focusIsIn(form) {
  for (let node = form?.ownerDocument?.activeElement; node; node = node.parentNode) if (node === form) return true;
  return false;
}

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

function setBusy(button, busy, idleLabel) {
  if (!button) return;
  if (!("idleLabel" in button.dataset)) button.dataset.idleLabel = button.textContent.trim() || idleLabel;
  button.disabled = busy;
  button.setAttribute("aria-busy", String(busy));
  button.textContent = busy ? BUSY_LABEL : button.dataset.idleLabel;
}

function statusFailureMessage(error) {
  if (typeof error === "string" && error) return error;
  if (error !== null && typeof error === "object" && typeof error.message === "string" && error.message) {
    return error.message;
  }
  return "Failed to check Bitwarden status.";
}

// Wiring: `status` (hide, show), `terms` (ensureAccepted), `loadVault(options)`
// (`{ afterUnlock: true }` right after an unlock), `forgetVault()` when the
// session ended,
// `onViewShown(view)` with "auth" or "results", `clearSearch()`, and
// `redrawCount()` for when the idle marker of the count changes.
// `onStatusKnown` runs once a status has come back and may answer true when
// the page is loading again, which ends the check there.
export function install({
  status,
  terms,
  loadVault,
  forgetVault,
  onViewShown,
  clearSearch,
  redrawCount,
  onStatusKnown = async () => false,
}) {
  function showResults() {
    if (!terms.ensureAccepted()) return;
    setShown(els.authView, false);
    setShown(els.resultsView, true);
    status.hide();
    onViewShown("results");
  }

  // `mode` is "login" or "unlock". `since`: a status mark, when a status
  // check decided the view; a notice shown after it stays.
  function showAuth(mode, since = undefined) {
    if (!terms.ensureAccepted()) return;
    setShown(els.authView, true);
    setShown(els.resultsView, false);
    if (since === undefined) status.hide();
    else status.hideShownBefore(since);
    const login = mode === "login";
    const form = login ? els.loginForm : els.unlockForm;
    // A status that comes back late and names the form already in use
    // leaves the user where they are in it.
    const inUse = isShown(form) && focusIsIn(form);
    setShown(els.loginForm, login);
    setShown(els.unlockForm, !login);
    if (!inUse) (login ? els.clientId : els.password)?.focus({ preventScroll: true });
    onViewShown("auth");
  }

  async function loadFlags() {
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

  // `since`: the status mark taken as the check began. A notice shown while
  // it ran (why typing stopped as the session ended) stays on the form.
  async function handleStatus(record, since) {
    status.hideShownBefore(since);
    const account = String(record?.status ?? "").toLowerCase();
    if (account === "locked") {
      showAuth("unlock", since);
    } else if (account === "unauthenticated" || account === "loggedout") {
      showAuth("login", since);
    } else if (account === "unlocked") {
      showResults();
      await loadVault();
    } else {
      showAuth("login");
      status.show("Bitwarden status is unknown. Try logging in.", "info");
    }
  }

  async function checkStatus() {
    if (!terms.ensureAccepted()) return;
    const since = status.mark();
    let record;
    try {
      record = await page.host.invoke("bw_status");
    } catch (error) {
      showAuth("login");
      if (error?.kind === "missing") status.show(missingCliMessage(error), "error");
      else status.show(statusFailureMessage(error), "error");
      return;
    }
    if (await onStatusKnown()) return;
    await handleStatus(record, since);
  }

  // Runs one form's request with its button busy for at least a moment;
  // `request()` resolves true on success.
  async function submitWith(button, idleLabel, request) {
    status.hide();
    setBusy(button, true, idleLabel);
    await nextFrame();
    const startedAt = performance.now();
    await request();
    await waitOutMinimumBusy(startedAt);
    setBusy(button, false, idleLabel);
  }

  async function submitLogin(event) {
    event.preventDefault();
    if (!terms.ensureAccepted()) return;
    const button = els.connectButton;
    if (button?.disabled) return;
    const clientId = els.clientId.value;
    const clientSecret = els.clientSecret.value;
    const region = els.region.value || "us";
    if (clientId === "" || clientSecret === "") {
      status.show("Client ID and Client Secret are required.", "error");
      return;
    }
    // The native side checks the address and says what is wrong with it.
    const request = { region, clientId, clientSecret };
    if (region === SELF_HOSTED) request.serverUrl = els.serverUrl?.value ?? "";
    await submitWith(button, "Connect", async () => {
      try {
        await page.host.invoke("bw_login_apikey", request);
      } catch (error) {
        status.show(cleanErrorMessage(error, "Login failed."), "error");
        return;
      }
      els.clientSecret.value = "";
      await checkStatus();
    });
  }

  async function submitUnlock(event) {
    event.preventDefault();
    if (!terms.ensureAccepted()) return;
    const button = els.unlockButton;
    if (button?.disabled) return;
    const password = els.password.value;
    if (password === "") {
      status.show("Password is required to unlock.", "error");
      return;
    }
    await submitWith(button, "Unlock", async () => {
      try {
        await page.host.invoke("bw_unlock", { password });
      } catch (error) {
        status.show(cleanErrorMessage(error, "Unlock failed."), "error");
        return;
      }
      els.password.value = "";
      showResults();
      if (await loadVault({ afterUnlock: true })) {
        clearSearch();
      } else {
        await quietly(page.window.show());
        await quietly(page.window.setFocus());
      }
    });
  }

  // "Self-hosted" asks for the server's address; the clouds need none.
  function onRegionChange() {
    const selfHosted = els.region?.value === SELF_HOSTED;
    setShown(els.serverField, selfHosted);
    if (selfHosted) els.serverUrl?.focus({ preventScroll: true });
    onViewShown("auth");
  }

  els.region?.addEventListener("change", onRegionChange);
  els.loginForm?.addEventListener("submit", submitLogin);
  els.unlockForm?.addEventListener("submit", submitUnlock);
  // The session ended: signed out, expired, or ended here when the screen
  // locked. bw says which form fits: the account may still be signed in,
  // only locked.
  page.host.listen("bw-logged-out", async () => {
    forgetVault();
    showAuth("login");
    clearSearch();
    await checkStatus();
  });

  return { showResults, showAuth, loadFlags, checkStatus };
}
