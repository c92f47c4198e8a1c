// Test-only: drives the pages in headless Chromium over the DevTools
// protocol against the stub host, to check the page flows by hand before
// the real engine's tests exist. Needs the preview server (serve.py) and
// Node 20 or later:  node --experimental-websocket drive.mjs
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

const BASE = `http://127.0.0.1:${process.env.PREVIEW_PORT ?? 8765}/web`;
const DEBUG_PORT = 9333;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function launch() {
  const profile = mkdtempSync(join(tmpdir(), "vantle-drive-"));
  const chrome = spawn("chromium", [
    "--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
    "--disable-component-update", "--no-first-run", `--user-data-dir=${profile}`,
    `--remote-debugging-port=${DEBUG_PORT}`, "--window-size=624,520", "about:blank",
  ], { stdio: "ignore" });
  let targets;
  for (let attempt = 0; attempt < 100; attempt += 1) {
    try {
      targets = await (await fetch(`http://127.0.0.1:${DEBUG_PORT}/json/list`)).json();
      if (targets.some((target) => target.type === "page")) break;
    } catch {
      // not up yet
    }
    await sleep(100);
  }
  const page = targets.find((target) => target.type === "page");
  const socket = new WebSocket(page.webSocketDebuggerUrl);
  await new Promise((resolve) => socket.addEventListener("open", resolve, { once: true }));
  let nextId = 1;
  const waiting = new Map();
  socket.addEventListener("message", (event) => {
    const message = JSON.parse(event.data);
    if (message.id && waiting.has(message.id)) {
      waiting.get(message.id)(message);
      waiting.delete(message.id);
    }
  });
  const send = (method, params = {}) =>
    new Promise((resolve, reject) => {
      const id = nextId++;
      waiting.set(id, (message) => (message.error ? reject(new Error(message.error.message)) : resolve(message.result)));
      socket.send(JSON.stringify({ id, method, params }));
    });
  await send("Page.enable");
  await send("Runtime.enable");
  await send("Emulation.setFocusEmulationEnabled", { enabled: true });
  const close = () => {
    socket.close();
    chrome.kill();
    setTimeout(() => rmSync(profile, { recursive: true, force: true, maxRetries: 5 }), 500);
  };
  return { send, close };
}

function pageHelpers(send) {
  async function evaluate(expression) {
    const { result, exceptionDetails } = await send("Runtime.evaluate", { expression, awaitPromise: true, returnByValue: true });
    if (exceptionDetails) throw new Error(`${expression}: ${exceptionDetails.exception?.description ?? exceptionDetails.text}`);
    return result.value;
  }
  async function waitFor(expression, timeoutMs = 3000) {
    const until = Date.now() + timeoutMs;
    for (;;) {
      const value = await evaluate(expression);
      if (value) return value;
      if (Date.now() > until) throw new Error(`timed out waiting for ${expression}`);
      await sleep(25);
    }
  }
  async function open(path) {
    await send("Page.navigate", { url: `${BASE}/${path}` });
    await waitFor("document.readyState === 'complete' && Array.isArray(window.__stubLog)");
  }
  const MODIFIERS = { alt: 1, ctrl: 2, meta: 4, shift: 8 };
  async function press(key, { code = "", modifiers = [], text } = {}) {
    const bits = modifiers.reduce((sum, name) => sum | MODIFIERS[name], 0);
    const base = { key, code, modifiers: bits, windowsVirtualKeyCode: key.length === 1 ? key.toUpperCase().charCodeAt(0) : 0 };
    await send("Input.dispatchKeyEvent", { type: text ? "keyDown" : "rawKeyDown", text, ...base });
    await send("Input.dispatchKeyEvent", { type: "keyUp", ...base });
  }
  async function type(text) {
    await send("Input.insertText", { text });
  }
  const sent = (filter) => evaluate(`window.__stubLog.filter(${filter})`);
  const commands = (name) => sent(`(m) => m.kind === "invoke" && m.cmd === ${JSON.stringify(name)}`);
  const hostOps = (op) => sent(`(m) => m.kind === "host" && m.op === ${JSON.stringify(op)}`);
  const clearLog = () => evaluate("window.__stubLog.length = 0");
  const text = (selector) => evaluate(`document.querySelector(${JSON.stringify(selector)})?.textContent`);
  return { evaluate, waitFor, open, press, type, commands, hostOps, clearLog, text };
}

