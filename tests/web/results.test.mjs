import assert from "node:assert/strict";
import { afterEach, beforeEach, describe, test } from "node:test";

import { install as installLiveCodes } from "../../web/assets/overlay/live-codes.js";
import { install as installList } from "../../web/assets/overlay/results-list.js";
import { install as installSearch } from "../../web/assets/overlay/search.js";
import { state } from "../../web/assets/overlay/state.js";
import { settle } from "./support/fake-host.mjs";
import { installFakeTimers } from "./support/fake-timers.mjs";
import { overlayPage, showResultsView } from "./support/overlay-page.mjs";

const GITHUB = { id: "github", name: "GitHub", item_type: "login", username: "octo", urls: [] };
const GITLAB = { id: "gitlab", name: "GitLab", item_type: "login", username: "lab", urls: [] };
const VISA = { id: "visa", name: "Visa", item_type: "card", card_brand: "Visa", card_last4: "4242" };

let clock;
beforeEach(() => {
  clock = installFakeTimers();
});
afterEach(() => clock.restore());

// The search and the results list on the overlay's elements, joined as
// main.js joins them; `answers` for the host.
function setUp(answers = {}) {
  const fixture = overlayPage({
    vault_search: ({ query }) => [GITHUB, GITLAB, VISA].filter((item) => item.name.toLowerCase().includes(query)),
    vault_totp_codes: () => [],
    ...answers,
  });
  showResultsView();
  const seen = { routed: [], notified: [], chosen: 0, loads: 0 };
  const fit = { schedule: () => undefined };
  const codes = installLiveCodes({ fit });
  const searchBox = { update: () => undefined };
  const list = installList({
    searchBox,
    fit,
    codes,
    onChoose: () => {
      seen.chosen += 1;
    },
  });
  const search = installSearch({
    status: {
      hide: () => undefined,
      notify: (message) => seen.notified.push(message),
      route: (message) => seen.routed.push(message),
    },
    terms: { ensureAccepted: () => state.termsAccepted },
    loadVault: () => {
      seen.loads += 1;
      return Promise.resolve(true);
    },
    searchBox,
    list,
  });
  const results = { ...list, ...search };
  const { els, host } = fixture;
  const type = (text) => {
    els.search.value = text;
    els.search.dispatch("input");
  };
  const view = () => ({
    tiles: els.list.querySelectorAll(".result-item").map((tile) => tile.dataset.id),
    active: els.list.querySelectorAll(".is-active").map((tile) => tile.dataset.id),
    message: els.list.querySelector(".results-empty")?.textContent ?? null,
    count: els.meta.textContent,
  });
  return { ...fixture, results, codes, seen, type, view, host };
}

