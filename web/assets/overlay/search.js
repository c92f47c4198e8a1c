// The search: a request for each query typed, after a short pause, its
// answer shown in the results list. While a search is on its way the list
// shows a message and holds no items; actions on the selection wait for it
// to settle (`settled()`), so they act on the list the user typed toward.

import { cleanErrorMessage, isSessionProblem } from "./error-message.js";
import { RESULT_LIMIT, SEARCH_DEBOUNCE_MS, foldWhitespace, isSearchable } from "./search-text.js";
import { els, page, state } from "./state.js";

function currentQuery() {
  return foldWhitespace(els.search?.value);
}

function trimmedQueryIsSearchable() {
  return isSearchable((els.search?.value ?? "").trim());
}

// Wiring: `status` (hide, notify, route), `terms` (ensureAccepted),
// `loadVault()`, `searchBox` (update) and `list`, the results list (clear,
// showMessage, render).
export function install({ status, terms, loadVault, searchBox, list }) {
  // Answers for an older search are dropped.
  let searchSeq = 0;
  let searchTimer = null;
  // The search on its way, from the key press to its list, or null.
  let pending = null;

  function searchStarted() {
    if (pending) return;
    let resolve;
    const promise = new Promise((done) => {
      resolve = done;
    });
    pending = { promise, resolve };
  }

  function searchSettled() {
    const settledSearch = pending;
    pending = null;
    settledSearch?.resolve();
  }

  // Resolves once no search is on its way any more.
  async function settled() {
    while (pending) await pending.promise;
  }

  function clear() {
    list.clear();
    searchSettled();
  }

  // Empties the box and the list.
  function reset() {
    if (els.search) els.search.value = "";
    clearTimeout(searchTimer);
    clear();
  }

  function show(items, keepId) {
    if (items.length === 0) {
      clear();
      if (trimmedQueryIsSearchable()) list.showMessage("No items found");
      return;
    }
    list.render(items, keepId);
    searchSettled();
  }

  async function runSearch(query, seq, keepId = null) {
    try {
      const answer = await page.host.invoke("vault_search", { query, limit: RESULT_LIMIT });
      if (searchSeq !== seq) return;
      if (currentQuery() !== query) {
        searchSettled();
        return;
      }
      show(Array.isArray(answer) ? answer : [], keepId);
    } catch (error) {
      if (searchSeq !== seq) return;
      const message = cleanErrorMessage(error, "Failed to search items.");
      status.route(message);
      if (isSessionProblem(message)) {
        status.hide();
        clear();
        status.notify(message);
      } else {
        list.showMessage(message);
        searchSettled();
      }
    }
  }

  function onInput() {
    const query = currentQuery();
    searchBox.update();
    clearTimeout(searchTimer);
    if (!isSearchable(query)) {
      clear();
      return;
    }
    list.showMessage(state.vaultReady ? "Searching..." : "Preparing vault cache...");
    searchSeq += 1;
    const seq = searchSeq;
    const vaultWasReady = state.vaultReady;
    searchStarted();
    searchTimer = setTimeout(() => {
      if (!vaultWasReady) {
        if (searchSeq !== seq) return;
        // The search follows the load (`searchAfterLoad`).
        if (terms.ensureAccepted()) loadVault();
        else searchSettled();
        return;
      }
      if (terms.ensureAccepted()) runSearch(query, seq);
      else searchSettled();
    }, SEARCH_DEBOUNCE_MS);
  }

  // As the vault's first load begins, a query typed already waits for it.
  function showPreparing() {
    if (trimmedQueryIsSearchable()) list.showMessage("Preparing vault cache...");
  }

  // After a vault load, the query typed meanwhile is searched.
  function searchAfterLoad(loaded) {
    const query = currentQuery();
    if (!loaded || !isSearchable(query) || !state.termsAccepted) {
      searchSettled();
      return;
    }
    searchSeq += 1;
    searchStarted();
    list.showMessage("Searching...");
    runSearch(query, searchSeq);
  }

  // The vault was synced behind a list the user may be acting on: the list
  // is searched again in place, without a message in between, and the
  // selection stays on its item. A key pressed meanwhile waits for it.
  function searchAgainAfterSync() {
    const query = currentQuery();
    const selected = list.selected();
    if (!isSearchable(query) || !state.termsAccepted || pending || !selected) return;
    searchSeq += 1;
    searchStarted();
    runSearch(query, searchSeq, selected.id ?? null);
  }

  // True while a search is on its way.
  function searching() {
    return pending !== null;
  }

  els.search?.addEventListener("input", () => onInput());

  return { reset, settled, searching, showPreparing, searchAfterLoad, searchAgainAfterSync };
}
