// The overlay page: start-up, keyboard, window and theme events.

import {
  TERMS_VERSION,
  THEME_EVENT,
  THEME_STORAGE_KEY,
  applyTheme,
  createInlineNotice,
  isMacUserAgent,
  isSettingsShortcut,
  normalizeTheme,
  openThemeChannel,
  pageStorage,
  readStoredTheme,
  themeFromMessage,
} from "../shared/shared.js";
import { checkStatus, installAuth, loadFlags } from "./auth.js";
import { copyOneTime, copyPrimary, copySecondary, dismissMainOnly, openItemUrl } from "./copy.js";
import { trackKeys } from "./key-release.js";
import { copyShortcutFor, isToggleShortcut, wrappedIndex } from "./keys.js";
import { updatePlaceholder } from "./placeholder.js";
import { markSelection, onSearchInput, resetSearch, selectedItem } from "./results.js";
import { bindElements, els, page, quietly, setShown, state } from "./state.js";
import { focusSearch, openTermsScreen, resultsShown } from "./views.js";
import { installWindowFit, readWindowWidth, scheduleResize } from "./window-fit.js";

const NOTICE_DURATION_MS = 6000;

let rememberedTheme = "system";

function useTheme(theme) {
  rememberedTheme = applyTheme(document, theme);
}

function installTheme() {
  const channel = openThemeChannel();
  channel?.addEventListener("message", (event) => {
    const theme = themeFromMessage(event.data);
    if (theme) useTheme(theme);
  });
  page.host.listen(THEME_EVENT, ({ payload }) => {
    const theme = themeFromMessage(payload);
    if (theme) useTheme(theme);
  });
  window.addEventListener("storage", (event) => {
    if (event.key === THEME_STORAGE_KEY) useTheme(normalizeTheme(event.newValue));
  });
  window.matchMedia?.("(prefers-color-scheme: dark)").addEventListener?.("change", () => {
    if (rememberedTheme === "system") useTheme("system");
  });
}

function selectionUsable() {
  return resultsShown() && selectedItem() !== null;
}

// Command+C, +T, +O; true when the key was taken.
function handleCopyShortcut(event) {
  if (!selectionUsable()) return false;
  const action = copyShortcutFor(event, { mac: isMacUserAgent(page.userAgent) });
  if (!action) return false;
  if (action === "secondary") {
    const input = els.search;
    const hasSelection =
      document.activeElement === input && input.selectionStart !== input.selectionEnd && input.value !== "";
    // Text selected in the search box is copied by the browser itself.
    if (hasSelection) return true;
    event.preventDefault();
    copySecondary();
  } else if (action === "one-time") {
    event.preventDefault();
    copyOneTime();
  } else {
    event.preventDefault();
    openItemUrl();
  }
  return true;
}

function handleNavigation(event) {
  if (!resultsShown() || state.resultItems.length === 0) return false;
  const count = state.resultItems.length;
  if (event.key === "ArrowDown" || event.key === "ArrowUp") {
    event.preventDefault();
    state.selectedIndex = wrappedIndex(state.selectedIndex, event.key === "ArrowDown" ? 1 : -1, count);
    markSelection();
    return true;
  }
  if (event.key === "Enter") {
    event.preventDefault();
    copyPrimary();
    return true;
  }
  return false;
}

function onKeyDown(event) {
  if (event.isComposing) return;
  if (event.key === "Escape") {
    event.preventDefault();
    resetSearch();
    dismissMainOnly();
    return;
  }
  if (isSettingsShortcut(event, page.userAgent)) {
    event.preventDefault();
    quietly(page.host.invoke("open_settings"));
    return;
  }
  if (handleCopyShortcut(event)) return;
  if (handleNavigation(event)) return;
  if (isToggleShortcut(event)) {
    event.preventDefault();
    quietly(page.host.invoke("toggle_overlay"));
  }
}

function installWindowEvents() {
  page.host.listen("overlay-hidden", () => resetSearch());
  page.host.listen("overlay-shown", () => {
    requestAnimationFrame(() => {
      focusSearch({ force: true });
      updatePlaceholder();
    });
  });
  page.window.onFocusChanged(({ payload }) => {
    if (payload !== false) return;
    if (resultsShown() && state.vaultReady) {
      quietly(page.window.hide());
      resetSearch();
    }
  });
}

function installSearchBox() {
  const input = els.search;
  if (!input) return;
  input.addEventListener("input", () => onSearchInput());
  input.addEventListener("focus", updatePlaceholder);
  input.addEventListener("blur", updatePlaceholder);
}

async function startInBackground() {
  await readWindowWidth();
  await loadFlags();
  state.termsAccepted = await page.host
    .invoke("terms_is_accepted", { version: TERMS_VERSION })
    .then((answer) => answer === true)
    .catch(() => false);
  if (state.termsAccepted) {
    els.clientId?.focus({ preventScroll: true });
    await checkStatus();
  } else {
    await openTermsScreen();
  }
  scheduleResize();
}

function start() {
  bindElements(document);
  page.userAgent = navigator.userAgent;
  if (els.banner) page.notice = createInlineNotice(els.banner, { defaultDurationMs: NOTICE_DURATION_MS });

  setShown(els.loginForm, true);
  setShown(els.unlockForm, false);
  useTheme(readStoredTheme(pageStorage()));

  startInBackground().catch((error) => console.error("Overlay start-up failed", error));

  trackKeys(window);
  window.addEventListener("keydown", onKeyDown);
  installWindowFit(document);
  installTheme();
  installWindowEvents();
  installAuth();
  installSearchBox();
  quietly(page.host.ready());
}

if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", start, { once: true });
else start();
