// Turning failure values into the sentence the overlay shows, and deciding
// where a message belongs: the inline notice, a desktop notification or one
// of the sign-in forms.

export const INVALID_CREDENTIALS = "Invalid credentials. Check your Client ID/Secret or master password.";

const MISSING_CLI = "Bitwarden CLI (bw) not found. Install it and relaunch.";
// How the native side's message for a missing bw starts; where it looked and
// how to point at bw follow.
const NATIVE_MISSING_CLI = "Bitwarden CLI (bw) not found in PATH";

// The page's own words for a missing bw, then the places the native side
// looked in and how to point the program at bw, when its message says so.
export function missingCliMessage(error) {
  const message = typeof error?.message === "string" ? error.message : "";
  if (!message.startsWith(NATIVE_MISSING_CLI)) return MISSING_CLI;
  const detail = message.slice(NATIVE_MISSING_CLI.length).replace(/^[.:]\s*/, "").trim();
  return detail ? `${MISSING_CLI} ${detail}` : MISSING_CLI;
}

// Lines that the CLI's runtime prints around the real error.
function isRuntimeNoise(line) {
  return (
    line.startsWith("(node:") ||
    line.startsWith("warning") ||
    line.includes("DeprecationWarning") ||
    line.includes("punycode") ||
    line.includes("trace-deprecation")
  );
}

export function cleanErrorMessage(error, fallback) {
  if (error === null || error === undefined) return fallback;
  let text = "";
  if (typeof error === "string") text = error;
  else if (typeof error === "object" && typeof error.message === "string") text = error.message;
  if (!text) return fallback;

  const cleaned = text
    .split(/\r\n|\r|\n/)
    .map((line) => line.trim())
    .filter((line) => line !== "" && !isRuntimeNoise(line))
    .join(" ");
  if (cleaned.includes("provided key is not the expected type")) return INVALID_CREDENTIALS;
  return cleaned || fallback;
}

// Messages about an expired session or a locked vault go to a desktop
// notification instead of the notice.
export function isSessionProblem(message) {
  if (typeof message !== "string") return false;
  const text = message.trim().toLowerCase();
  return text.includes("session expired") || text.includes("vault is locked");
}

// The form a message asks for: "unlock", "login", or null for neither.
export function authFormFor(message) {
  const text = String(message ?? "").toLowerCase();
  if (text.includes("locked")) return "unlock";
  if (text.includes("unauthenticated") || text.includes("not logged in")) return "login";
  return null;
}
