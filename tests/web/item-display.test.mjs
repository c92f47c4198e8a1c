import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { cardBrand, isCard, itemType, nameInitial } from "../../web/assets/overlay/item-kind.js";
import { countText, wrappedIndex } from "../../web/assets/overlay/keys.js";
import { cardExpiry, itemSubtitle } from "../../web/assets/overlay/subtitle.js";
import { codeEndsAt, formatCode, refreshDelayMs } from "../../web/assets/overlay/totp.js";
import { BRAND_DRAWINGS, TYPE_DRAWINGS } from "../../web/assets/overlay/icons.js";

describe("itemType", () => {
  const cases = [
    ["login", "login"],
    [" LOGIN ", "login"],
    ["card", "card"],
    ["identity", "identity"],
    ["secure_note", "secure_note"],
    ["Note", "secure_note"],
    ["ssh_key", "unknown"],
    ["", "unknown"],
    [null, "unknown"],
  ];
  for (const [raw, expected] of cases) {
    test(String(raw), () => {
      assert.equal(itemType(raw), expected);
      assert.ok(TYPE_DRAWINGS[expected], `a drawing for ${expected}`);
    });
  }
  test("isCard", () => {
    assert.equal(isCard({ item_type: " Card" }), true);
    assert.equal(isCard({ item_type: "login" }), false);
    assert.equal(isCard(null), false);
  });
});

describe("cardBrand", () => {
  const cases = [
    [null, "generic"],
    ["  ", "generic"],
    ["Mastercard", "mastercard"],
    ["MASTER", "mastercard"],
    ["Visa Electron", "visa"],
    ["Amex", "amex"],
    ["American Express", "amex"],
    ["Discover", "discover"],
    ["JCB", "generic"],
    ["Visa/Mastercard co-brand", "mastercard"],
  ];
  for (const [raw, expected] of cases) {
    test(String(raw), () => {
      assert.equal(cardBrand(raw), expected);
      assert.ok(BRAND_DRAWINGS[expected], `a drawing for ${expected}`);
    });
  }
});

describe("nameInitial", () => {
  const cases = [
    ["github", "G"],
    ["  ébène", "É"],
    ["", "•"],
    ["   ", "•"],
    [null, "•"],
    ["😀 smile", "😀"],
  ];
  for (const [name, expected] of cases) test(String(name), () => assert.equal(nameInitial(name), expected));
});

describe("subtitle", () => {
  const card = (fields) => ({ item_type: "card", ...fields });
  const cases = [
    { name: "card with expiry", item: card({ card_last4: "4242", card_exp_month: "7", card_exp_year: "2031" }), expected: "•••• 4242 • 7/31" },
    { name: "card without month", item: card({ card_last4: "4242", card_exp_month: null, card_exp_year: "2031" }), expected: "•••• 4242" },
    { name: "card without number", item: card({ card_last4: null, card_exp_month: " 12 ", card_exp_year: " 29 " }), expected: "•••• • 12/29" },
    { name: "card with one-digit year", item: card({ card_last4: "1111", card_exp_month: "1", card_exp_year: "9" }), expected: "•••• 1111 • 1/9" },
    { name: "card with nothing", item: card({}), expected: "••••" },
    { name: "login with site and user", item: { item_type: "login", urls: ["www.github.com/x"], username: "octo" }, expected: "github.com • octo" },
    { name: "login with user only", item: { item_type: "login", urls: [], username: " octo " }, expected: "octo" },
    { name: "login with unsafe first URL", item: { item_type: "login", urls: ["javascript:x"], username: "u" }, expected: "u" },
    { name: "note with nothing", item: { item_type: "secure_note", urls: [], username: null }, expected: "" },
  ];
  for (const { name, item, expected } of cases) test(name, () => assert.equal(itemSubtitle(item), expected));
  test("expiry needs both parts", () => {
    assert.equal(cardExpiry("7", ""), "");
    assert.equal(cardExpiry("", "2031"), "");
    assert.equal(cardExpiry("07", "31"), "07/31");
  });
});

describe("formatCode", () => {
  const cases = [
    ["287082", "287 082"],
    ["12345", "12 345"],
    ["46119246", "4611 9246"],
    ["1234", "1234"],
    [" 081804 ", "081 804"],
    ["BCDFG", "BC DFG"],
    ["", ""],
  ];
  for (const [code, expected] of cases) test(code, () => assert.equal(formatCode(code), expected));
});

describe("refreshDelayMs", () => {
  const cases = [
    [0, 500],
    [1, 1150],
    [30, 30150],
    [0.2, 500],
    [undefined, 500],
    [Number.NaN, 500],
  ];
  for (const [seconds, expected] of cases) test(String(seconds), () => assert.equal(refreshDelayMs(seconds), expected));
});

// The host answered "seconds left" counted from a whole second no earlier
// than the request's; the period never ends before the time given.
describe("codeEndsAt", () => {
  const cases = [
    { name: "asked at a whole second", askedAt: 60_000, left: 30, expected: 90_000 },
    { name: "asked late in a second", askedAt: 60_999, left: 1, expected: 61_000 },
    { name: "the host read its clock a second later", askedAt: 60_999, left: 29, expected: 89_000 },
    { name: "nothing left", askedAt: 60_500, left: 0, expected: 60_000 },
    { name: "no answer counts as ended", askedAt: 60_500, left: undefined, expected: 60_000 },
    { name: "a negative answer counts as ended", askedAt: 60_500, left: -3, expected: 60_000 },
  ];
  for (const { name, askedAt, left, expected } of cases) {
    test(name, () => assert.equal(codeEndsAt(askedAt, left), expected));
  }
});

describe("result list helpers", () => {
  test("count text", () => {
    assert.equal(countText(0, "🔍"), "🔍");
    assert.equal(countText(1, "🔍"), "1 item found");
    assert.equal(countText(20, "[DEV]"), "20 items found");
  });
  const wraps = [
    { name: "down in the middle", index: 1, step: 1, count: 3, expected: 2 },
    { name: "down from the last wraps", index: 2, step: 1, count: 3, expected: 0 },
    { name: "up from the first wraps", index: 0, step: -1, count: 3, expected: 2 },
    { name: "single item stays", index: 0, step: -1, count: 1, expected: 0 },
    { name: "empty list", index: 0, step: 1, count: 0, expected: 0 },
  ];
  for (const { name, index, step, count, expected } of wraps) {
    test(name, () => assert.equal(wrappedIndex(index, step, count), expected));
  }
});
