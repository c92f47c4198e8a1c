// The account rows: who is signed in, the last sync with its Sync link, and
// the Sign In / Sign Out link.

import { SYNC_WARNING } from "../shared/constants.js";
import { formatLastSync, accountLabel, isAuthFailure } from "./settings-logic.js";
import { els, page } from "./state.js";

const NOT_SIGNED_IN = "Not signed in";
const LOCKED = "Locked";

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
  // What the account link does: "signin" or "signout".
  let authAction = "signin";
  // Signed in with the vault locked: nothing to sync until an unlock.
  let vaultLocked = false;
  let syncBusy = false;
  let accountBusy = false;

  function showSignedOut() {
    if (els.accountLabel) els.accountLabel.textContent = "Account (Not signed in)";
    if (els.lastSync) els.lastSync.textContent = NOT_SIGNED_IN;
    if (els.account) els.account.textContent = "Sign In";
    authAction = "signin";
    vaultLocked = false;
    setLinkEnabled(els.sync, false);
  }

  // Signed in: the account, and the last sync or, while the vault is
  // locked, "Locked" with nothing to sync.
  function show(snapshot) {
    if (snapshot?.signedIn !== true) {
      showSignedOut();
      return;
    }
    vaultLocked = snapshot.locked === true;
    if (els.accountLabel) els.accountLabel.textContent = accountLabel(snapshot.userEmail, snapshot.serverUrl);
    if (els.lastSync) {
      els.lastSync.textContent = vaultLocked ? LOCKED : formatLastSync(snapshot.lastSyncUnix);
    }
    if (els.account) els.account.textContent = "Sign Out";
    authAction = "signout";
    setLinkEnabled(els.sync, !vaultLocked);
  }

  // After a sync refused for the account: signed out, or signed in and locked.
  async function showAfterRefusal() {
    try {
      show(await page.host.invoke("settings_get_snapshot"));
    } catch {
      showSignedOut();
    }
  }

  async function onSyncClick(event) {
    event.preventDefault();
    const link = els.sync;
    if (!isLinkEnabled(link) || syncBusy) return;
    syncBusy = true;
    const idleText = link.textContent;
    link.textContent = "Syncing ...";
    setLinkEnabled(link, false);
    try {
      const result = await page.host.invoke("vault_refresh");
      if (els.lastSync) els.lastSync.textContent = formatLastSync(result?.last_sync_unix);
      // The time shown is that of the last sync that worked.
      if (result?.stale_data_used && result?.sync_warning) {
        page.errorLine?.show(SYNC_WARNING, { variant: "info" });
      }
    } catch (error) {
      if (isAuthFailure(error)) await showAfterRefusal();
    } finally {
      link.textContent = idleText;
      syncBusy = false;
      setLinkEnabled(link, authAction === "signout" && !vaultLocked);
    }
  }

  async function onAccountClick(event) {
    event.preventDefault();
    if (accountBusy) return;
    accountBusy = true;
    try {
      await cancelRecording();
      if (authAction === "signin") {
        await page.host.invoke("show_main");
      } else {
        await page.host.invoke("bw_logout");
        showSignedOut();
      }
      await page.window.hide();
    } catch {
      console.error("Failed to update auth state");
    } finally {
      accountBusy = false;
    }
  }

  els.sync?.addEventListener("click", onSyncClick);
  els.account?.addEventListener("click", onAccountClick);
  // A sync the overlay's show started in the background.
  page.host.listen("vault-synced", ({ payload }) => {
    if (state.authAction !== "signout" || state.vaultLocked || state.syncBusy) return;
    if (els.lastSync) els.lastSync.textContent = formatLastSync(payload?.last_sync_unix);
  });

  return { show, showSignedOut };
}