const checks = [];
const check = (name, body) => checks.push({ name, body });

check("overlay: three letters search, render, select and copy", async (p) => {
  await p.open("index.html?view=results");
  await p.waitFor("document.activeElement?.id === 'search-input' && !document.getElementById('search-input').disabled");
  await p.type("gi");
  await sleep(300);
  assert.equal((await p.commands("vault_search")).length, 0, "two letters send nothing");
  await p.type("t");
  await p.waitFor("document.querySelectorAll('.result-item').length === 2");
  assert.deepEqual((await p.commands("vault_search")).map((m) => m.args), [{ query: "git", limit: 20 }]);
  assert.equal(await p.text("#search-meta"), "2 items found");
  await p.waitFor("document.querySelector('.result-item .result-subtitle-totp')?.textContent === '[287 082]'");
  assert.equal(await p.evaluate("document.querySelector('#result-1 .result-subtitle-meta').classList.contains('is-hidden')"), true);
  assert.deepEqual((await p.commands("vault_totp_codes")).at(-1).args, { itemIds: ["p::a::s::1", "p::a::s::2"] });

  await p.press("ArrowUp", { code: "ArrowUp" });
  assert.equal(await p.evaluate("document.querySelector('.result-item.is-active')?.id"), "result-1", "Arrow Up wraps to the last");
  await p.press("ArrowDown", { code: "ArrowDown" });
  assert.equal(await p.evaluate("document.querySelector('.result-item.is-active')?.id"), "result-0", "Arrow Down wraps to the first");
  assert.equal(await p.evaluate("document.getElementById('search-input').getAttribute('aria-activedescendant')"), "result-0");

  await p.clearLog();
  await p.press("Enter", { code: "Enter", text: "\r" });
  await p.waitFor("window.__stubLog.some((m) => m.cmd === 'dismiss_overlay_for_copy')");
  assert.deepEqual((await p.commands("vault_copy_password")).map((m) => m.args), [{ itemId: "p::a::s::1" }]);
  assert.deepEqual((await p.hostOps("clipboard.writeText")).map((m) => m.args), [{ text: "hunter2" }]);
  assert.equal(await p.evaluate("document.getElementById('search-input').value"), "");
  assert.equal(await p.evaluate("document.querySelectorAll('.result-item').length"), 0);
});

check("overlay: Ctrl+C, Ctrl+T and Ctrl+O", async (p) => {
  await p.open("index.html?view=results&query=git");
  await p.waitFor("document.querySelector('.result-item .result-subtitle-totp')?.textContent === '[287 082]'");
  await p.clearLog();
  await p.press("o", { code: "KeyO", modifiers: ["ctrl"] });
  await p.waitFor("window.__stubLog.some((m) => m.op === 'opener.openUrl')");
  assert.deepEqual((await p.hostOps("opener.openUrl")).map((m) => m.args), [{ url: "https://github.com/login" }]);
  assert.equal(await p.evaluate("document.querySelectorAll('.result-item').length"), 2, "Ctrl+O leaves the overlay as it is");

  await p.press("t", { code: "KeyT", modifiers: ["ctrl"] });
  await p.waitFor("window.__stubLog.some((m) => m.op === 'clipboard.writeText')");
  assert.deepEqual((await p.hostOps("clipboard.writeText")).map((m) => m.args), [{ text: "287082" }]);

  await p.open("index.html?view=results&query=vis");
  await p.waitFor("document.querySelectorAll('.result-item').length === 1");
  assert.equal(await p.text(".result-item .result-subtitle-totp"), "[CVV: ***]");
  assert.equal(await p.text(".result-item .result-subtitle-text"), "•••• 4242 • 7/31");
  assert.equal(await p.evaluate("document.querySelector('.result-item .card-brand-svg')?.dataset.brand"), "visa");
  await p.clearLog();
  await p.press("c", { code: "KeyC", modifiers: ["ctrl"] });
  await p.waitFor("window.__stubLog.some((m) => m.op === 'clipboard.writeText')");
  assert.deepEqual((await p.hostOps("clipboard.writeText")).map((m) => m.args), [{ text: "Ada Lovelace" }]);
});

