import assert from "node:assert/strict";
import { afterEach, beforeEach, describe, test } from "node:test";

import { install } from "../../web/assets/overlay/copy.js";
import { install as installLiveCodes } from "../../web/assets/overlay/live-codes.js";
import { install as installList } from "../../web/assets/overlay/results-list.js";
import { install as installSearch } from "../../web/assets/overlay/search.js";
import { state } from "../../web/assets/overlay/state.js";
import { install as installStatus } from "../../web/assets/overlay/status.js";
import { settle } from "./support/fake-host.mjs";
import { installFakeTimers } from "./support/fake-timers.mjs";
import { overlayPage, showResultsView } from "./support/overlay-page.mjs";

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
      settled: () => Promise.resolve(),
      selected: () => item,
      reset: () => {
        seen.resets += 1;
      },
    },
    codes: { currentCode: () => Promise.resolve(shownCode) },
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

describe("a refused request is reported as Enter reports it", () => {
  const failures = [
    { name: "a locked vault", error: { kind: "unauthenticated", message: "Vault is locked or session expired" } },
    { name: "an item gone", error: { kind: "missing_field", message: "Selected item is no longer in the cache" } },
    { name: "a failure without a text", error: null },
  ];
  // What the user meets: notices, notifications, form switches and the window.
  async function outcome({ item, command, action }, error) {
    const { copy, notices, seen, host, clipboard } = setUp({
      item,
      answers: {
        [command]: () => {
          throw error;
        },
      },
    });
    await copy[action]();
    await settle();
    return {
      notices: notices.filter((notice) => notice.text).map((notice) => notice.variant),
      notified: host.invoked("notify_system_error").map((call) => call.args.message),
      forms: seen.forms,
      window: host.windowCalls,
      copied: clipboard(),
    };
  }
  const keys = [
    { name: "Ctrl+C on a card", item: CARD, command: "vault_copy_card_holder", action: "copySecondary" },
    { name: "Ctrl+T on a card", item: CARD, command: "vault_copy_card_cvv", action: "copyOneTime" },
  ];
  for (const { name, error } of failures) {
    for (const key of keys) {
      test(`${key.name}: ${name}`, async () => {
        const enter = await outcome({ item: CARD, command: "vault_copy_card_number", action: "copyPrimary" }, error);
        assert.notDeepEqual(enter.window, [], "Enter did not report");
        assert.deepEqual(await outcome(key, error), enter);
      });
    }
  }

  test("the message of a refused security code", async () => {
    const { copy, notices } = setUp({
      item: CARD,
      answers: {
        vault_copy_card_cvv: () => {
          throw { message: "Selected item is no longer in the cache" };
        },
      },
    });
    await copy.copyOneTime();
    assert.deepEqual(notices.at(-1), { text: "Selected item is no longer in the cache", variant: "error" });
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

// The results and the copy controllers wired as main.js wires them, over a
// vault of three items; searches answer when the test lets them.
describe("keys pressed while a search is on its way", () => {
  const ITEMS = [
    { id: "gitea", name: "Gitea", item_type: "login", username: "tea", urls: ["https://gitea.example.org"] },
    { id: "github", name: "GitHub", item_type: "login", username: "octo", urls: ["https://github.com"] },
    { id: "visa", name: "Visa", item_type: "card" },
  ];
  let clock;
  beforeEach(() => {
    clock = installFakeTimers();
  });
  afterEach(() => clock.restore());

  function setUpSearch() {
    const answers = [];
    const fixture = overlayPage({
      vault_search: ({ query }) =>
        new Promise((resolve) => {
          answers.push(() => resolve(ITEMS.filter((item) => item.name.toLowerCase().startsWith(query))));
        }),
      vault_copy_password: ({ itemId }) => `password of ${itemId}`,
      vault_totp_codes: [],
    });
    showResultsView();
    const status = installStatus({ showForm: () => undefined });
    const terms = { ensureAccepted: () => true };
    const fit = { schedule: () => undefined };
    const codes = installLiveCodes({ fit });
    const searchBox = { update: () => undefined };
    const list = installList({ searchBox, fit, codes, onChoose: () => copy.copyPrimary() });
    const search = installSearch({ status, terms, loadVault: () => Promise.resolve(true), searchBox, list });
    const results = { ...list, ...search };
    const copy = install({ results, codes, terms, status, whenKeysReleased: () => Promise.resolve() });
    const { els, host } = fixture;
    const type = (text) => {
      els.search.value = text;
      els.search.dispatch("input");
    };
    // Lets the pause pass and the oldest held search answer.
    const answer = async () => {
      clock.advance(140);
      await settle();
      answers.shift()();
      await settle();
    };
    const clipboard = () => host.calls.filter((call) => call.kind === "clipboard").map((call) => call.text);
    return { ...fixture, results, copy, type, answer, clipboard };
  }

  test("during the pause the old list holds no selection", async () => {
    const { type, answer, results } = setUpSearch();
    type("gite");
    await answer();
    assert.equal(results.selected()?.id, "gitea");
    type("gith");
    assert.equal(results.selected(), null);
    assert.equal(results.searching(), true);
  });

  const cases = [
    { name: "Enter copies from the new list", next: "gith", action: "copyPrimary", copied: ["password of github"] },
    { name: "Ctrl+C copies from the new list", next: "gith", action: "copySecondary", copied: ["octo"] },
    { name: "an empty new list copies nothing", next: "gitz", action: "copyPrimary", copied: [] },
  ];
  for (const { name, next, action, copied } of cases) {
    test(name, async () => {
      const { type, answer, copy, clipboard, host } = setUpSearch();
      type("gite");
      await answer();
      type(next);
      const done = copy[action]();
      await settle();
      assert.deepEqual(clipboard(), [], "copied before the new list came");
      await answer();
      await done;
      assert.deepEqual(clipboard(), copied);
      assert.equal(host.invoked("dismiss_overlay_for_copy").length, copied.length);
    });
  }

  test("Ctrl+O opens the new list's address", async () => {
    const { type, answer, copy, host } = setUpSearch();
    type("gite");
    await answer();
    type("gith");
    const done = copy.openUrl();
    await answer();
    await done;
    assert.deepEqual(host.calls.filter((call) => call.kind === "open").map((call) => call.url), ["https://github.com/"]);
  });

  test("a search given up by Escape copies nothing", async () => {
    const { type, answer, copy, results, clipboard } = setUpSearch();
    type("gite");
    await answer();
    type("gith");
    const done = copy.copyPrimary();
    results.reset();
    await done;
    clock.advance(1000);
    await settle();
    assert.deepEqual(clipboard(), []);
  });
});
