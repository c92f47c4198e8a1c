// The overlay's account side: the status check that picks the view, the
// vault load, and the terms guard.
import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { install as installAuth } from "../../web/assets/overlay/auth.js";
import { currentView, els, state } from "../../web/assets/overlay/state.js";
import { install as installStatus } from "../../web/assets/overlay/status.js";
import { install as installTerms } from "../../web/assets/overlay/terms-guard.js";
import { SYNCING_NOTE, install as installVaultLoad } from "../../web/assets/overlay/vault-load.js";
import { settle } from "./support/fake-host.mjs";
import { overlayPage } from "./support/overlay-page.mjs";

const SYNC_WARNING = "Sync failed. Continuing with available vault data.";

// The account features wired as main.js wires them, with the search and the
// window left out.
function setUp(answers = {}) {
  const fixture = overlayPage({ vault_refresh: { item_count: 3, stale_data_used: false }, ...answers });
  const seen = { searchEnabled: [], loaded: [], clears: 0, syncedBehind: 0 };
  const fit = { schedule: () => undefined };
  const clearSearch = () => {
    seen.clears += 1;
  };
  const status = installStatus({ showForm: (mode) => auth.showAuth(mode) });
  const terms = installTerms({ status, fit, clearSearch, onAccepted: () => auth.checkStatus() });
  const vault = installVaultLoad({
    status,
    searchBox: { setEnabled: (enabled) => seen.searchEnabled.push(enabled) },
    onFirstLoad: () => undefined,
    onLoaded: (loaded) => seen.loaded.push(loaded),
    onSyncedBehind: () => {
      seen.syncedBehind += 1;
    },
  });
  const auth = installAuth({
    status,
    terms,
    loadVault: (options) => vault.ensureLoaded(options),
    forgetVault: () => vault.forget(),
    onViewShown: () => undefined,
    clearSearch,
    redrawCount: () => undefined,
  });
  const form = () => (currentView() === "auth" ? (els.loginForm.classList.contains("is-hidden") ? "unlock" : "login") : currentView());
  const shownNotices = () => fixture.notices.filter((notice) => notice.text);
  return { ...fixture, seen, status, terms, vault, auth, form, shownNotices };
}

describe("the account check picks the view", () => {
  const cases = [
    { status: "locked", view: "unlock", loads: 0 },
    { status: "unauthenticated", view: "login", loads: 0 },
    { status: "loggedout", view: "login", loads: 0 },
    { status: "Unlocked", view: "results", loads: 1 },
    { status: "odd", view: "login", loads: 0, notice: "Bitwarden status is unknown. Try logging in." },
  ];
  for (const { status, view, loads, notice } of cases) {
    test(status, async () => {
      const { auth, form, host, shownNotices } = setUp({ bw_status: { status } });
      await auth.checkStatus();
      assert.equal(form(), view);
      assert.equal(host.invoked("vault_refresh").length, loads);
      assert.deepEqual(shownNotices().map((shown) => shown.text), notice ? [notice] : []);
    });
  }

  const MISSING = "Bitwarden CLI (bw) not found. Install it and relaunch.";
  const LOOKED = "Looked in /usr/bin and ~/.local/bin. Set VANTLE_BW_PATH to the full path of bw.";
  const missingCases = [
    { name: "the places looked in follow", message: `Bitwarden CLI (bw) not found in PATH. ${LOOKED}`, shown: `${MISSING} ${LOOKED}` },
    {
      name: "an override that names nothing",
      message: "Bitwarden CLI (bw) not found in PATH: VANTLE_BW_PATH names /x/bw, where there is no program.",
      shown: `${MISSING} VANTLE_BW_PATH names /x/bw, where there is no program.`,
    },
    { name: "the bare message", message: "Bitwarden CLI (bw) not found in PATH", shown: MISSING },
    { name: "another message", message: "bw not found", shown: MISSING },
    { name: "no message", message: undefined, shown: MISSING },
  ];
  for (const { name, message, shown } of missingCases) {
    test(`a missing bw says how to install it: ${name}`, async () => {
      const { auth, form, shownNotices } = setUp({
        bw_status: () => {
          throw { kind: "missing", message };
        },
      });
      await auth.checkStatus();
      assert.equal(form(), "login");
      assert.deepEqual(shownNotices().map((shown) => shown.text), [shown]);
    });
  }
});

describe("a session that ended", () => {
  const cases = [
    { name: "ended here (screen lock, expiry): the unlock form", status: "locked", view: "unlock" },
    { name: "signed out: the sign-in form", status: "unauthenticated", view: "login" },
  ];
  for (const { name, status, view } of cases) {
    test(name, async () => {
      const { form, host, seen } = setUp({ bw_status: { status } });
      state.vaultReady = true;
      await host.fire("bw-logged-out");
      await settle();
      assert.equal(form(), view);
      assert.equal(state.vaultReady, false);
      assert.equal(seen.clears, 1);
      assert.equal(host.invoked("bw_status").length, 1);
    });
  }
});

