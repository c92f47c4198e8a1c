import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { install } from "../../web/assets/overlay/copy.js";
import { state } from "../../web/assets/overlay/state.js";
import { install as installStatus } from "../../web/assets/overlay/status.js";
import { settle } from "./support/fake-host.mjs";
import { overlayPage } from "./support/overlay-page.mjs";

const LOGIN = { id: "mail", name: "Mail", item_type: "login", username: "  ada@example.org ", urls: ["mail.example.org"] };
const CARD = { id: "visa", name: "Visa", item_type: "card" };

// The copy controller over a fixed selection. `answers` for the host;
// `shownCode` is what the tile shows.
function setUp({ item = LOGIN, answers = {}, shownCode = "" } = {}) {
  const fixture = overlayPage({
    vault_copy_password: "hunter2",
    vault_copy_card_number: "4111111111111111",
    vault_copy_card_holder: "Ada Lovelace",
    vault_copy_card_cvv: "123",
    ...answers,
  });
  const seen = { forms: [], resets: 0 };
  const status = installStatus({ showForm: (mode) => seen.forms.push(mode) });
  const copy = install({
    results: {
      selected: () => item,
      shownCode: () => shownCode,
      reset: () => {
        seen.resets += 1;
      },
    },
    terms: { ensureAccepted: () => state.termsAccepted },
    status,
    whenKeysReleased: () => Promise.resolve(),
  });
  const { host } = fixture;
  const clipboard = () => host.calls.filter((call) => call.kind === "clipboard").map((call) => call.text);
  const dismissed = () => host.invoked("dismiss_overlay_for_copy").length;
  return { ...fixture, copy, seen, clipboard, dismissed };
}

describe("copying", () => {
  const copies = [
    { name: "Enter: a login's password", item: LOGIN, action: "copyPrimary", expected: "hunter2" },
    { name: "Enter: a card's number", item: CARD, action: "copyPrimary", expected: "4111111111111111" },
    { name: "Ctrl+C: a login's username, trimmed", item: LOGIN, action: "copySecondary", expected: "ada@example.org" },
    { name: "Ctrl+C: a card's holder", item: CARD, action: "copySecondary", expected: "Ada Lovelace" },
    { name: "Ctrl+T: a login's shown code", item: LOGIN, action: "copyOneTime", expected: "123456" },
    { name: "Ctrl+T: a card's security code", item: CARD, action: "copyOneTime", expected: "123" },
  ];
  for (const { name, item, action, expected } of copies) {
    test(name, async () => {
      const { copy, clipboard, dismissed, seen } = setUp({ item, shownCode: "123456" });
      await copy[action]();
      assert.deepEqual(clipboard(), [expected]);
      assert.equal(seen.resets, 1, "the search was not reset");
      assert.equal(dismissed(), 1, "the overlay did not step aside");
    });
  }

  const nothing = [
    { name: "Ctrl+T on a login without a shown code", item: LOGIN, action: "copyOneTime" },
    { name: "Ctrl+C on a card without a holder", item: CARD, action: "copySecondary", answers: { vault_copy_card_holder: null } },
    { name: "Ctrl+C on a login without a username", item: { ...LOGIN, username: "  " }, action: "copySecondary" },
    { name: "Enter without a selection", item: null, action: "copyPrimary" },
  ];
  for (const { name, item, action, answers } of nothing) {
    test(`nothing to copy: ${name}`, async () => {
      const { copy, clipboard, dismissed, notices } = setUp({ item, answers });
      await copy[action]();
      assert.deepEqual(clipboard(), []);
      assert.equal(dismissed(), 0);
      assert.ok(!notices.some((notice) => notice.text), "a message was shown");
    });
  }

  test("a refused password is reported, asks for its form and keeps the overlay", async () => {
    const { copy, notices, seen, clipboard, host } = setUp({
      answers: {
        vault_copy_password: () => {
          throw { kind: "unauthenticated", message: "Vault is locked or session expired" };
        },
      },
    });
    await copy.copyPrimary();
    await settle();
    assert.deepEqual(clipboard(), []);
    assert.deepEqual(seen.forms, ["unlock"]);
    assert.deepEqual(host.invoked("notify_system_error")[0].args, { message: "Vault is locked or session expired" });
    assert.ok(!notices.some((notice) => notice.text), "a session problem reached the notice");
    assert.deepEqual(host.windowCalls, ["show", "setFocus"]);
  });

  test("a missing password shows in the notice", async () => {
    const { copy, notices, seen } = setUp({ answers: { vault_copy_password: null } });
    await copy.copyPrimary();
    assert.deepEqual(notices.at(-1), { text: "Failed to copy password.", variant: "error" });
    assert.deepEqual(seen.forms, []);
  });

  test("nothing is copied before the terms are accepted", async () => {
    const { copy, clipboard, host } = setUp();
    state.termsAccepted = false;
    await copy.copyPrimary();
    assert.deepEqual(clipboard(), []);
    assert.equal(host.invoked("vault_copy_password").length, 0);
  });
});

describe("opening the address", () => {
  const cases = [
    { urls: ["mail.example.org"], opened: ["https://mail.example.org/"] },
    { urls: ["javascript:alert(1)"], opened: [] },
    { urls: [], opened: [] },
  ];
  for (const { urls, opened } of cases) {
    test(`${JSON.stringify(urls)}`, async () => {
      const { copy, host } = setUp({ item: { ...LOGIN, urls } });
      await copy.openUrl();
      assert.deepEqual(
        host.calls.filter((call) => call.kind === "open").map((call) => call.url),
        opened,
      );
      assert.equal(host.invoked("dismiss_overlay_for_copy").length, 0);
    });
  }
});
