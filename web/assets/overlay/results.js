// The results view: search requests, the rendered list, the selection and
// the live one-time codes. While a search is on its way the list shows a
// message and holds no items; actions on the selection wait for it to
// settle (`settled()`), so they act on the list the user typed toward.

import { cleanErrorMessage, isSessionProblem } from "./error-message.js";
import { isCard } from "./item-kind.js";
import { countText, wrappedIndex } from "./keys.js";
import { RESULT_LIMIT, SEARCH_DEBOUNCE_MS, foldWhitespace, isSearchable } from "./search-text.js";
import { els, page, resultsShown, state } from "./state.js";
import { buildTile, setTileCode } from "./tiles.js";
import { CARD_CODE_MARKER, codeEndsAt, formatCode, refreshDelayMs } from "./totp.js";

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
// `loadVault()`, `searchBox` (update), `fit` (schedule), and `onChoose()`
// for a click on a tile.
export function install({ status, terms, loadVault, searchBox, fit, onChoose }) {
  let items = [];
  let selectedIndex = 0;
  // Answers for an older search are dropped.
  let searchSeq = 0;
  // Codes asked for an older list are dropped.
  let generation = 0;
  let searchTimer = null;
  let codeTimer = null;
  // Item id to the shown code and when its period ends.
  const codes = new Map();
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

  function cancelCodeTimer() {
    if (codeTimer !== null) {
      clearTimeout(codeTimer);
      codeTimer = null;
    }
  }

  // Forgets the items of the list shown so far, with their codes.
  function dropItems() {
    cancelCodeTimer();
    generation += 1;
    codes.clear();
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

  // Shows the codes of the rendered logins and plans the next refresh for
  // just after the earliest one expires.
  async function refreshCodes(listGeneration) {
    if (listGeneration !== generation) return;
    if (!els.list || !resultsShown() || !state.vaultReady || items.length === 0) {
      cancelCodeTimer();
      return;
    }
    const rendered = tiles().map((tile, index) => ({ tile, item: items[index] }));
    const itemIds = rendered.filter(({ item }) => item && !isCard(item)).map(({ item }) => item.id);
    if (itemIds.length === 0) {
      cancelCodeTimer();
      return;
    }

    let entries = null;
    const askedAt = Date.now();
    try {
      const answer = await page.host.invoke("vault_totp_codes", { itemIds });
      entries = Array.isArray(answer) ? answer : null;
    } catch {
      entries = null;
    }
    if (listGeneration !== generation) return;

    codes.clear();
    const byId = new Map((entries ?? []).map((entry) => [entry?.itemId, entry]));
    let delay = null;
    for (const { tile, item } of rendered) {
      if (!item) continue;
      if (isCard(item)) {
        setTileCode(tile, CARD_CODE_MARKER);
        continue;
      }
      const entry = byId.get(item.id);
      const code = typeof entry?.code === "string" ? entry.code : "";
      if (!entries || code === "") {
        setTileCode(tile, "");
        continue;
      }
      codes.set(item.id, { code, endsAt: codeEndsAt(askedAt, entry.expiresInSec) });
      setTileCode(tile, `[${formatCode(code)}]`);
      const proposed = refreshDelayMs(entry.expiresInSec);
      delay = delay === null ? proposed : Math.min(delay, proposed);
    }
    fit.schedule();
    cancelCodeTimer();
    if (delay !== null) codeTimer = setTimeout(() => refreshCodes(listGeneration), delay);
  }

  function render(list) {
    if (list.length === 0) {
      clear();
      if (trimmedQueryIsSearchable()) showMessage("No items found");
      return;
    }
    items = list;
    selectedIndex = 0;
    codes.clear();
    els.list.replaceChildren();
    setCount(list.length);
    list.forEach((item, index) => {
      const tile = buildTile(els.doc, item, index, faviconCache);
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
    generation += 1;
    searchSettled();
    refreshCodes(generation);
  }

  async function runSearch(query, seq) {
    try {
      const answer = await page.host.invoke("vault_search", { query, limit: RESULT_LIMIT });
      if (searchSeq !== seq) return;
      if (currentQuery() !== query) {
        searchSettled();
        return;
      }
      render(Array.isArray(answer) ? answer : []);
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

  // The code of a login to copy: the shown one while its period lasts, else
  // the current one from the host (a refused request rejects). Empty when
  // the tile shows none.
  async function currentCode(itemId) {
    const shown = codes.get(itemId);
    if (!shown) return "";
    if (Date.now() < shown.endsAt) return shown.code;
    const answer = await page.host.invoke("vault_totp_codes", { itemIds: [itemId] });
    const entry = Array.isArray(answer) ? answer.find((candidate) => candidate?.itemId === itemId) : undefined;
    return typeof entry?.code === "string" ? entry.code : "";
  }

  // True while a search is on its way.
  function searching() {
    return pending !== null;
  }

  els.search?.addEventListener("input", () => onInput());

  return { reset, redrawCount, selected, move, settled, searching, currentCode, showPreparing, searchAfterLoad };
}