describe("searching", () => {
  test("one request after the pause, for the folded query", async () => {
    const { type, view, host } = setUp();
    type("g");
    type("gi");
    type(" git  h ");
    assert.equal(view().message, "Searching...");
    clock.advance(139);
    assert.equal(host.invoked("vault_search").length, 0);
    clock.advance(1);
    await settle();
    assert.deepEqual(
      host.invoked("vault_search").map(({ args }) => args),
      [{ query: "git h", limit: 20 }],
    );
  });

  test("short queries clear the list and ask nothing", async () => {
    const { type, view, host } = setUp();
    type("git");
    clock.advance(140);
    await settle();
    type("gi ");
    clock.advance(1000);
    assert.deepEqual(view(), { tiles: [], active: [], message: null, count: "🔍" });
    assert.equal(host.invoked("vault_search").length, 1);
  });

  test("an answer for an older query is dropped", async () => {
    let releaseOld;
    const { type, view } = setUp({
      vault_search: ({ query }) =>
        query === "gitl" ? new Promise((resolve) => (releaseOld = () => resolve([GITLAB]))) : [GITHUB],
    });
    type("gitl");
    clock.advance(140);
    type("gith");
    clock.advance(140);
    await settle();
    releaseOld();
    await settle();
    assert.deepEqual(view().tiles, ["github"]);
  });

  test("the list, its count and a wrapping selection", async () => {
    const { type, view, results, els } = setUp();
    type("git");
    clock.advance(140);
    await settle();
    assert.deepEqual(view(), { tiles: ["github", "gitlab"], active: ["github"], message: null, count: "2 items found" });
    assert.equal(els.list.getAttribute("role"), "listbox");
    results.move(-1);
    assert.deepEqual(view().active, ["gitlab"]);
    assert.equal(results.selected(), GITLAB);
    results.move(1);
    assert.equal(results.selected(), GITHUB);
  });

  test("no match says so", async () => {
    const { type, view } = setUp();
    type("nothing");
    clock.advance(140);
    await settle();
    assert.deepEqual(view(), { tiles: [], active: [], message: "No items found", count: "🔍" });
  });

  const failures = [
    { name: "a locked vault goes to a notification", error: "Vault is locked.", notified: 1, message: null },
    { name: "another failure shows in the list", error: { message: "bw failed: boom" }, notified: 0, message: "bw failed: boom" },
  ];
  for (const { name, error, notified, message } of failures) {
    test(name, async () => {
      const { type, view, seen } = setUp({
        vault_search: () => {
          throw error;
        },
      });
      type("git");
      clock.advance(140);
      await settle();
      assert.equal(seen.notified.length, notified);
      assert.equal(seen.routed.length, 1);
      assert.equal(view().message, message);
    });
  }

  test("settled() waits for the search on its way, whatever it ends in", async () => {
    const ends = [
      { name: "a list", act: ({ type }) => type("gith"), searched: true },
      { name: "no match", act: ({ type }) => type("nothing"), searched: true },
      { name: "a short query", act: ({ type }) => type("gi"), searched: false },
      { name: "a reset", act: ({ results }) => results.reset(), searched: false },
    ];
    for (const { name, act, searched } of ends) {
      const fixture = setUp();
      fixture.type("gitl");
      let done = false;
      fixture.results.settled().then(() => {
        done = true;
      });
      act(fixture);
      await settle();
      assert.equal(done, !searched, `${name}: settled before the answer, or not after giving up`);
      clock.advance(140);
      await settle();
      assert.equal(done, true, `${name}: not settled`);
      assert.equal(fixture.results.searching(), false, name);
    }
  });

  test("a click on a tile selects it and chooses it", async () => {
    const { type, els, seen, results } = setUp();
    type("git");
    clock.advance(140);
    await settle();
    els.list.querySelectorAll(".result-item")[1].click();
    assert.equal(results.selected(), GITLAB);
    assert.equal(seen.chosen, 1);
  });

  test("after a background sync the list is searched again in place, its selection kept", async () => {
    const renamed = { ...GITLAB, name: "GitLab (work)" };
    let vault = [GITHUB, GITLAB, VISA];
    const { type, view, results, host } = setUp({
      vault_search: ({ query }) => vault.filter((item) => item.name.toLowerCase().includes(query)),
    });
    type("git");
    clock.advance(140);
    await settle();
    results.move(1);
    vault = [{ id: "gitea", name: "Gitea", item_type: "login", urls: [] }, GITHUB, renamed];
    results.searchAgainAfterSync();
    assert.equal(results.searching(), true, "a key pressed now waits for the new list");
    assert.equal(view().message, null, "no message flashes in between");
    await settle();
    assert.deepEqual(view().tiles, ["gitea", "github", "gitlab"]);
    assert.deepEqual(view().active, ["gitlab"]);
    assert.equal(results.selected(), renamed);

    vault = [GITHUB];
    results.searchAgainAfterSync();
    await settle();
    assert.deepEqual(view().active, ["github"], "the selected item is gone: the first is selected");

    results.reset();
    results.searchAgainAfterSync();
    await settle();
    assert.equal(host.invoked("vault_search").length, 3, "nothing listed, nothing to search again");
  });

  test("before the vault is loaded, the pause loads it instead", async () => {
    state.vaultReady = false;
    const { type, view, seen, host } = setUp();
    state.vaultReady = false;
    type("git");
    assert.equal(view().message, "Preparing vault cache...");
    clock.advance(140);
    await settle();
    assert.equal(seen.loads, 1);
    assert.equal(host.invoked("vault_search").length, 0);
  });
});

