// The search box placeholder: tips in rotation while the box waits empty.

import { isMacUserAgent } from "../shared/platform.js";

export const TIP_ROTATION_MS = 2600;
export const IDLE_PLACEHOLDER = "Start typing to search!";
export const SYNCING_PLACEHOLDER = "Syncing vault...";

function modifierWord(userAgent) {
  return isMacUserAgent(userAgent) ? "Cmd" : "Ctrl";
}

export function placeholderTips(userAgent) {
  const modifier = modifierWord(userAgent);
  return [
    IDLE_PLACEHOLDER,
    "Tip: Press ENTER to copy selected password",
    `Tip: ${modifier} + C copies username/email`,
    "Tip: Shift + ENTER types the password",
    `Tip: ${modifier} + Shift + V types username and password`,
    `Tip: ${modifier} + T copies TOTP instantly`,
    `Tip: ${modifier} + O opens URL`,
    "Tip: Arrow Up/Down changes selection",
  ];
}
