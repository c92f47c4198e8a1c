// The results list: the tiles of the items found, or a message in their
// place, the count beside the search box and the selection.

import { isCard } from "./item-kind.js";
import { countText, wrappedIndex } from "./keys.js";
import { els, state } from "./state.js";
import { buildTile, setTileCode } from "./tiles.js";
import { CARD_CODE_MARKER } from "./totp.js";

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

// Wiring: `searchBox` (update), `fit` (schedule), `codes` (show, forget)
// for the live codes, and `onChoose()` for a click on a tile.
export function install({ searchBox, fit, codes, onChoose }) {
  let items = [];
  let selectedIndex = 0;
  const faviconCache = new Map();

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

  // Shows the items found, at least one, the first selected.
  // `keepId`: the item to stay selected on when the list still holds it.
  function render(list, keepId = null) {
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
    codes.show(tiles().map((tile, index) => ({ tile, item: list[index] })));
  }

  return { showMessage, clear, render, selected, move, redrawCount };
}
