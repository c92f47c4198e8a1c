// What the settings page shows for the values it reads.

import { EU_CLOUD_DOMAIN, US_CLOUD_DOMAIN } from "../shared/constants.js";
import { failureText } from "../shared/error-text.js";

export const DEFAULT_TIMEOUT_MIN = 1440;
export const DEBUG_TIMEOUT_MIN = 2;
export const DEBUG_TIMEOUT_TEXT = "2 mins (debug)";
const ALWAYS_ALLOWED_TIMEOUTS = [10080, 1440, 480, 240];

const HOTKEY_FAILURE_FALLBACK = "Unable to save this hotkey. Try a different key combination.";
const TIMEOUT_FAILURE_FALLBACK = "Unable to save timeout. Please try again.";

export function isAllowedTimeout(minutes, debug) {
  return ALWAYS_ALLOWED_TIMEOUTS.includes(minutes) || (debug && minutes === DEBUG_TIMEOUT_MIN);
}

// The value the timeout select shows for a snapshot's `sessionTtlMin`.
export function timeoutToShow(minutes, debug) {
  return isAllowedTimeout(minutes, debug) ? minutes : DEFAULT_TIMEOUT_MIN;
}

// A select value as whole minutes, or null when it is not a decimal integer.
export function parseTimeoutValue(text) {
  const value = String(text ?? "");
  return /^[0-9]+$/.test(value) ? Number.parseInt(value, 10) : null;
}

// "EU" or "US" for the clouds, the host (with its port) of a self-hosted
// server, "--" when the address says neither.
export function regionLabel(serverUrl) {
  const url = typeof serverUrl === "string" ? serverUrl.toLowerCase() : "";
  if (url.includes(EU_CLOUD_DOMAIN)) return "EU";
  if (url.includes(US_CLOUD_DOMAIN)) return "US";
  try {
    return new URL(serverUrl).host || "--";
  } catch {
    return "--";
  }
}

export function accountLabel(userEmail, serverUrl) {
  const email = typeof userEmail === "string" ? userEmail.trim() : "";
  return `Account (${email || "Unknown account"}) [${regionLabel(serverUrl)}]`;
}

// `format` turns a valid Date into text; the page passes the locale default.
export function formatLastSync(seconds, format = (date) => date.toLocaleString()) {
  if (typeof seconds !== "number" || !Number.isFinite(seconds) || seconds === 0) return "Not synced yet";
  const date = new Date(seconds * 1000);
  if (Number.isNaN(date.getTime())) return "Not synced yet";
  return format(date);
}

// The version row: `flags` is null when the flags could not be read.
// Returns the link text and whether the row shows.
export function versionRow(version, flags) {
  const trimmed = typeof version === "string" ? version.trim() : "";
  if (!flags) return { text: trimmed, visible: trimmed !== "" };
  if (!flags.debug) return { text: trimmed || "--", visible: true };
  const tags = ["DEV", "DEBUG"];
  if (flags.experimental) tags.push("EXPERIMENTAL");
  const tagText = tags.join(" | ");
  return { text: trimmed ? `${trimmed} (${tagText})` : tagText, visible: true };
}

export function hotkeyFailureMessage(error) {
  return failureText(error) || HOTKEY_FAILURE_FALLBACK;
}

export function timeoutFailureMessage(error) {
  return failureText(error) || TIMEOUT_FAILURE_FALLBACK;
}

// The clipboard clearing times offered, in seconds; "" in the select is never.
const CLIPBOARD_CLEAR_CHOICES = [10, 20, 30, 60, 90];

// The select value for the snapshot's `clipboardClearSec`: a time the
// select does not offer shows as never, as the native side treats it.
export function clipboardClearToShow(seconds) {
  return CLIPBOARD_CLEAR_CHOICES.includes(seconds) ? String(seconds) : "";
}

// The `seconds` argument for a select value: null for never.
export function clipboardClearSeconds(value) {
  return value === "" ? null : Number.parseInt(value, 10);
}

export function choiceFailureMessage(error) {
  return failureText(error) || "Unable to save this setting. Please try again.";
}

// A sync failure that means the account is signed out or locked.
export function isAuthFailure(error) {
  const kind = error !== null && typeof error === "object" && typeof error.kind === "string" ? error.kind.toLowerCase() : "";
  if (kind === "unauthenticated" || kind === "locked") return true;
  let text = "";
  if (typeof error === "string") text = error;
  else if (error !== null && typeof error === "object" && typeof error.message === "string") text = error.message;
  text = text.toLowerCase();
  return text.includes("unauthenticated") || text.includes("not logged in") || text.includes("locked");
}

function hex(bytes) {
  return [...bytes].map((byte) => byte.toString(16).padStart(2, "0")).join("");
}

// A fresh recording session id: a random UUID, or 32 hexadecimal digits
// from 16 random bytes where the engine offers no UUID source.
export function newSessionId(cryptoSource = globalThis.crypto) {
  if (typeof cryptoSource?.randomUUID === "function") return cryptoSource.randomUUID();
  const bytes = new Uint8Array(16);
  if (typeof cryptoSource?.getRandomValues === "function") {
    cryptoSource.getRandomValues(bytes);
  } else {
    for (let index = 0; index < bytes.length; index += 1) bytes[index] = Math.floor(Math.random() * 256);
  }
  return hex(bytes);
}
