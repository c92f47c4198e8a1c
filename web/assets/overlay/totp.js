// One-time codes next to the tiles: how they are written, when they are
// asked for again, and until when a shown code may be copied.

const REFRESH_SLACK_MS = 150;
const MIN_REFRESH_MS = 500;
export const CARD_CODE_MARKER = "[CVV: ***]";

// "123 456" for "123456"; codes of up to four characters stay whole.
export function formatCode(code) {
  const text = String(code ?? "").trim();
  const chars = [...text];
  if (chars.length <= 4) return text;
  const half = Math.floor(chars.length / 2);
  return `${chars.slice(0, half).join("")} ${chars.slice(half).join("")}`;
}

// Just after the code expires, and never sooner than half a second.
export function refreshDelayMs(expiresInSec) {
  const seconds = Number.isFinite(expiresInSec) ? expiresInSec : 0;
  return Math.max(MIN_REFRESH_MS, seconds * 1000 + REFRESH_SLACK_MS);
}

// When a code's period ends, in wall-clock milliseconds, from the time the
// page asked for it and the whole seconds the host said were left. The host
// counts from the second in which it read the clock, which is no earlier
// than the second of the request, so the period never ends before this.
export function codeEndsAt(askedAtMs, expiresInSec) {
  const seconds = Number.isFinite(expiresInSec) ? Math.max(0, expiresInSec) : 0;
  return (Math.floor(askedAtMs / 1000) + seconds) * 1000;
}
