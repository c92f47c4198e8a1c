// One-time codes next to the tiles: how they are written and when they are
// asked for again.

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

