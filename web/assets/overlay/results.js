// The results view: search requests, the rendered list, the selection and
// the live one-time codes.

import { copyPrimary } from "./copy.js";
import { cleanErrorMessage, isSessionProblem } from "./error-message.js";
import { isCard } from "./item-kind.js";
import { countText } from "./keys.js";
import { updatePlaceholder } from "./placeholder.js";
import { RESULT_LIMIT, SEARCH_DEBOUNCE_MS, characterCount, foldWhitespace, isSearchable } from "./search-text.js";
import { els, page, state } from "./state.js";
import { hideStatus, notifySystemError, routeAuthError } from "./status.js";
import { buildTile, setTileCode } from "./tiles.js";
import { CARD_CODE_MARKER, formatCode, refreshDelayMs } from "./totp.js";
import { ensureVaultLoaded } from "./vault-load.js";
import { openTermsScreen, resultsShown } from "./views.js";
import { scheduleResize } from "./window-fit.js";

export function currentQuery() {
  return foldWhitespace(els.search?.value);
}

function trimmedQueryIsSearchable() {
  return characterCount((els.search?.value ?? "").trim()) >= 3;
}

function tiles() {
  return els.list ? [...els.list.querySelectorAll(".result-item")] : [];
}

function setCount(count) {
  const text = countText(count, state.idleMeta);
  if (els.meta) els.meta.textContent = text;
  if (els.announcer) els.announcer.textContent = count > 0 ? text : "";
}

export function redrawCount() {
  setCount(tiles().length > 0 ? state.resultItems.length : 0);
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

function cancelTotpTimer() {
  if (state.timers.totp !== null) {
    clearTimeout(state.timers.totp);
    state.timers.totp = null;
  }
}

export function showResultsMessage(text) {
  if (!els.list) return;
  const box = els.doc.createElement("div");
  box.className = "results-empty";
  box.setAttribute("role", "status");
  box.textContent = text;
  els.list.replaceChildren(box);
  setListHoldsTiles(false);
  setCount(0);
  scheduleResize();
}

export function clearResults() {
  cancelTotpTimer();
  state.resultsGen += 1;
  state.totpCodes.clear();
  els.list?.replaceChildren();
  setListHoldsTiles(false);
  setCount(0);
  state.resultItems = [];
  state.selectedIndex = 0;
  updatePlaceholder();
  scheduleResize();
}

export function resetSearch() {
  if (els.search) els.search.value = "";
  clearTimeout(state.timers.search);
  clearResults();
  updatePlaceholder();
}

export function markSelection() {
  const all = tiles();
  all.forEach((tile, index) => {
    const active = index === state.selectedIndex;
    tile.classList.toggle("is-active", active);
    tile.setAttribute("aria-selected", String(active));
    if (active) {
      els.search?.setAttribute("aria-activedescendant", tile.id);
      tile.scrollIntoView({ block: "nearest", inline: "nearest" });
    }
  });
}

export function selectedItem() {
  const items = state.resultItems;
  const index = state.selectedIndex;
  return Number.isInteger(index) && index >= 0 && index < items.length ? items[index] : null;
}

export function renderResults(list) {
  if (list.length === 0) {
    clearResults();
    if (trimmedQueryIsSearchable()) showResultsMessage("No items found");
    return;
  }
  state.resultItems = list;
  state.selectedIndex = 0;
  state.totpCodes.clear();
  els.list.replaceChildren();
  setCount(list.length);
  list.forEach((item, index) => {
    const tile = buildTile(els.doc, item, index, state.faviconCache);
    if (isCard(item)) setTileCode(tile, CARD_CODE_MARKER);
    tile.addEventListener("click", () => {
      state.selectedIndex = index;
      markSelection();
      copyPrimary();
    });
    els.list.append(tile);
  });
  setListHoldsTiles(true);
  markSelection();
  scheduleResize();
  state.resultsGen += 1;
  refreshTotpCodes(state.resultsGen);
}

// Shows the codes of the rendered logins and plans the next refresh for
// just after the earliest one expires. An answer for an older list is
// dropped.
export async function refreshTotpCodes(generation) {
  if (generation !== state.resultsGen) return;
  if (!els.list || !resultsShown() || !state.vaultReady || state.resultItems.length === 0) {
    cancelTotpTimer();
    return;
  }
  const rendered = tiles().map((tile, index) => ({ tile, item: state.resultItems[index] }));
  const itemIds = rendered.filter(({ item }) => item && !isCard(item)).map(({ item }) => item.id);
  if (itemIds.length === 0) {
    cancelTotpTimer();
    return;
  }

  let entries = null;
  try {
    const answer = await page.host.invoke("vault_totp_codes", { itemIds });
    entries = Array.isArray(answer) ? answer : null;
  } catch {
    entries = null;
  }
  if (generation !== state.resultsGen) return;

  state.totpCodes.clear();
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
    state.totpCodes.set(item.id, code);
    setTileCode(tile, `[${formatCode(code)}]`);
    const proposed = refreshDelayMs(entry.expiresInSec);
    delay = delay === null ? proposed : Math.min(delay, proposed);
  }
  scheduleResize();
  cancelTotpTimer();
  if (delay !== null) state.timers.totp = setTimeout(() => refreshTotpCodes(generation), delay);
}

export async function runSearch(query, seq) {
  try {
    const answer = await page.host.invoke("vault_search", { query, limit: RESULT_LIMIT });
    if (state.searchSeq !== seq || currentQuery() !== query) return;
    renderResults(Array.isArray(answer) ? answer : []);
  } catch (error) {
    if (state.searchSeq !== seq) return;
    const message = cleanErrorMessage(error, "Failed to search items.");
    routeAuthError(message);
    if (isSessionProblem(message)) {
      hideStatus();
      clearResults();
      notifySystemError(message);
    } else {
      showResultsMessage(message);
    }
  }
}

function guardTerms() {
  if (state.termsAccepted) return true;
  if (!state.termsScreenOpening) openTermsScreen();
  return false;
}

export function onSearchInput() {
  const query = currentQuery();
  updatePlaceholder();
  clearTimeout(state.timers.search);
  if (!isSearchable(query)) {
    clearResults();
    return;
  }
  const message = state.vaultReady ? "Searching..." : "Preparing vault cache...";
  showResultsMessage(message);
  state.searchSeq += 1;
  const seq = state.searchSeq;
  const vaultWasReady = state.vaultReady;
  state.timers.search = setTimeout(() => {
    if (!vaultWasReady) {
      if (state.searchSeq !== seq || !guardTerms()) return;
      ensureVaultLoaded();
      return;
    }
    if (!guardTerms()) return;
    runSearch(query, seq);
  }, SEARCH_DEBOUNCE_MS);
}