check("overlay: Ctrl+T without a code does nothing", async (p) => {
  await p.open("index.html?view=results&query=gif");
  await p.waitFor("document.querySelectorAll('.result-item').length === 1");
  await p.clearLog();
  await p.press("t", { code: "KeyT", modifiers: ["ctrl"] });
  await sleep(200);
  assert.deepEqual(await p.hostOps("clipboard.writeText"), []);
  assert.equal(await p.evaluate("document.getElementById('status-banner').classList.contains('is-hidden')"), true);
});

check("overlay: a late answer for an older query is dropped", async (p) => {
  await p.open("index.html?view=results");
  await p.waitFor("document.activeElement?.id === 'search-input' && !document.getElementById('search-input').disabled");
  await p.evaluate("window.__stubDelay = (m) => (m.cmd === 'vault_search' && m.args.query === 'gif' ? 600 : 5)");
  await p.type("gif");
  await sleep(200);
  await p.type("t");
  await p.waitFor("document.querySelectorAll('.result-item').length > 0");
  await sleep(700);
  assert.deepEqual((await p.commands("vault_search")).map((m) => m.args.query), ["gif", "gift"]);
  assert.equal(await p.text(".result-item .result-title"), "Gift ideas");
  assert.equal(await p.evaluate("document.getElementById('search-input').value"), "gift");
});

check("overlay: sign-in form, empty fields and cleaned failure", async (p) => {
  await p.open("index.html?view=signin");
  await p.waitFor("document.activeElement?.id === 'login-client-id' && window.__stubLog.some((m) => m.cmd === 'bw_status')");
  await sleep(100);
  await p.press("Enter", { code: "Enter", text: "\r" });
  await p.waitFor("document.querySelector('#status-banner .inline-notice__message')?.textContent === 'Client ID and Client Secret are required.'");
  assert.deepEqual(await p.commands("bw_login_apikey"), []);
  await p.type("bad");
  await p.evaluate("document.getElementById('login-client-secret').value = 's3cret'");
  await p.evaluate("document.getElementById('login-region').value = 'eu'");
  await p.press("Enter", { code: "Enter", text: "\r" });
  await p.waitFor("document.getElementById('connect-button').textContent === 'Connecting...'");
  assert.equal(await p.evaluate("document.getElementById('connect-button').getAttribute('aria-busy')"), "true");
  await p.waitFor("document.getElementById('connect-button').textContent === 'Connect'");
  assert.equal(await p.text("#status-banner .inline-notice__message"), "Invalid credentials. Check your Client ID/Secret or master password.");
  assert.deepEqual((await p.commands("bw_login_apikey")).map((m) => m.args), [{ region: "eu", clientId: "bad", clientSecret: "s3cret" }]);
  assert.equal(await p.evaluate("document.getElementById('login-client-secret').value"), "s3cret", "kept after a failure");
});

check("overlay: unlock form leads to the results view", async (p) => {
  await p.open("index.html?view=unlock");
  await p.waitFor("document.activeElement?.id === 'unlock-password'");
  await p.type("correct horse");
  await p.press("Enter", { code: "Enter", text: "\r" });
  await p.waitFor("!document.getElementById('results-view').classList.contains('is-hidden')");
  await p.waitFor("window.__stubLog.some((m) => m.cmd === 'vault_refresh')");
  assert.deepEqual((await p.commands("bw_unlock")).map((m) => m.args), [{ password: "correct horse" }]);
  assert.equal(await p.evaluate("document.getElementById('unlock-password').value"), "");
});

check("overlay: terms not accepted opens the terms screen and hides", async (p) => {
  await p.open("index.html?view=signin&terms=0");
  await p.waitFor("window.__stubLog.some((m) => m.op === 'window.hide')");
  assert.equal((await p.commands("open_terms")).length, 1);
  assert.deepEqual(await p.commands("bw_status"), []);
});

