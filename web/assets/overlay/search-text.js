// Queries are folded before they are measured, sent or compared.

const MIN_QUERY_LENGTH = 3;
const MIN_IDEOGRAPHIC_QUERY_LENGTH = 2;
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

const KEPT = /^[a-z0-9\-./@_:\p{L}\p{N}\p{Mc}]$/u;
const DROPPED = /^[\p{Mn}\p{Me}\p{Cf}]$/u;
const IDEOGRAPHIC = /^[\p{Script=Han}\p{Script=Hiragana}\p{Script=Katakana}\p{Script=Hangul}\p{Script=Bopomofo}]+$/u;

// The native search's form of a text (src/vault/search_text.h): case folded,
// accents dropped, letters and digits of every script and "-./@_:" kept,
// every run of other characters one blank. Lower-, upper- then lower-casing
// stands for case folding: it gives the same number of characters ("ẞ" and
// "ß" become "ss"), though a final sigma stays "ς" where folding gives "σ".
export function searchForm(text) {
  const decomposed = String(text ?? "").toLowerCase().toUpperCase().toLowerCase().normalize("NFD");
  let form = "";
  let afterSeparator = true;
  for (const character of decomposed) {
    if (KEPT.test(character)) {
      form += character;
      afterSeparator = false;
    } else if (!DROPPED.test(character)) {
      if (!afterSeparator) form += " ";
      afterSeparator = true;
    }
  }
  return form.trimEnd().normalize("NFC");
}

// Whether the native search would search this query: three characters of
// its search form, or two that are both ideographic (Chinese, Japanese,
// Korean).
export function isSearchable(query) {
  const form = searchForm(query);
  const length = characterCount(form);
  if (length >= MIN_QUERY_LENGTH) return true;
  return length >= MIN_IDEOGRAPHIC_QUERY_LENGTH && IDEOGRAPHIC.test(form);
}
