// What the pages need to know about the platform, read from the user-agent text.

export function isMacUserAgent(userAgent) {
  return String(userAgent ?? "").toLowerCase().includes("mac");
}

export function isWindowsUserAgent(userAgent) {
  return String(userAgent ?? "").toLowerCase().includes("windows");
}

function isCommaKey(event) {
  return event.key === "," || event.code === "Comma";
}

// Meta with the comma key opens the settings; on Windows Ctrl with the comma key too.
export function isSettingsShortcut(event, userAgent) {
  if (!isCommaKey(event)) return false;
  if (event.metaKey) return true;
  return Boolean(event.ctrlKey) && isWindowsUserAgent(userAgent);
}
