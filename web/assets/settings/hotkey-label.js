// Drawing an accelerator text ("CommandOrControl+Shift+P") as key symbols.

const RECORD_LABEL = "Record";

function modifierSymbol(part, mac) {
  switch (part) {
    case "command":
      return "⌘";
    case "control":
      return "⌃";
    case "alt":
    case "option":
      return "⌥";
    case "shift":
      return "⇧";
    case "commandorcontrol":
      return mac ? "⌘" : "⌃";
    case "meta":
      return mac ? "⌘" : "⊞";
    case "super":
      return "⊞";
    default:
      return null;
  }
}

const KEY_SYMBOLS = new Map([
  ["space", "␣"],
  ["tab", "⇥"],
  ["enter", "↩"],
  ["numpadenter", "↩"],
  ["backspace", "⌫"],
  ["delete", "⌦"],
  ["escape", "⎋"],
  ["arrowup", "↑"],
  ["arrowdown", "↓"],
  ["arrowleft", "←"],
  ["arrowright", "→"],
  ["pageup", "⇞"],
  ["pagedown", "⇟"],
  ["home", "↖"],
  ["end", "↘"],
  ["numpadadd", "+"],
  ["numpadsubtract", "−"],
  ["numpadmultiply", "×"],
  ["numpaddivide", "÷"],
  ["numpaddecimal", "."],
  ["numpadequal", "="],
]);

function keySymbol(part) {
  const lower = part.toLowerCase();
  if (/^[a-z0-9]$/.test(lower)) return lower.toUpperCase();
  if (KEY_SYMBOLS.has(lower)) return KEY_SYMBOLS.get(lower);
  const numpadDigit = /^numpad([0-9])$/.exec(lower);
  if (numpadDigit) return numpadDigit[1];
  return part;
}

export function renderHotkeyLabel(accelerator, { mac = false } = {}) {
  const parts = String(accelerator ?? "")
    .split("+")
    .map((part) => part.trim())
    .filter(Boolean);
  const modifiers = [];
  const keys = [];
  for (const part of parts) {
    const symbol = modifierSymbol(part.toLowerCase(), mac);
    if (symbol) modifiers.push(symbol);
    else keys.push(keySymbol(part));
  }
  return modifiers.join("") + keys.join("") || RECORD_LABEL;
}
