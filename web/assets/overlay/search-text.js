// Queries are folded before they are measured, sent or compared.

const MIN_QUERY_LENGTH = 3;
export const SEARCH_DEBOUNCE_MS = 140;
export const RESULT_LIMIT = 20;

// Every run of white space becomes one blank; blanks at the ends go.
export function foldWhitespace(text) {
  return String(text ?? "").replace(/\s+/gu, " ").trim();
}

// Length in characters (code points), not in UTF-16 units.
export function characterCount(text) {
  return [...String(text ?? "")].length;
}

export function isSearchable(foldedQuery) {
  return characterCount(foldedQuery) >= MIN_QUERY_LENGTH;
}