describe("site icons", () => {
  const FORGE = { ...GITHUB, id: "forge", name: "Forge", urls: ["https://forge.example/login"] };
  const SERVICE = "https://vault.example.com/icons";
  const cases = [
    { name: "on: an image from the icon service", on: true, base: SERVICE, images: [`${SERVICE}/forge.example/icon.png`] },
    { name: "off: the letter alone, no address at all", on: false, base: SERVICE, images: [] },
    { name: "on without an icon service: the letter alone", on: true, base: null, images: [] },
  ];
  for (const { name, on, base, images } of cases) {
    test(name, async () => {
      const { type, els } = setUp({ vault_search: () => [FORGE, VISA] });
      state.showSiteIcons = on;
      state.siteIconBase = base;
      type("for");
      clock.advance(140);
      await settle();
      assert.deepEqual(
        els.list.querySelectorAll(".favicon-img").map((image) => image.src),
        images,
      );
      assert.deepEqual(
        els.list.querySelectorAll(".favicon-initial").map((initial) => initial.textContent),
        ["F", "V"],
      );
      assert.equal(els.list.querySelectorAll(".card-brand").length, 1, "the card keeps its brand box");
    });
  }
});

describe("one-time codes", () => {
  test("shown beside logins and asked again just after the earliest expires", async () => {
    let round = 0;
    const { type, els, host } = setUp({
      vault_totp_codes: ({ itemIds }) => {
        round += 1;
        return itemIds.map((itemId, index) => ({ itemId, code: `${round}2345${index}`, expiresInSec: 10 + index }));
      },
    });
    type("git");
    clock.advance(140);
    await settle();
    const codes = () => els.list.querySelectorAll(".result-subtitle-totp").map((slot) => slot.textContent);
    assert.deepEqual(host.invoked("vault_totp_codes")[0].args, { itemIds: ["github", "gitlab"] });
    assert.deepEqual(codes(), ["[123 450]", "[123 451]"]);
    clock.advance(10149);
    await settle();
    assert.equal(host.invoked("vault_totp_codes").length, 1);
    clock.advance(1);
    await settle();
    assert.deepEqual(codes(), ["[223 450]", "[223 451]"]);
  });

  test("the code to copy: the shown one while its period lasts, then the current one", async (t) => {
    let now = 1_000_500;
    t.mock.method(Date, "now", () => now);
    const { type, codes, host } = setUp({
      vault_totp_codes: ({ itemIds }) =>
        itemIds.length > 1
          ? [{ itemId: "github", code: "111111", expiresInSec: 10 }]
          : [{ itemId: "github", code: "222222", expiresInSec: 30 }],
    });
    type("git");
    clock.advance(140);
    await settle();
    now = 1_009_999;
    assert.equal(await codes.currentCode("github"), "111111");
    assert.equal(host.invoked("vault_totp_codes").length, 1);
    now = 1_010_000;
    assert.equal(await codes.currentCode("github"), "222222");
    assert.deepEqual(host.invoked("vault_totp_codes")[1].args, { itemIds: ["github"] });
    assert.equal(await codes.currentCode("gitlab"), "", "a login without a shown code");
  });

  test("a refused request for the current code rejects", async (t) => {
    let now = 1_000_000;
    t.mock.method(Date, "now", () => now);
    let refuse = false;
    const { type, codes } = setUp({
      vault_totp_codes: () => {
        if (refuse) throw { message: "Vault is locked or session expired" };
        return [{ itemId: "github", code: "111111", expiresInSec: 1 }];
      },
    });
    type("gith");
    clock.advance(140);
    await settle();
    now = 1_001_000;
    refuse = true;
    await assert.rejects(codes.currentCode("github"), { message: "Vault is locked or session expired" });
  });

  test("codes asked for a list that was replaced are dropped", async () => {
    let release;
    const { type, els, results } = setUp({
      vault_totp_codes: () => new Promise((resolve) => (release = () => resolve([{ itemId: "github", code: "111111", expiresInSec: 5 }]))),
    });
    type("gith");
    clock.advance(140);
    await settle();
    results.reset();
    release();
    await settle();
    assert.deepEqual(els.list.children, []);
    assert.equal(clock.pendingCount, 0, "a refresh was planned for a list no longer shown");
  });
});