check("overlay: missing bw and debug flag", async (p) => {
  await p.open("index.html?view=missing&debug=1");
  await p.waitFor("document.querySelector('#status-banner .inline-notice__message')?.textContent === 'Bitwarden CLI (bw) not found. Install it and relaunch.'");
  assert.equal(await p.text("#auth-title"), "Connect Bitwarden [DEV]");
  assert.equal(await p.evaluate("document.getElementById('status-banner').getAttribute('role')"), "alert");
});

check("overlay: the window height follows the panel", async (p) => {
  await p.open("index.html?view=results&query=git");
  await p.waitFor("document.querySelectorAll('.result-item').length === 2");
  await sleep(500);
  const sizes = await p.hostOps("window.setSize");
  assert.ok(sizes.length > 0, "the window was resized");
  const panel = await p.evaluate("Math.ceil(document.querySelector('.shell').getBoundingClientRect().height)");
  assert.deepEqual(sizes.at(-1).args, { width: 624, height: Math.min(520, panel + 64 + 35) });
});

check("settings: hotkey recording, two-modifier rule and commit", async (p) => {
  await p.open("settings.html?signedIn=1");
  await p.waitFor("document.getElementById('hotkey-record-button').textContent === '⌥⇧P'");
  assert.equal(await p.text("#account-label"), "Account (me@example.com) [EU]");
  await p.evaluate("document.getElementById('hotkey-record-button').click()");
  await p.waitFor("document.getElementById('hotkey-record-button').textContent === 'Press keys...' && !document.getElementById('hotkey-record-button').disabled");
  assert.equal(await p.evaluate("document.getElementById('hotkey-record-button').getAttribute('aria-label')"), "Recording hotkey");
  await p.press("k", { code: "KeyK", modifiers: ["ctrl"] });
  await p.waitFor("document.querySelector('#settings-error .inline-notice__message')?.textContent === 'Hotkey must include at least two modifier keys and one non-modifier key.'");
  await p.press("K", { code: "KeyK", modifiers: ["ctrl", "shift"] });
  await p.waitFor("document.getElementById('hotkey-record-button').textContent === '⌃⇧K'");
  const actions = (await p.commands("settings_hotkey_workflow")).map((m) => m.args.action);
  assert.equal(actions.length, 2);
  assert.equal(actions[0].kind, "startRecording");
  assert.deepEqual(actions[1], { kind: "commitRecording", sessionId: actions[0].sessionId, shortcut: "Control+Shift+K" });
  assert.equal(await p.evaluate("document.getElementById('settings-error').classList.contains('is-hidden')"), true);
});

check("settings: Escape cancels a recording; Space does not restart it", async (p) => {
  await p.open("settings.html");
  await p.waitFor("document.getElementById('hotkey-record-button').textContent === '⌥⇧P'");
  await p.evaluate("document.getElementById('hotkey-record-button').focus()");
  await p.press(" ", { code: "Space", text: " " });
  await p.waitFor("document.getElementById('hotkey-record-button').textContent === 'Press keys...' && !document.getElementById('hotkey-record-button').disabled");
  await p.press(" ", { code: "Space", modifiers: ["ctrl", "alt"], text: " " });
  await p.waitFor("document.getElementById('hotkey-record-button').textContent === '⌃⌥␣'");
  await sleep(200);
  const kinds = (await p.commands("settings_hotkey_workflow")).map((m) => m.args.action.kind);
  assert.deepEqual(kinds, ["startRecording", "commitRecording"]);
  await p.evaluate("document.getElementById('hotkey-record-button').click()");
  await p.waitFor("document.getElementById('hotkey-record-button').textContent === 'Press keys...' && !document.getElementById('hotkey-record-button').disabled");
  await p.press("Escape", { code: "Escape" });
  await p.waitFor("document.getElementById('hotkey-record-button').textContent !== 'Press keys...'");
  assert.equal((await p.commands("settings_hotkey_workflow")).at(-1).args.action.kind, "cancelRecording");
});

