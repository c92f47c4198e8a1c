import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { HOST_UNAVAILABLE, createHost } from "../../web/assets/shared/host.js";

// A page scope whose message handler answers from `reply(message)`.
function scopeWith(reply, pathname = "/index.html") {
  const sent = [];
  const scope = {
    location: { pathname },
    webkit: {
      messageHandlers: {
        vantle: {
          postMessage(message) {
            sent.push(message);
            return Promise.resolve().then(() => reply(message));
          },
        },
      },
    },
  };
  return { scope, sent };
}

describe("messages to the host", () => {
  test("invoke sends the command and resolves with ok", async () => {
    const { scope, sent } = scopeWith(() => ({ ok: [{ id: "a" }] }));
    const host = createHost(scope);
    assert.deepEqual(await host.invoke("vault_search", { query: "git", limit: 20 }), [{ id: "a" }]);
    assert.deepEqual(sent, [{ kind: "invoke", cmd: "vault_search", args: { query: "git", limit: 20 } }]);
  });

  test("invoke without arguments sends an empty object; ok null resolves null", async () => {
    const { scope, sent } = scopeWith(() => ({ ok: null }));
    assert.equal(await createHost(scope).invoke("bw_status"), null);
    assert.deepEqual(sent[0].args, {});
  });

  test("err rejects with the raw value, object or text", async () => {
    const failure = { kind: "unauthenticated", message: "Vault is locked or session expired" };
    const { scope } = scopeWith((message) => (message.cmd === "a" ? { err: failure } : { err: "Hotkey cannot be empty." }));
    const host = createHost(scope);
    await assert.rejects(host.invoke("a"), (error) => {
      assert.deepEqual(error, failure);
      return true;
    });
    await assert.rejects(host.invoke("b"), (error) => error === "Hotkey cannot be empty.");
  });

  test("a message the engine itself rejects becomes its text", async () => {
    const { scope } = scopeWith(() => {
      throw new Error("handler failed");
    });
    await assert.rejects(createHost(scope).invoke("x"), (error) => error === "handler failed");
  });

  test("an envelope without ok or err is refused", async () => {
    for (const answer of [undefined, null, 5, {}, { value: 1 }]) {
      const { scope } = scopeWith(() => answer);
      await assert.rejects(createHost(scope).invoke("x"), (error) => typeof error === "string" && error.length > 0);
    }
  });

  test("only JSON travels; values that cannot be sent are refused before sending", async () => {
    const { scope, sent } = scopeWith(() => ({ ok: null }));
    const host = createHost(scope);
    await host.invoke("x", { keep: 1, drop: undefined, fn: () => 1 });
    assert.deepEqual(sent[0].args, { keep: 1 });
    const cyclic = {};
    cyclic.self = cyclic;
    await assert.rejects(host.invoke("x", cyclic), (error) => typeof error === "string");
    assert.equal(sent.length, 1);
  });

  test("without the engine's handler every call rejects with a clear text", async () => {
    for (const scope of [{}, { webkit: {} }, { webkit: { messageHandlers: { vantle: {} } } }]) {
      const host = createHost(scope);
      await assert.rejects(host.invoke("bw_status"), (error) => error === HOST_UNAVAILABLE);
      await assert.rejects(host.currentWindow().hide(), (error) => error === HOST_UNAVAILABLE);
      await assert.rejects(host.ready(), (error) => error === HOST_UNAVAILABLE);
    }
  });

  test("emit, ready and host operations use the documented shapes", async () => {
    const { scope, sent } = scopeWith(() => ({ ok: null }));
    const host = createHost(scope);
    const win = host.currentWindow();
    await host.emit("theme-changed", { theme: "dark" });
    await host.emit("terms-cleared");
    await host.ready();
    await win.setSize(624, 300);
    await win.hide();
    await host.writeClipboardText("secret");
    await host.openUrl("https://example.com/");
    await host.autostart.enable();
    await host.getVersion();
    assert.deepEqual(sent, [
      { kind: "emit", event: "theme-changed", payload: { theme: "dark" } },
      { kind: "emit", event: "terms-cleared", payload: null },
      { kind: "ready" },
      { kind: "host", op: "window.setSize", args: { width: 624, height: 300 } },
      { kind: "host", op: "window.hide", args: {} },
      { kind: "host", op: "clipboard.writeText", args: { text: "secret" } },
      { kind: "host", op: "opener.openUrl", args: { url: "https://example.com/" } },
      { kind: "host", op: "autostart.enable", args: {} },
      { kind: "host", op: "app.getVersion", args: {} },
    ]);
  });

  test("the window label follows the page", () => {
    const label = (pathname) => createHost({ location: { pathname } }).currentWindow().label;
    assert.equal(label("/index.html"), "main");
    assert.equal(label("/settings.html"), "settings");
    assert.equal(label("/terms.html"), "terms");
  });
});

describe("events from the host", () => {
  test("listeners receive {payload}; removed listeners do not", async () => {
    const scope = {};
    const host = createHost(scope);
    const seen = [];
    const stop = await host.listen("theme-changed", ({ payload }) => seen.push(["a", payload]));
    await host.listen("theme-changed", ({ payload }) => seen.push(["b", payload]));
    assert.equal(scope.__vantleEvent("theme-changed", { theme: "dark" }), true);
    stop();
    scope.__vantleEvent("theme-changed", { theme: "light" });
    assert.equal(scope.__vantleEvent("overlay-shown", null), false);
    assert.deepEqual(seen, [
      ["a", { theme: "dark" }],
      ["b", { theme: "dark" }],
      ["b", { theme: "light" }],
    ]);
  });

  test("a failing listener does not stop the others", async () => {
    const scope = {};
    const host = createHost(scope);
    const seen = [];
    const errors = [];
    const realError = console.error;
    console.error = (...args) => errors.push(args);
    try {
      await host.listen("bw-logged-out", () => {
        throw new Error("first fails");
      });
      await host.listen("bw-logged-out", ({ payload }) => seen.push(payload));
      scope.__vantleEvent("bw-logged-out", undefined);
    } finally {
      console.error = realError;
    }
    assert.deepEqual(seen, [null]);
    assert.equal(errors.length, 1);
  });

  test("focus changes arrive through the reserved event", async () => {
    const scope = {};
    const seen = [];
    await createHost(scope).currentWindow().onFocusChanged(({ payload }) => seen.push(payload));
    scope.__vantleEvent("vantle:focus-changed", false);
    scope.__vantleEvent("vantle:focus-changed", true);
    assert.deepEqual(seen, [false, true]);
  });

  test("close requests: prevented only when a handler calls preventDefault, after it finishes", async () => {
    const scope = {};
    const win = createHost(scope).currentWindow();
    assert.equal(scope.__vantleCloseRequested, undefined, "no close function until a handler is registered");
    let accepted = true;
    await win.onCloseRequested(async (event) => {
      await new Promise((resolve) => setTimeout(resolve, 5));
      if (!accepted) event.preventDefault();
    });
    assert.equal(await scope.__vantleCloseRequested(), false);
    accepted = false;
    assert.equal(await scope.__vantleCloseRequested(), true);
  });
});