// The check that follows a session's end picks the form; of the notices,
// it hides only one older than itself. One that came while it ran (why
// typing stopped as the vault locked) stays.
describe("a notice and the check after a session's end", () => {
  const STOPPED = "Typing stopped: the vault was locked. The password was typed only in part.";
  const cases = [
    { name: "shown while the check runs, it stays", before: false, last: { text: STOPPED, variant: "error" } },
    { name: "shown before the end, it goes", before: true, last: { hidden: true } },
  ];
  for (const { name, before, last } of cases) {
    test(name, async () => {
      let answer;
      const { host, form, status, notices } = setUp({ bw_status: () => new Promise((resolve) => (answer = resolve)) });
      if (before) status.show(STOPPED, "error");
      const ended = host.fire("bw-logged-out");
      await settle();
      if (!before) status.show(STOPPED, "error");
      answer({ status: "locked" });
      await ended;
      assert.equal(form(), "unlock");
      assert.deepEqual(notices.at(-1), last);
    });
  }
});

test("a status that comes back after the user moved on in the sign-in form leaves the focus there", async () => {
  let answer;
  const { host, form } = setUp({ bw_status: () => new Promise((resolve) => (answer = resolve)) });
  const ended = host.fire("bw-logged-out");
  await settle();
  assert.equal(els.clientId.ownerDocument.activeElement, els.clientId);
  els.region.focus();
  answer({ status: "unauthenticated" });
  await ended;
  assert.equal(form(), "login");
  assert.equal(els.region.ownerDocument.activeElement, els.region);
});

