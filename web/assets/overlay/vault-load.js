// Loading the vault cache after sign-in or unlock, and the one writer of
// `state.vaultReady`. Concurrent callers share
// the one load in flight. Right after an unlock the items of bw's local copy
// come first, searchable at once while the page says "Syncing…"; the synced
// load then replaces them. Later syncs happen in the background as the
// overlay shows (native side); the list follows them.

import { SYNC_WARNING } from "../shared/constants.js";
import { cleanErrorMessage } from "./error-message.js";
import { page, state } from "./state.js";

const SYNC_WARNING_DURATION_MS = 6000;
export const SYNCING_NOTE = "Syncing…";

// Says that a sync failed: a desktop notification, else the notice.
async function warnSyncFailed(status) {
  const notified = await status.notify(SYNC_WARNING);
  if (!notified) status.show(SYNC_WARNING, "info", SYNC_WARNING_DURATION_MS);
}

// Wiring: `status` (hide, show, notify, route), `searchBox` (setEnabled),
// `onFirstLoad()` as the first load begins, `onLoaded(loaded)` after every
// load, and `onSyncedBehind()` after the native side synced the loaded
// vault in the background.
export function install({ status, searchBox, onFirstLoad, onLoaded, onSyncedBehind }) {
  let inFlight = null;
  // A failed sync was said and none has succeeded since: the failures that
  // follow are not said again.
  let failureSaid = false;

  // Whether a sync that ended so is to be said.
  function sayOnce(failed) {
    const say = failed && !failureSaid;
    failureSaid = failed;
    return say;
  }

  // The cached items were kept or replaced while they stayed usable. The
  // native side marks the first failure of a session ("warning"); one the
  // unlock's load said already is not said twice.
  page.host.listen("vault-synced", ({ payload }) => {
    if (!state.vaultReady || inFlight) return;
    onSyncedBehind();
    const failed = payload?.synced !== true;
    if (sayOnce(failed) && payload?.warning) warnSyncFailed(status);
  });

  // The local copy's items, searchable at once while the sync runs.
  async function loadLocalCopy(firstLoad, onSearchable) {
    await page.host.invoke("vault_load_local");
    state.vaultReady = true;
    state.syncing = true;
    if (firstLoad) searchBox.setEnabled(true);
    onLoaded(true);
    status.show(SYNCING_NOTE, "info");
    onSearchable();
  }

  async function load({ afterUnlock, onSearchable }) {
    let firstLoad = !state.vaultReady;
    if (firstLoad) {
      searchBox.setEnabled(false);
      onFirstLoad();
    }
    let loaded = false;
    // A new session: what an earlier one said is not remembered.
    if (afterUnlock) failureSaid = false;
    try {
      if (afterUnlock) {
        await loadLocalCopy(firstLoad, onSearchable);
        firstLoad = false;
      }
      const result = await page.host.invoke("vault_refresh");
      state.vaultReady = true;
      loaded = true;
      status.hide();
      const failed = Boolean(result?.stale_data_used && result?.sync_warning);
      if (sayOnce(failed)) await warnSyncFailed(status);
    } catch (error) {
      state.vaultReady = false;
      status.hide();
      const message = cleanErrorMessage(error, "Failed to load vault cache.");
      status.show(message, "error");
      status.route(message);
    }

    inFlight = null;
    state.syncing = false;
    if (firstLoad) searchBox.setEnabled(true);
    onLoaded(loaded);
    return loaded;
  }

  // Resolves to true when the cache is loaded. `afterUnlock` shows the local
  // copy first and resolves as soon as that is searchable; the synced load
  // goes on behind it.
  function ensureLoaded({ afterUnlock = false } = {}) {
    if (!inFlight) {
      let searchable;
      const ready = new Promise((resolve) => (searchable = resolve));
      load({ afterUnlock, onSearchable: () => searchable(true) }).then(searchable);
      inFlight = ready;
    }
    return inFlight;
  }

  // The session ended: the cache is gone with it.
  function forget() {
    state.vaultReady = false;
  }

  return { ensureLoaded, forget };
}
