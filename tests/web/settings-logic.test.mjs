import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { NO_SERVICE_NOTE, UNCONFIRMED_NOTE, hotkeyServiceView } from "../../web/assets/settings/hotkey-service.js";

import {
  accountLabel,
  choiceFailureMessage,
  clipboardClearSeconds,
  clipboardClearToShow,
  formatLastSync,
  hotkeyFailureMessage,
  isAllowedTimeout,
  isAuthFailure,
  newSessionId,
  parseTimeoutValue,
  regionLabel,
  timeoutFailureMessage,
  timeoutToShow,
  versionRow,
} from "../../web/assets/settings/settings-logic.js";

describe("session timeout", () => {
  const cases = [
    { minutes: 10080, debug: false, allowed: true, shown: 10080 },
    { minutes: 240, debug: false, allowed: true, shown: 240 },
    { minutes: 2, debug: false, allowed: false, shown: 1440 },
    { minutes: 2, debug: true, allowed: true, shown: 2 },
    { minutes: 60, debug: true, allowed: false, shown: 1440 },
    { minutes: undefined, debug: false, allowed: false, shown: 1440 },
  ];
  for (const { minutes, debug, allowed, shown } of cases) {
    test(`${minutes} minutes, debug ${debug}`, () => {
      assert.equal(isAllowedTimeout(minutes, debug), allowed);
      assert.equal(timeoutToShow(minutes, debug), shown);
    });
  }
  const parses = [
    ["1440", 1440],
    ["0240", 240],
    ["2.5", null],
    ["-2", null],
    ["", null],
    [" 480", null],
  ];
  for (const [text, expected] of parses) test(`parse ${JSON.stringify(text)}`, () => assert.equal(parseTimeoutValue(text), expected));
});

describe("clipboard clearing", () => {
  const shown = [
    [10, "10"],
    [90, "90"],
    [null, ""],
    [undefined, ""],
    [15, ""],
    ["10", ""],
  ];
  for (const [seconds, value] of shown) {
    test(`${JSON.stringify(seconds)} shows as ${JSON.stringify(value)}`, () => assert.equal(clipboardClearToShow(seconds), value));
  }
  test("never is sent as null, a time as a number", () => {
    assert.equal(clipboardClearSeconds(""), null);
    assert.equal(clipboardClearSeconds("30"), 30);
  });
  test("a refusal shows the native message, else a fallback", () => {
    assert.equal(choiceFailureMessage({ kind: "invalid_input", message: "Choose on (true) or off (false)." }), "Choose on (true) or off (false).");
    assert.equal(choiceFailureMessage(null), "Unable to save this setting. Please try again.");
  });
});

describe("account label", () => {
  const cases = [
    { email: "me@example.com", server: "https://vault.bitwarden.eu", expected: "Account (me@example.com) [EU]" },
    { email: " me@example.com ", server: "https://VAULT.BITWARDEN.COM", expected: "Account (me@example.com) [US]" },
    { email: "", server: "https://bitwarden.com", expected: "Account (Unknown account) [US]" },
    { email: null, server: "https://vault.example.org", expected: "Account (Unknown account) [vault.example.org]" },
    { email: "a@b.c", server: "https://Vault.Example.org:8443/bw", expected: "Account (a@b.c) [vault.example.org:8443]" },
    { email: "a@b.c", server: "not an address", expected: "Account (a@b.c) [--]" },
    { email: "a@b.c", server: null, expected: "Account (a@b.c) [--]" },
  ];
  for (const { email, server, expected } of cases) {
    test(expected, () => assert.equal(accountLabel(email, server), expected));
  }
  test("EU wins when both domains appear", () => assert.equal(regionLabel("https://bitwarden.com.bitwarden.eu"), "EU"));
});

describe("formatLastSync", () => {
  const iso = (date) => date.toISOString();
  const cases = [
    { seconds: null, expected: "Not synced yet" },
    { seconds: undefined, expected: "Not synced yet" },
    { seconds: 0, expected: "Not synced yet" },
    { seconds: 8.64e15, expected: "Not synced yet" },
    { seconds: "1771200000", expected: "Not synced yet" },
    { seconds: 1771200000, expected: "2026-02-16T00:00:00.000Z" },
  ];
  for (const { seconds, expected } of cases) {
    test(String(seconds), () => assert.equal(formatLastSync(seconds, iso), expected));
  }
});

