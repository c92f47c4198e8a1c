// Reading a hotkey chord from a key press while the settings page records.

const SELF_NAMED_CODES = new Set([
  "Backquote", "Backslash", "BracketLeft", "BracketRight", "Comma", "Equal", "Minus", "Period",
  "Quote", "Semicolon", "Slash", "Space", "Tab", "Enter", "Backspace", "Delete", "End", "Home",
  "Insert", "PageDown", "PageUp", "PrintScreen", "ScrollLock", "ArrowUp", "ArrowDown",
  "ArrowLeft", "ArrowRight", "Escape", "NumLock", "NumpadAdd", "NumpadDecimal", "NumpadDivide",
  "NumpadEnter", "NumpadEqual", "NumpadMultiply", "NumpadSubtract", "AudioVolumeDown",
  "AudioVolumeUp", "AudioVolumeMute", "MediaPlay", "MediaPause", "MediaPlayPause", "MediaStop",
  "MediaTrackNext", "MediaTrackPrevious",
]);

const MODIFIER_CODE = /^(Shift|Control|Alt|Meta)/;

// The key's name for an accelerator, from its physical code first and its
// produced character second; null for a modifier key or an unnamed key.
export function keyNameFromEvent(event) {
  const code = typeof event.code === "string" ? event.code : "";
  if (MODIFIER_CODE.test(code)) return null;
  const letterOrDigit = /^(?:Key([A-Z])|Digit([0-9]))$/.exec(code);
  if (letterOrDigit) return letterOrDigit[1] ?? letterOrDigit[2];
  if (/^F([1-9]|1[0-9]|2[0-4])$/.test(code) || /^Numpad[0-9]$/.test(code)) return code;
  if (SELF_NAMED_CODES.has(code)) return code;

  const key = typeof event.key === "string" ? event.key : "";
  if (key === " " || key === "Spacebar") return "Space";
  if (/^[A-Za-z0-9]$/.test(key)) return key.toUpperCase();
  return null;
}

// "Control+Shift+K" and the like; null without a key or with fewer than
// two modifiers.
export function shortcutFromKeyEvent(event) {
  const key = keyNameFromEvent(event);
  if (!key) return null;
  const modifiers = [];
  if (event.metaKey) modifiers.push("Command");
  if (event.ctrlKey) modifiers.push("Control");
  if (event.altKey) modifiers.push("Alt");
  if (event.shiftKey) modifiers.push("Shift");
  if (modifiers.length < 2) return null;
  return [...modifiers, key].join("+");
}
