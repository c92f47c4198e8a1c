// Which overlay action a key press asks for. Pure: reads only the event's
// key, code and modifier fields.

// The letter (a to z) a key press stands for: its character when that is a
// Latin letter, else its physical key's. With a Russian, Greek, Hebrew or
// Arabic layout active the C key types "с", "ψ", "ב" or "ؤ", while its code
// stays "KeyC", and Ctrl+C must still copy.
function shortcutLetter(event) {
  const key = String(event.key ?? "");
  if (/^[a-z]$/iu.test(key)) return key.toLowerCase();
  const physical = /^Key([A-Z])$/u.exec(String(event.code ?? ""));
  return physical ? physical[1].toLowerCase() : null;
}

// "secondary" (username or card holder), "one-time" (TOTP or security
// code), "open" (the item's address), or null. The command modifier is Meta
// on a Mac and Ctrl elsewhere; Alt and Shift must be up.
export function copyShortcutFor(event, { mac }) {
  const commandDown = mac ? event.metaKey && !event.ctrlKey : event.ctrlKey && !event.metaKey;
  if (!commandDown || event.altKey || event.shiftKey) return null;
  switch (shortcutLetter(event)) {
    case "c":
      return "secondary";
    case "t":
      return "one-time";
    case "o":
      return "open";
    default:
      return null;
  }
}

// "primary" for Shift+Enter (the password, or a card's number), "login"
// for Command+Shift+V (username, Tab, password), or null. Alt must be up.
export function typeShortcutFor(event, { mac }) {
  if (event.altKey) return null;
  if (event.key === "Enter") {
    return event.shiftKey && !event.ctrlKey && !event.metaKey ? "primary" : null;
  }
  const commandDown = mac ? event.metaKey && !event.ctrlKey : event.ctrlKey && !event.metaKey;
  if (!commandDown || !event.shiftKey) return null;
  return shortcutLetter(event) === "v" ? "login" : null;
}

export function isToggleShortcut(event) {
  return Boolean(event.altKey && event.shiftKey) && shortcutLetter(event) === "p";
}

// The selection after Arrow Down (+1) or Arrow Up (-1), wrapping at the ends.
export function wrappedIndex(index, step, count) {
  if (count <= 0) return 0;
  return (((index + step) % count) + count) % count;
}

export function countText(count, idleMeta) {
  if (count === 1) return "1 item found";
  if (count > 1) return `${count} items found`;
  return idleMeta;
}