describe("version row", () => {
  const cases = [
    { name: "flags off", version: "0.4.1", flags: { debug: false }, expected: { text: "0.4.1", visible: true } },
    { name: "flags off, no version", version: " ", flags: { debug: false }, expected: { text: "--", visible: true } },
    { name: "debug", version: "0.4.1", flags: { debug: true }, expected: { text: "0.4.1 (DEV | DEBUG)", visible: true } },
    {
      name: "debug and experimental",
      version: " 0.4.1 ",
      flags: { debug: true, experimental: true },
      expected: { text: "0.4.1 (DEV | DEBUG | EXPERIMENTAL)", visible: true },
    },
    { name: "experimental alone shows nothing extra", version: "0.4.1", flags: { debug: false, experimental: true }, expected: { text: "0.4.1", visible: true } },
    { name: "debug, no version", version: "", flags: { debug: true }, expected: { text: "DEV | DEBUG", visible: true } },
    { name: "no flags", version: "0.4.1", flags: null, expected: { text: "0.4.1", visible: true } },
    { name: "no flags, no version", version: "", flags: null, expected: { text: "", visible: false } },
  ];
  for (const { name, version, flags, expected } of cases) test(name, () => assert.deepEqual(versionRow(version, flags), expected));
});

describe("failure texts", () => {
  const cases = [
    { error: "Hotkey recording is already in progress.", hotkey: "Hotkey recording is already in progress." },
    { error: "  padded  ", hotkey: "padded" },
    { error: "", hotkey: "Unable to save this hotkey. Try a different key combination." },
    { error: { kind: "x", message: " from object " }, hotkey: "from object" },
    { error: { message: "" }, hotkey: "Unable to save this hotkey. Try a different key combination." },
    { error: null, hotkey: "Unable to save this hotkey. Try a different key combination." },
  ];
  for (const { error, hotkey } of cases) {
    test(JSON.stringify(error), () => assert.equal(hotkeyFailureMessage(error), hotkey));
  }
  test("timeout fallback", () => {
    assert.equal(timeoutFailureMessage(undefined), "Unable to save timeout. Please try again.");
    assert.equal(timeoutFailureMessage("Unsupported timeout value"), "Unsupported timeout value");
  });
});

describe("isAuthFailure", () => {
  const cases = [
    [{ kind: "unauthenticated", message: "Vault is locked or session expired" }, true],
    [{ kind: "LOCKED", message: "" }, true],
    [{ kind: "failed", message: "You are not logged in." }, true],
    ["Vault is locked", true],
    [{ kind: "failed", message: "bw returned a non-zero exit code" }, false],
    ["network down", false],
    [null, false],
  ];
  for (const [error, expected] of cases) test(JSON.stringify(error), () => assert.equal(isAuthFailure(error), expected));
});

describe("newSessionId", () => {
  test("uses the engine's UUID source", () => {
    assert.equal(newSessionId({ randomUUID: () => "uuid-1" }), "uuid-1");
  });
  test("falls back to 16 random bytes as hex", () => {
    const id = newSessionId({ getRandomValues: (bytes) => bytes.fill(0xab) });
    assert.equal(id, "ab".repeat(16));
  });
  test("fresh ids differ", () => {
    const ids = new Set(Array.from({ length: 50 }, () => newSessionId({})));
    assert.equal(ids.size, 50);
    for (const id of ids) assert.match(id, /^[0-9a-f]{32}$/);
  });
});

describe("hotkeyServiceView", () => {
  const cases = [
    { name: "the X11 hotkey", status: { service: "x11", trigger: null }, expected: { note: null, recorder: true } },
    {
      name: "a trigger the portal bound",
      status: { service: "portal", trigger: " Press ALT+SHIFT+p " },
      expected: { note: "Desktop shortcut: Press ALT+SHIFT+p", recorder: true },
    },
    {
      name: "a portal that bound nothing yet",
      status: { service: "portal", trigger: null },
      expected: { note: UNCONFIRMED_NOTE, recorder: true },
    },
    {
      name: "a portal that refused the session",
      status: { service: "portal", trigger: null, failure: "Portal operation not allowed: Unable to open /proc/7/root" },
      expected: {
        note:
          "The desktop refused the shortcut: Portal operation not allowed: Unable to open /proc/7/root. " +
          "Bind a key to “vantle --toggle” in its keyboard settings instead.",
        recorder: true,
      },
    },
    {
      name: "a bound trigger outweighs an earlier refusal",
      status: { service: "portal", trigger: "Press F9", failure: "the request was cancelled" },
      expected: { note: "Desktop shortcut: Press F9", recorder: true },
    },
    { name: "no service", status: { service: "none", trigger: null }, expected: { note: NO_SERVICE_NOTE, recorder: false } },
    { name: "no answer", status: null, expected: { note: null, recorder: true } },
  ];
  for (const { name, status, expected } of cases) {
    test(name, () => assert.deepEqual(hotkeyServiceView(status), expected));
  }
  test("the line without a service names the command to bind", () => {
    assert.match(NO_SERVICE_NOTE, /vantle --toggle/);
  });
});
