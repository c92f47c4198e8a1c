import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { install as installCopy } from "../../web/assets/overlay/copy.js";
import { state } from "../../web/assets/overlay/state.js";
import { install as installStatus } from "../../web/assets/overlay/status.js";
import { install } from "../../web/assets/overlay/typing.js";
import { settle } from "./support/fake-host.mjs";
import { overlayPage } from "./support/overlay-page.mjs";

const LOGIN = { id: "mail", name: "Mail", item_type: "login", username: "ada" };
const CARD = { id: "visa", name: "Visa", item_type: "card" };

// The typing controller over a fixed selection; `answers` for the host.
// `order` records when the keys came up and what was invoked.
function setUp({ item = LOGIN, answers = {} } = {}) {
  const fixture = overlayPage(answers);
  const seen = { forms: [], resets: 0, order: [] };
  const status = installStatus({ showForm: (mode) => seen.forms.push(mode) });
  const results = {
    settled: () => Promise.resolve(),
    selected: () => item,
    reset: () => {
      seen.resets += 1;
    },
  };
  const terms = { ensureAccepted: () => state.termsAccepted };
  const whenKeysReleased = () => {
    seen.order.push("keys up");
    return Promise.resolve();
  };
  const copy = installCopy({ results, codes: {}, terms, status, whenKeysReleased });
  const typing = install({ results, terms, status, failed: copy.failed, whenKeysReleased });
  const invoked = () => fixture.host.calls.filter((call) => call.kind === "invoke");
  return { ...fixture, typing, seen, invoked };
}

describe("typing", () => {
  const cases = [
    { name: "Shift+Enter on a login", item: LOGIN, action: "typePrimary", command: "type_password" },
    { name: "Shift+Enter on a card", item: CARD, action: "typePrimary", command: "type_password" },
    { name: "Ctrl+Shift+V on a login", item: LOGIN, action: "typeLogin", command: "type_login" },
  ];
  for (const { name, item, action, command } of cases) {
    test(name, async () => {
      const { typing, seen, host, invoked } = setUp({ item });
      await typing[action]();
      assert.deepEqual(
        invoked().map((call) => [call.cmd, call.args]),
        [[command, { itemId: item.id }]],
      );
      assert.equal(seen.order[0], "keys up", "typing asked before the keys came up");
      assert.equal(seen.resets, 1);
      assert.deepEqual(host.windowCalls, [], "the overlay came back");
      assert.deepEqual(
        host.calls.filter((call) => call.kind === "clipboard"),
        [],
        "something reached the clipboard",
      );
    });
  }

  // A stop stays in the notice, even one whose words name the vault locked:
  // the unlock form would hide what was not typed.
  const stops = [
    {
      name: "the focus moved",
      error: {
        kind: "failed",
        message: "Typing stopped: the focus moved to another window. The username was typed; the password was not typed.",
      },
      forms: [],
    },
    {
      name: "the vault was locked",
      error: { kind: "failed", message: "Typing stopped: the vault was locked. The username was typed only in part; the password was not typed." },
      forms: [],
    },
    {
      name: "no session when asked",
      error: { kind: "unauthenticated", message: "Vault is locked or session expired" },
      forms: ["unlock"],
    },
  ];
  for (const { name, error, forms } of stops) {
    test(`a refusal or a stop is said with the overlay in front: ${name}`, async () => {
      const { typing, notices, seen, host } = setUp({
        answers: {
          type_login: () => {
            throw error;
          },
        },
      });
      await typing.typeLogin();
      await settle();
      if (forms.length === 0) assert.deepEqual(notices.at(-1), { text: error.message, variant: "error" });
      assert.deepEqual(seen.forms, forms);
      assert.deepEqual(host.windowCalls, ["show", "setFocus"]);
    });
  }

  test("without a selection or accepted terms nothing is typed", async () => {
    const none = setUp({ item: null });
    await none.typing.typePrimary();
    assert.deepEqual(none.invoked(), []);
    const unaccepted = setUp();
    state.termsAccepted = false;
    await unaccepted.typing.typeLogin();
    assert.deepEqual(unaccepted.invoked(), []);
  });
});