check("settings: timeout save and refusal, theme broadcast", async (p) => {
  await p.open("settings.html?signedIn=1");
  await p.waitFor("!document.getElementById('environment-row').classList.contains('is-hidden')");
  await p.evaluate("(() => { const s = document.getElementById('timeout-select'); s.value = '480'; s.dispatchEvent(new Event('change')); })()");
  await p.waitFor("window.__stubLog.some((m) => m.cmd === 'settings_set_session_ttl_min')");
  await p.evaluate("(() => { const s = document.getElementById('timeout-select'); s.value = '240'; s.dispatchEvent(new Event('change')); })()");
  await p.waitFor("document.querySelector('#settings-error .inline-notice__message')?.textContent === 'Unsupported timeout value'");
  assert.equal(await p.evaluate("document.getElementById('timeout-select').value"), "480");
  await p.evaluate("(() => { const s = document.getElementById('appearance-select'); s.value = 'dark'; s.dispatchEvent(new Event('change')); })()");
  assert.equal(await p.evaluate("localStorage.getItem('vantle.theme')"), "dark");
  assert.equal(await p.evaluate("document.documentElement.dataset.theme + document.body.dataset.theme"), "darkdark");
  const emits = await p.evaluate("window.__stubLog.filter((m) => m.kind === 'emit')");
  assert.deepEqual(emits, [{ kind: "emit", event: "theme-changed", payload: { theme: "dark" } }]);
});

check("settings: one sync for two quick clicks", async (p) => {
  await p.open("settings.html?signedIn=1");
  await p.waitFor("!document.getElementById('sync-button').classList.contains('is-disabled')");
  await p.evaluate("window.__stubDelay = (m) => (m.cmd === 'vault_refresh' ? 300 : 5)");
  await p.evaluate("document.getElementById('sync-button').click(); document.getElementById('sync-button').click()");
  assert.equal(await p.text("#sync-button"), "Syncing ...");
  await p.waitFor("document.getElementById('sync-button').textContent === 'Sync'");
  assert.equal((await p.commands("vault_refresh")).length, 1);
});

check("terms: not accepted, agree, disagree", async (p) => {
  await p.open("terms.html");
  await p.waitFor("document.activeElement?.id === 'terms-agree'");
  assert.equal(await p.text("#terms-effective-date"), "February 16, 2026");
  assert.equal(await p.evaluate("document.getElementById('terms-close').classList.contains('is-hidden')"), true);
  await p.evaluate("document.getElementById('terms-agree').click()");
  await p.waitFor("window.__stubLog.some((m) => m.cmd === 'terms_accept_and_continue')");
  assert.deepEqual((await p.commands("terms_accept_and_continue")).map((m) => m.args), [{ version: "2026-02-16" }]);
  await p.clearLog();
  await p.evaluate("document.getElementById('terms-disagree').click()");
  await p.waitFor("window.__stubLog.some((m) => m.cmd === 'quit_app')");
  const order = await p.evaluate("window.__stubLog.map((m) => m.cmd ?? m.event)");
  assert.deepEqual(order, ["terms_clear_acceptance", "terms-cleared", "quit_app"]);
});

check("terms: accepted state and close request", async (p) => {
  await p.open("terms.html?accepted=1");
  await p.waitFor("!document.getElementById('terms-accepted').classList.contains('is-hidden')");
  assert.match(await p.text("#terms-accepted"), /^Already accepted on Feb 1[56], 2026$/);
  assert.equal(await p.evaluate("document.getElementById('terms-agree').classList.contains('is-hidden')"), true);
  assert.equal(await p.evaluate("window.__vantleCloseRequested()"), false, "accepted: the window may close");
  await p.open("terms.html");
  await p.waitFor("document.activeElement?.id === 'terms-agree'");
  assert.equal(await p.evaluate("window.__vantleCloseRequested()"), true, "not accepted: the close is prevented");
  await p.waitFor("window.__stubLog.some((m) => m.cmd === 'quit_app')");
  await p.press("Escape", { code: "Escape" });
  await p.waitFor("window.__stubLog.some((m) => m.cmd === 'terms_dismiss_if_accepted')");
});

const browser = await launch();
const p = pageHelpers(browser.send);
let failed = 0;
for (const { name, body } of checks) {
  try {
    await body(p);
    console.log(`ok - ${name}`);
  } catch (error) {
    failed += 1;
    console.log(`not ok - ${name}\n  ${String(error.stack ?? error).split("\n").slice(0, 6).join("\n  ")}`);
  }
}
browser.close();
console.log(`${checks.length - failed} passed, ${failed} failed`);
process.exitCode = failed ? 1 : 0;
