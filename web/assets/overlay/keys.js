// Which overlay action a key press asks for. Pure: reads only the event's
// key and modifier fields.

// "secondary" (username or card holder), "one-time" (TOTP or security
// code), "open" (the item's address), or null. The command modifier is Meta
// on a Mac and Ctrl elsewhere; Alt and Shift must be up.
export function copyShortcutFor(event, { mac }) {
  const commandDown = mac ? event.metaKey && !event.ctrlKey : event.ctrlKey && !event.metaKey;
  if (!commandDown || event.altKey || event.shiftKey) return null;
  switch (String(event.key ?? "").toLowerCase()) {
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

export function isToggleShortcut(event) {
  return Boolean(event.altKey && event.shiftKey) && String(event.key ?? "").toLowerCase() === "p";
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
