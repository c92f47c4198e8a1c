// Loading the vault cache after sign-in or unlock. Concurrent callers share
// the one load in flight.

import { SYNC_WARNING } from "../shared/constants.js";
import { cleanErrorMessage } from "./error-message.js";
import { page, state } from "./state.js";

const SYNC_WARNING_DURATION_MS = 6000;

// Wiring: `status` (hide, show, notify, route), `searchBox` (setEnabled),
// `onFirstLoad()` as the first load begins, and `onLoaded(loaded)` after
// every load.
export function install({ status, searchBox, onFirstLoad, onLoaded }) {
  let inFlight = null;

  async function load() {
    const firstLoad = !state.vaultReady;
    if (firstLoad) {
      searchBox.setEnabled(false);
      onFirstLoad();
    }
    let loaded = false;
    try {
      const result = await page.host.invoke("vault_refresh");
      state.vaultReady = true;
      loaded = true;
      status.hide();
      if (result?.stale_data_used && result?.sync_warning) {
        const notified = await status.notify(SYNC_WARNING);
        if (!notified) status.show(SYNC_WARNING, "info", SYNC_WARNING_DURATION_MS);
      }
    } catch (error) {
      state.vaultReady = false;
      const message = cleanErrorMessage(error, "Failed to load vault cache.");
      status.show(message, "error");
      status.route(message);
    }

    inFlight = null;
    if (firstLoad) searchBox.setEnabled(true);
    onLoaded(loaded);
    return loaded;
  }

  // Resolves to true when the cache is loaded.
  function ensureLoaded() {
    inFlight ??= load();
    return inFlight;
  }

  return { ensureLoaded };
}
