// The appearance every page shares: stored in local storage by the settings
// page, announced to open pages on a broadcast channel and as a host event.

export const THEME_STORAGE_KEY = "vantle.theme";
export const THEME_CHANNEL_NAME = "vantle-theme";
export const THEME_EVENT = "theme-changed";
export const THEMES = Object.freeze(["system", "light", "dark"]);

export function isTheme(value) {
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

// Marks the document: `data-theme` on the body (and on the root element when
// `markRoot` is set) and the root's color-scheme. "system" removes the
// marker and lets the style sheets follow the desktop's preference.
export function applyTheme(doc, theme, { markRoot = false } = {}) {
  const value = normalizeTheme(theme);
  const root = doc.documentElement;
  const targets = markRoot ? [doc.body, root] : [doc.body];
  for (const element of targets) {
    if (!element) continue;
    if (value === "system") element.removeAttribute("data-theme");
    else element.setAttribute("data-theme", value);
  }
  root.style.colorScheme = value === "system" ? "light dark" : value;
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
