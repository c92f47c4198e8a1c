// The overlay's keys: Escape, the settings and toggle shortcuts, the copy
// and typing shortcuts, and the arrows and Enter over the results.

import { quietly } from "../shared/page-kit.js";
import { isMacUserAgent, isSettingsShortcut } from "../shared/platform.js";
import { copyShortcutFor, isToggleShortcut, typeShortcutFor } from "./keys.js";
import { els, page, resultsShown } from "./state.js";

// Text selected in the search box is copied by the engine itself.
function searchTextSelected() {
  const input = els.search;
  return els.doc.activeElement === input && input.selectionStart !== input.selectionEnd && input.value !== "";
}

// A key for the selection is taken while a search is on its way too: the
// action waits for the list it brings.
//
// Wiring: `results` (selected, searching, move), `copy` (copyPrimary,
// copySecondary, copyOneTime, openUrl), `typing` (typePrimary, typeLogin),
// `dismiss()` for Escape, and
// `scope`, the page's global object, whose key presses these are.
export function install({ results, copy, typing, dismiss, scope }) {
  function selectionComing() {
    return resultsShown() && (results.selected() !== null || results.searching());
  }

  // Command+C, +T, +O; true when the key was taken.
  function takeCopyShortcut(event) {
    if (!selectionComing()) return false;
    const action = copyShortcutFor(event, { mac: isMacUserAgent(page.userAgent) });
    if (!action) return false;
    if (action === "secondary" && searchTextSelected()) return true;
    event.preventDefault();
    if (action === "secondary") copy.copySecondary();
    else if (action === "one-time") copy.copyOneTime();
    else copy.openUrl();
    return true;
  }

  // Shift+Enter and Command+Shift+V; true when the key was taken.
  function takeTypeShortcut(event) {
    if (!selectionComing()) return false;
    const action = typeShortcutFor(event, { mac: isMacUserAgent(page.userAgent) });
    if (!action) return false;
    event.preventDefault();
    if (action === "primary") typing.typePrimary();
    else typing.typeLogin();
    return true;
  }

  function takeNavigation(event) {
    if (!resultsShown()) return false;
    if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      if (!results.move(event.key === "ArrowDown" ? 1 : -1)) return false;
      event.preventDefault();
      return true;
    }
    if (event.key === "Enter" && selectionComing()) {
      event.preventDefault();
      copy.copyPrimary();
      return true;
    }
    return false;
  }

  scope.addEventListener("keydown", (event) => {
    if (event.isComposing) return;
    if (event.key === "Escape") {
      event.preventDefault();
      dismiss();
      return;
    }
    if (isSettingsShortcut(event, page.userAgent)) {
      event.preventDefault();
      quietly(page.host.invoke("open_settings"));
      return;
    }
    if (takeTypeShortcut(event)) return;
    if (takeCopyShortcut(event)) return;
    if (takeNavigation(event)) return;
    if (isToggleShortcut(event)) {
      event.preventDefault();
      quietly(page.host.invoke("toggle_overlay"));
    }
  });
}
