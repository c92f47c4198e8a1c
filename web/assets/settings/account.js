// The account rows: who is signed in, the last sync with its Sync link, and
// the Sign In / Sign Out link.

import { formatLastSync, accountLabel, isAuthFailure } from "./settings-logic.js";
import { els, page, state } from "./state.js";

const NOT_SIGNED_IN = "Not signed in";

function setLinkEnabled(link, enabled) {
  if (!link) return;
  link.classList.toggle("is-disabled", !enabled);
  link.setAttribute("aria-disabled", String(!enabled));
  link.tabIndex = enabled ? 0 : -1;
}

function isLinkEnabled(link) {
  return Boolean(link) && !link.classList.contains("is-disabled");
}

// `cancelRecording()` ends a hotkey recording before the account changes.
export function install({ cancelRecording }) {
  function showSignedOut() {
    if (els.accountLabel) els.accountLabel.textContent = "Account (Not signed in)";
    if (els.lastSync) els.lastSync.textContent = NOT_SIGNED_IN;
    if (els.account) els.account.textContent = "Sign In";
    state.authAction = "signin";
    setLinkEnabled(els.sync, false);
  }

  function show(snapshot) {
    if (snapshot?.signedIn !== true) {
      showSignedOut();
      return;
    }
    if (els.accountLabel) els.accountLabel.textContent = accountLabel(snapshot.userEmail, snapshot.serverUrl);
    if (els.lastSync) els.lastSync.textContent = formatLastSync(snapshot.lastSyncUnix);
    if (els.account) els.account.textContent = "Sign Out";
    state.authAction = "signout";
    setLinkEnabled(els.sync, true);
  }

  async function onSyncClick(event) {
    event.preventDefault();
    const link = els.sync;
    if (!isLinkEnabled(link) || state.syncBusy) return;
    state.syncBusy = true;
    const idleText = link.textContent;
    link.textContent = "Syncing ...";
    setLinkEnabled(link, false);
    try {
      const result = await page.host.invoke("vault_refresh");
      if (els.lastSync) els.lastSync.textContent = formatLastSync(result?.last_sync_unix);
    } catch (error) {
      if (isAuthFailure(error)) showSignedOut();
    } finally {
      link.textContent = idleText;
      state.syncBusy = false;
      setLinkEnabled(link, state.authAction === "signout");
    }
  }

  async function onAccountClick(event) {
    event.preventDefault();
    if (state.accountBusy) return;
    state.accountBusy = true;
    try {
      await cancelRecording();
      if (state.authAction === "signin") {
        await page.host.invoke("show_main");
      } else {
        await page.host.invoke("bw_logout");
        showSignedOut();
      }
      await page.window.hide();
    } catch {
      console.error("Failed to update auth state");
    } finally {
      state.accountBusy = false;
    }
  }

  els.sync?.addEventListener("click", onSyncClick);
  els.account?.addEventListener("click", onAccountClick);

  return { show, showSignedOut };
}
