import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { describe, test } from "node:test";

import { INVALID_CREDENTIALS, authFormFor, cleanErrorMessage, isSessionProblem } from "../../web/assets/overlay/error-message.js";
import { characterCount, foldWhitespace, isSearchable, searchForm } from "../../web/assets/overlay/search-text.js";

describe("cleanErrorMessage", () => {
  const cases = [
    { name: "no error", error: undefined, expected: "fallback" },
    { name: "null", error: null, expected: "fallback" },
    { name: "empty text", error: "", expected: "fallback" },
    { name: "plain text", error: "bw returned a non-zero exit code", expected: "bw returned a non-zero exit code" },
    { name: "error object", error: { kind: "failed", message: "Vault refresh task failed" }, expected: "Vault refresh task failed" },
    { name: "object without message", error: { kind: "failed" }, expected: "fallback" },
    { name: "object with non-text message", error: { message: 42 }, expected: "fallback" },
    { name: "number", error: 7, expected: "fallback" },
    { name: "Error instance", error: new Error("boom"), expected: "boom" },
    {
      name: "runtime noise dropped, lines joined",
      error:
        "(node:1234) [DEP0040] DeprecationWarning: The `punycode` module is deprecated.\n" +
        "(Use `node --trace-deprecation ...` to show where the warning was created)\n" +
        "  Username or password is incorrect. Try again.  \r\n\n  Second line  ",
      expected: "Username or password is incorrect. Try again. Second line",
    },
    { name: "lower-case warning line", error: "warning: something\nReal error", expected: "Real error" },
    { name: "capitalised Warning line kept", error: "Warning: kept\nReal error", expected: "Warning: kept Real error" },
    { name: "only noise", error: "(node:1) x\nwarning y\n   \n", expected: "fallback" },
    { name: "punycode anywhere", error: "uses punycode here\nReal", expected: "Real" },
    {
      name: "key type mismatch",
      error: "(node:9) warning\nTypeError: provided key is not the expected type",
      expected: INVALID_CREDENTIALS,
    },
  ];
  for (const { name, error, expected } of cases) {
    test(name, () => assert.equal(cleanErrorMessage(error, "fallback"), expected));
  }
});

describe("isSessionProblem", () => {
  const cases = [
    ["Vault is locked or session expired", true],
    ["  SESSION EXPIRED, unlock again ", true],
    ["The vault is LOCKED", true],
    ["Vault locked", false],
    ["vault is locked", true],
    ["Login failed.", false],
    ["", false],
    [null, false],
    [{ message: "session expired" }, false],
  ];
  for (const [message, expected] of cases) {
    test(JSON.stringify(message), () => assert.equal(isSessionProblem(message), expected));
  }
});

describe("authFormFor", () => {
  const cases = [
    ["Vault is locked or session expired", "unlock"],
    ["You are not logged in.", "login"],
    ["UNAUTHENTICATED", "login"],
    ["Locked and unauthenticated", "unlock"],
    ["Failed to search items.", null],
    [undefined, null],
  ];
  for (const [message, expected] of cases) {
    test(String(message), () => assert.equal(authFormFor(message), expected));
  }
});

describe("search text", () => {
  const cases = [
    { name: "runs folded", text: "  a \t\n b   c ", folded: "a b c", searchable: true },
    { name: "two letters", text: "ab", folded: "ab", searchable: false },
    { name: "trailing blanks do not count", text: "ab   ", folded: "ab", searchable: false },
    { name: "two letters, two blanks between", text: "a  b", folded: "a b", searchable: true },
    { name: "non-breaking space is white space", text: "a\u00a0\u00a0b", folded: "a b", searchable: true },
    { name: "characters, not UTF-16 units", text: "😀😀", folded: "😀😀", searchable: false },
    { name: "null", text: null, folded: "", searchable: false },
  ];
  for (const { name, text, folded, searchable } of cases) {
    test(name, () => {
      assert.equal(foldWhitespace(text), folded);
      assert.equal(isSearchable(foldWhitespace(text)), searchable);
    });
  }
  test("characterCount counts code points", () => assert.equal(characterCount("a😀b"), 3));
});

// The same table as the native search's test (tests/unit/vault_search_test.cpp):
// the page sends a query exactly when the native side would search it.
describe("search form, as the native search has it", () => {
  const cases = JSON.parse(readFileSync(new URL("../fixtures/search_forms.json", import.meta.url), "utf8"));
  for (const { name, text, form, pageForm, searchable } of cases) {
    test(name, () => {
      assert.equal(searchForm(text), pageForm ?? form);
      assert.equal(isSearchable(text), searchable);
    });
  }
});