describe("the vault load", () => {
  test("callers share the one load in flight; the search box waits for the first", async () => {
    state.vaultReady = false;
    let finish;
    const { vault, seen, host } = setUp({ vault_refresh: () => new Promise((resolve) => (finish = resolve)) });
    state.vaultReady = false;
    const first = vault.ensureLoaded();
    const second = vault.ensureLoaded();
    assert.deepEqual(seen.searchEnabled, [false]);
    finish({ item_count: 1 });
    assert.deepEqual(await Promise.all([first, second]), [true, true]);
    assert.equal(host.invoked("vault_refresh").length, 1);
    assert.deepEqual(seen.searchEnabled, [false, true]);
    assert.deepEqual(seen.loaded, [true]);
    assert.equal(state.vaultReady, true);
    const later = vault.ensureLoaded();
    finish({ item_count: 1 });
    await later;
    assert.equal(host.invoked("vault_refresh").length, 2, "a later call did not load again");
    assert.deepEqual(seen.searchEnabled, [false, true], "a later load disabled the search box");
  });

  const warnings = [
    { name: "goes to a notification", notifies: true, notices: [] },
    { name: "falls back to the notice without a notification", notifies: false, notices: [SYNC_WARNING] },
  ];
  for (const { name, notifies, notices } of warnings) {
    test(`the sync warning ${name}`, async () => {
      const { vault, host, shownNotices } = setUp({
        vault_refresh: { item_count: 3, stale_data_used: true, sync_warning: "network down" },
        notify_system_error: () => {
          if (!notifies) throw "no notification server";
          return null;
        },
      });
      assert.equal(await vault.ensureLoaded(), true);
      assert.deepEqual(host.invoked("notify_system_error")[0].args, { message: SYNC_WARNING });
      assert.deepEqual(shownNotices().map((shown) => shown.text), notices);
    });
  }

  test("background syncs: the list follows them, a failure is said once until one succeeds", async () => {
    const { vault, host, seen } = setUp({
      vault_refresh: { item_count: 3, stale_data_used: true, sync_warning: "offline" },
    });
    const said = () => host.invoked("notify_system_error").length;
    const failed = { synced: false, warning: "offline", last_sync_unix: null };
    const failedAgain = { ...failed, warning: null };
    const synced = { synced: true, warning: null, last_sync_unix: 1800000000 };
    const steps = [
      { name: "the first load's failed sync", act: () => vault.ensureLoaded(), said: 1 },
      { name: "a background failure after it", act: () => host.fire("vault-synced", failed), said: 1 },
      { name: "one the native side no longer marks", act: () => host.fire("vault-synced", failedAgain), said: 1 },
      { name: "a success", act: () => host.fire("vault-synced", synced), said: 1 },
      { name: "a failure after the success", act: () => host.fire("vault-synced", failed), said: 2 },
    ];
    for (const { name, act, said: expected } of steps) {
      await act();
      await settle();
      assert.equal(said(), expected, name);
    }
    assert.equal(seen.syncedBehind, 4);
  });

  const afterUnlock = [
    { name: "is searchable from the local copy, then synced", sync: { item_count: 3, stale_data_used: false }, notices: [] },
    {
      name: "keeps the stale-data warning when the sync fails",
      sync: { item_count: 3, stale_data_used: true, sync_warning: "offline" },
      notices: [SYNC_WARNING],
    },
  ];
  for (const { name, sync, notices } of afterUnlock) {
    test(`the load after an unlock ${name}`, async () => {
      let finishSync;
      const { vault, host, seen, shownNotices } = setUp({
        vault_load_local: { item_count: 3, synced: false },
        vault_refresh: () => new Promise((resolve) => (finishSync = resolve)),
        notify_system_error: () => {
          throw "no notification server";
        },
      });
      state.vaultReady = false;
      const done = vault.ensureLoaded({ afterUnlock: true });
      await settle();
      const order = host.calls.filter((call) => call.kind === "invoke").map((call) => call.cmd);
      assert.deepEqual(order, ["vault_load_local", "vault_refresh"]);
      assert.equal(state.vaultReady, true, "searchable before the sync");
      assert.equal(state.syncing, true);
      assert.deepEqual(seen.loaded, [true]);
      assert.deepEqual(seen.searchEnabled, [false, true]);
      assert.equal(shownNotices().at(-1).text, SYNCING_NOTE);
      assert.equal(SYNCING_NOTE, "Syncing…");
      assert.equal(await done, true, "the caller goes on once the local copy is searchable");
      finishSync(sync);
      await settle();
      assert.equal(state.syncing, false);
      assert.equal(state.vaultReady, true);
      assert.equal(seen.loaded.at(-1), true, "the synced items replace the local ones");
      assert.deepEqual(seen.searchEnabled, [false, true]);
      const after = shownNotices().filter((shown) => shown.text !== SYNCING_NOTE);
      assert.deepEqual(after.map((shown) => shown.text), notices);
    });
  }

  test("a failed listing of the local copy ends the load with its error, before any sync", async () => {
    const { vault, host, seen, shownNotices } = setUp({
      vault_load_local: () => {
        throw { kind: "failed", message: "bw did not finish within 4 seconds" };
      },
    });
    state.vaultReady = false;
    assert.equal(await vault.ensureLoaded({ afterUnlock: true }), false);
    assert.equal(host.invoked("vault_refresh").length, 0);
    assert.equal(state.vaultReady, false);
    assert.equal(state.syncing, false);
    assert.deepEqual(seen.loaded, [false]);
    assert.deepEqual(shownNotices().map((shown) => shown.text), ["bw did not finish within 4 seconds"]);
  });

  test("a locked vault goes to the unlock form", async () => {
    const { vault, form, seen } = setUp({
      vault_refresh: () => {
        throw { message: "bw failed: Vault is locked." };
      },
    });
    assert.equal(await vault.ensureLoaded(), false);
    assert.equal(state.vaultReady, false);
    assert.equal(form(), "unlock");
    assert.deepEqual(seen.loaded, [false]);
  });
});

describe("the terms guard", () => {
  test("before acceptance the terms window opens once, and the overlay steps aside", async () => {
    const { terms, auth, host } = setUp({ bw_status: { status: "locked" } });
    state.termsAccepted = false;
    auth.showResults();
    auth.showAuth("login");
    assert.equal(terms.ensureAccepted(), false);
    await settle();
    assert.equal(host.invoked("open_terms").length, 1);
    assert.deepEqual(host.windowCalls, ["hide"]);
    assert.equal(currentView(), "auth", "the view changed before acceptance");
  });

  test("a failed open brings the overlay back with the error", async () => {
    const { terms, host, shownNotices } = setUp({
      open_terms: () => {
        throw "no terms window";
      },
    });
    state.termsAccepted = false;
    await terms.open();
    assert.deepEqual(host.windowCalls, ["show", "setFocus"]);
    assert.deepEqual(shownNotices(), [{ text: "no terms window", variant: "error" }]);
    await terms.open();
    assert.equal(host.invoked("open_terms").length, 2, "a failed open blocks the next");
  });

  test("acceptance checks the account, and is verified", async () => {
    let accepted = true;
    const { host, form, shownNotices } = setUp({ bw_status: { status: "locked" }, terms_is_accepted: () => accepted });
    state.termsAccepted = false;
    await host.fire("terms-accepted");
    assert.equal(state.termsAccepted, true);
    assert.equal(form(), "unlock");
    accepted = false;
    await host.fire("terms-accepted");
    assert.equal(state.termsAccepted, false);
    assert.deepEqual(shownNotices().at(-1), { text: "Failed to verify terms acceptance.", variant: "error" });
  });
});
