// The appearance every page shares: the user's choice ("system", "light" or
// "dark") is stored in local storage by the settings page and announced to
// open pages on a broadcast channel and as a host event. Pages mark their
// root and body with the theme they draw in, "light" or "dark", so each
// style sheet has one dark block.

export const THEME_STORAGE_KEY = "vantle.theme";
export const THEME_EVENT = "theme-changed";
const THEME_CHANNEL_NAME = "vantle-theme";
const THEMES = Object.freeze(["system", "light", "dark"]);

function isTheme(value) {
  return THEMES.includes(value);
}

// A missing or unknown value counts as "system".
export function normalizeTheme(value) {
  return isTheme(value) ? value : "system";
}

// The theme carried by a channel message or event payload, or null when it
// carries none of the three values.
export function themeFromMessage(data) {
  if (data === null || typeof data !== "object") return null;
  return isTheme(data.theme) ? data.theme : null;
}

// The page's local storage, or null where reading it is refused.
export function pageStorage(scope = globalThis) {
  try {
    return scope.localStorage ?? null;
  } catch {
    return null;
  }
}

export function readStoredTheme(storage) {
  try {
    return normalizeTheme(storage?.getItem(THEME_STORAGE_KEY));
  } catch {
    return "system";
  }
}

export function storeTheme(storage, theme) {
  try {
    storage?.setItem(THEME_STORAGE_KEY, normalizeTheme(theme));
  } catch {
    // Storage refused (for example a private context): the theme still
    // applies to this page and travels to the others by event and channel.
  }
}

// What a page draws in: the choice itself, or for "system" the desktop's
// preference.
export function resolveTheme(choice, desktopPrefersDark) {
  const value = normalizeTheme(choice);
  if (value !== "system") return value;
  return desktopPrefersDark ? "dark" : "light";
}

// Marks the root and the body with `data-theme` and sets the root's
// color-scheme, both to the resolved theme. Returns the choice.
export function applyTheme(doc, choice, desktopPrefersDark) {
  const value = normalizeTheme(choice);
  const drawn = resolveTheme(value, desktopPrefersDark);
  for (const element of [doc.documentElement, doc.body]) element?.setAttribute("data-theme", drawn);
  doc.documentElement.style.colorScheme = drawn;
  return value;
}

// A channel for theme messages, or null where the engine has none.
export function openThemeChannel(scope = globalThis) {
  if (typeof scope.BroadcastChannel !== "function") return null;
  try {
    return new scope.BroadcastChannel(THEME_CHANNEL_NAME);
  } catch {
    return null;
  }
}
