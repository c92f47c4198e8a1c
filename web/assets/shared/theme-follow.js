// Keeps a page in the theme the user chose: read from local storage at
// start, then followed on the broadcast channel, the host event and storage
// changes, and for "system" the desktop's light or dark preference.

import { quietly } from "./page-kit.js";
import {
  THEME_EVENT,
  THEME_STORAGE_KEY,
  applyTheme,
  normalizeTheme,
  openThemeChannel,
  pageStorage,
  readStoredTheme,
  storeTheme,
  themeFromMessage,
} from "./theme.js";

const DARK_PREFERENCE = "(prefers-color-scheme: dark)";

// `scope` is the page's global object; `onChoice(choice)` hears every
// choice applied. Returns `choose(theme)`, the settings page's way to make
// a choice: applied here, stored, and announced to the other pages.
export function followTheme({ doc, host, scope = globalThis, onChoice = () => undefined }) {
  const preference = scope.matchMedia?.(DARK_PREFERENCE) ?? null;
  const storage = pageStorage(scope);
  const channel = openThemeChannel(scope);
  let choice = "system";

  function use(theme) {
    choice = applyTheme(doc, theme, preference?.matches === true);
    onChoice(choice);
  }

  function useCarried(data) {
    const theme = themeFromMessage(data);
    if (theme) use(theme);
  }

  channel?.addEventListener("message", (event) => useCarried(event.data));
  host.listen(THEME_EVENT, ({ payload }) => useCarried(payload));
  scope.addEventListener?.("storage", (event) => {
    if (event.key === THEME_STORAGE_KEY) use(normalizeTheme(event.newValue));
  });
  preference?.addEventListener?.("change", () => {
    if (choice === "system") use("system");
  });
  use(readStoredTheme(storage));

  return function choose(theme) {
    const value = normalizeTheme(theme);
    storeTheme(storage, value);
    use(value);
    quietly(host.emit(THEME_EVENT, { theme: value }));
    try {
      channel?.postMessage({ theme: value });
    } catch {
      // A closed channel: the storage change still reaches the other pages.
    }
  };
}
