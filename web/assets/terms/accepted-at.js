// Showing the stored acceptance time, and reading the failure of an accept.

const DATE_STYLE = { year: "numeric", month: "short", day: "numeric" };
const SAVE_FAILURE_FALLBACK = "Failed to save acceptance.";

// Digits are Unix seconds; anything else is read as a date text. A text
// that is no date is shown as stored. `locale` and `timeZone` default to
// the user's.
export function formatAcceptedAt(text, { locale, timeZone } = {}) {
  const raw = String(text ?? "");
  const trimmed = raw.trim();
  const date = /^[0-9]+$/.test(trimmed) ? new Date(Number(trimmed) * 1000) : new Date(trimmed);
  if (Number.isNaN(date.getTime())) return raw;
  return date.toLocaleDateString(locale, timeZone ? { ...DATE_STYLE, timeZone } : DATE_STYLE);
}

export function acceptedLine(acceptedAt, options) {
  const hasTime = typeof acceptedAt === "string" && acceptedAt.trim() !== "";
  return `Already accepted on ${hasTime ? formatAcceptedAt(acceptedAt, options) : "unknown date"}`;
}

function failureText(error) {
  if (typeof error === "string" && error.trim() !== "") return error;
  if (error !== null && typeof error === "object" && error.message !== undefined && error.message !== null) {
    const text = String(error.message);
    if (text.trim() !== "") return text;
  }
  return "";
}

export function acceptFailureMessage(error) {
  return failureText(error) || SAVE_FAILURE_FALLBACK;
}

// When declining could not be recorded: the earlier acceptance stays, so
// the terms will not be asked again at the next start.
export function declineFailureMessage(error) {
  const reason = failureText(error);
  return `Your answer could not be saved${reason ? ` (${reason})` : ""}. The earlier acceptance stays stored, so Vantle will not ask again at its next start. Press Quit to close Vantle.`;
}
