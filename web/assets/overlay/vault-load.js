// Loading the vault cache once after sign-in or unlock. Concurrent callers
// share the one load in flight.

import { cleanErrorMessage } from "./error-message.js";
import { updatePlaceholder } from "./placeholder.js";
import { characterCount, isSearchable } from "./search-text.js";
import { currentQuery, runSearch, showResultsMessage } from "./results.js";
import { els, page, state } from "./state.js";
import { hideStatus, notifySystemError, routeAuthError, showStatus } from "./status.js";
import { focusSearch } from "./views.js";

export const SYNC_WARNING = "Sync failed. Continuing with available vault data.";
const SYNC_WARNING_DURATION_MS = 6000;

function setSearchEnabled(enabled) {
  if (!els.search) return;
  els.search.disabled = !enabled;
  if (enabled) focusSearch();
  updatePlaceholder();
}

async function loadVault() {
  const firstLoad = !state.vaultReady;
  if (firstLoad) {
    setSearchEnabled(false);
    if (characterCount((els.search?.value ?? "").trim()) >= 3) showResultsMessage("Preparing vault cache...");
  }
  let loaded = false;
  try {
    const result = await page.host.invoke("vault_refresh");
    state.vaultReady = true;
    loaded = true;
    hideStatus();
    if (result?.stale_data_used && result?.sync_warning) {
      const notified = await notifySystemError(SYNC_WARNING);
      if (!notified) page.notice?.show(SYNC_WARNING, { variant: "info", durationMs: SYNC_WARNING_DURATION_MS });
    }
  } catch (error) {
    state.vaultReady = false;
    const message = cleanErrorMessage(error, "Failed to load vault cache.");
    showStatus(message, "error");
    routeAuthError(message);
  }

  state.vaultLoad = null;
  if (firstLoad) setSearchEnabled(true);
  const query = currentQuery();
  if (loaded && isSearchable(query) && state.termsAccepted) {
    state.searchSeq += 1;
    showResultsMessage("Searching...");
    runSearch(query, state.searchSeq);
  }
  return loaded;
}

// Resolves to true when the cache is loaded.
export function ensureVaultLoaded() {
  state.vaultLoad ??= loadVault();
  return state.vaultLoad;
}
