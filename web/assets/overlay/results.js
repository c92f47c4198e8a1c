// The results view: search requests, the rendered list and the selection.
// While a search is on its way the list shows a message and holds no items;
// actions on the selection wait for it to settle (`settled()`), so they act
// on the list the user typed toward.

import { cleanErrorMessage, isSessionProblem } from "./error-message.js";
import { isCard } from "./item-kind.js";
import { countText, wrappedIndex } from "./keys.js";
import { RESULT_LIMIT, SEARCH_DEBOUNCE_MS, foldWhitespace, isSearchable } from "./search-text.js";
import { els, page, resultsShown, state } from "./state.js";
import { buildTile, setTileCode } from "./tiles.js";
import { CARD_CODE_MARKER } from "./totp.js";

function currentQuery() {
  return foldWhitespace(els.search?.value);
}

function trimmedQueryIsSearchable() {
  return isSearchable((els.search?.value ?? "").trim());
}

function tiles() {
  return els.list ? [...els.list.querySelectorAll(".result-item")] : [];
}

// The list is a listbox only while it holds tiles.
function setListHoldsTiles(holdsTiles) {
  const list = els.list;
  const input = els.search;
  if (!list || !input) return;
  if (holdsTiles) list.setAttribute("role", "listbox");
  else list.removeAttribute("role");
  input.setAttribute("aria-expanded", String(holdsTiles));
  if (!holdsTiles) input.removeAttribute("aria-activedescendant");
}

// Wiring: `status` (hide, notify, route), `terms` (ensureAccepted),
// `loadVault()`, `searchBox` (update), `fit` (schedule), `codes` (show,
// forget) for the live codes, and `onChoose()` for a click on a tile.
export function install({ status, terms, loadVault, searchBox, fit, codes, onChoose }) {
  let items = [];
  let selectedIndex = 0;
  // Answers for an older search are dropped.
  let searchSeq = 0;
  let searchTimer = null;
  const faviconCache = new Map();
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

  function setCount(count) {
    const text = countText(count, state.idleMeta);
    if (els.meta) els.meta.textContent = text;
    if (els.announcer) els.announcer.textContent = count > 0 ? text : "";
  }

  function redrawCount() {
    setCount(tiles().length > 0 ? items.length : 0);
  }

  // Forgets the items of the list shown so far, with their codes.
  function dropItems() {
    codes.forget();
    items = [];
    selectedIndex = 0;
  }

  function showMessage(text) {
    dropItems();
    if (!els.list) return;
    const box = els.doc.createElement("div");
    box.className = "results-empty";
    box.setAttribute("role", "status");
    box.textContent = text;
    els.list.replaceChildren(box);
    setListHoldsTiles(false);
    setCount(0);
    fit.schedule();
  }

  function clear() {
    dropItems();
    els.list?.replaceChildren();
    setListHoldsTiles(false);
    setCount(0);
    searchBox.update();
    fit.schedule();
    searchSettled();
  }

  // Empties the box and the list.
  function reset() {
    if (els.search) els.search.value = "";
    clearTimeout(searchTimer);
    clear();
  }

  function markSelection() {
    tiles().forEach((tile, index) => {
      const active = index === selectedIndex;
      tile.classList.toggle("is-active", active);
      tile.setAttribute("aria-selected", String(active));
      if (active) {
        els.search?.setAttribute("aria-activedescendant", tile.id);
        tile.scrollIntoView({ block: "nearest", inline: "nearest" });
      }
    });
  }

  function selected() {
    return Number.isInteger(selectedIndex) && selectedIndex >= 0 && selectedIndex < items.length
      ? items[selectedIndex]
      : null;
  }

  // Arrow Down (+1) or Arrow Up (-1), wrapping at the ends.
  function move(step) {
    if (items.length === 0) return false;
    selectedIndex = wrappedIndex(selectedIndex, step, items.length);
    markSelection();
    return true;
  }

  // `keepId`: the item to stay selected on when the list still holds it.
  function render(list, keepId = null) {
    if (list.length === 0) {
      clear();
      if (trimmedQueryIsSearchable()) showMessage("No items found");
      return;
    }
    items = list;
    selectedIndex = Math.max(0, keepId === null ? 0 : list.findIndex((item) => item.id === keepId));
    els.list.replaceChildren();
    setCount(list.length);
    list.forEach((item, index) => {
      const siteIcons =
        state.showSiteIcons && state.siteIconBase ? { base: state.siteIconBase, cache: faviconCache } : null;
      const tile = buildTile(els.doc, item, index, siteIcons);
      if (isCard(item)) setTileCode(tile, CARD_CODE_MARKER);
      tile.addEventListener("click", () => {
        selectedIndex = index;
        markSelection();
        onChoose();
      });
      els.list.append(tile);
    });
    setListHoldsTiles(true);
    markSelection();
    fit.schedule();
    searchSettled();
    codes.show(tiles().map((tile, index) => ({ tile, item: list[index] })));
  }

  async function runSearch(query, seq, keepId = null) {
    try {
      const answer = await page.host.invoke("vault_search", { query, limit: RESULT_LIMIT });
      if (searchSeq !== seq) return;
      if (currentQuery() !== query) {
        searchSettled();
        return;
      }
      render(Array.isArray(answer) ? answer : [], keepId);
    } catch (error) {
      if (searchSeq !== seq) return;
      const message = cleanErrorMessage(error, "Failed to search items.");
      status.route(message);
      if (isSessionProblem(message)) {
        status.hide();
        clear();
        status.notify(message);
      } else {
        showMessage(message);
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
    showMessage(state.vaultReady ? "Searching..." : "Preparing vault cache...");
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
    if (trimmedQueryIsSearchable()) showMessage("Preparing vault cache...");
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
    showMessage("Searching...");
    runSearch(query, searchSeq);
  }

  // The vault was synced behind a list the user may be acting on: the list
  // is searched again in place, without a message in between, and the
  // selection stays on its item. A key pressed meanwhile waits for it.
  function searchAgainAfterSync() {
    const query = currentQuery();
    if (!isSearchable(query) || !state.termsAccepted || pending || tiles().length === 0) return;
    searchSeq += 1;
    searchStarted();
    runSearch(query, searchSeq, selected()?.id ?? null);
  }

  // True while a search is on its way.
  function searching() {
    return pending !== null;
  }

  els.search?.addEventListener("input", () => onInput());

  return {
    reset,
    redrawCount,
    selected,
    move,
    settled,
    searching,
    showPreparing,
    searchAfterLoad,
    searchAgainAfterSync,
  };
}
