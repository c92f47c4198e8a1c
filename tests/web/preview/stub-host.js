// Test-only stand-in for the native host, for looking at the pages in a
// plain browser. The preview server injects it into the pages it serves;
// the query string picks a scenario:
//   index.html?view=signin|unlock|results|missing&query=TEXT&theme=light|dark
//   settings.html?signedIn=1&debug=1&theme=...
//   terms.html?accepted=1&theme=...
(() => {
  const params = new URLSearchParams(location.search);
  // bridge=0: no host at all, as in a plain browser.
  if (params.get("bridge") === "0") return;
  const view = params.get("view") ?? "signin";
  const theme = params.get("theme");
  if (theme) localStorage.setItem("vantle.theme", theme);
  else localStorage.removeItem("vantle.theme");

  const log = [];
  window.__stubLog = log;
  let innerHeight = 277;

  const items = [
    { id: "p::a::s::1", name: "GitHub", item_type: "login", urls: ["https://github.com/login"], username: "octo@example.com",
      card_brand: null, card_last4: null, card_exp_month: null, card_exp_year: null },
    { id: "p::a::s::2", name: "Gitea at home", item_type: "login", urls: ["git.home.example:3000"], username: "admin",
      card_brand: null, card_last4: null, card_exp_month: null, card_exp_year: null },
    { id: "p::a::s::3", name: "Visa Gold", item_type: "card", urls: [], username: null,
      card_brand: "Visa", card_last4: "4242", card_exp_month: "7", card_exp_year: "2031" },
    { id: "p::a::s::4", name: "Gift ideas", item_type: "secure_note", urls: [], username: null,
      card_brand: null, card_last4: null, card_exp_month: null, card_exp_year: null },
  ];

  const statusByView = { signin: "unauthenticated", unlock: "locked", results: "unlocked" };
  const commands = {
    terms_is_accepted: () => ({ ok: params.get("terms") !== "0" }),
    terms_get_acceptance_status: () =>
      params.get("accepted") === "1" ? { ok: { accepted: true, accepted_at: "1771200000" } } : { ok: { accepted: false, accepted_at: null } },
    app_get_flags: () => ({ ok: { debug: params.get("debug") === "1", experimental: params.get("experimental") === "1" } }),
    bw_status: () =>
      view === "missing"
        ? { err: { kind: "missing", message: "Bitwarden CLI (bw) not found in PATH" } }
        : { ok: { status: statusByView[view] ?? "unauthenticated", user_email: "me@example.com", server_url: "https://vault.bitwarden.eu" } },
    vault_refresh: () => ({ ok: { item_count: items.length, stale_data_used: false, sync_warning: null, last_sync_unix: 1771200000 } }),
    vault_search: (args) => ({ ok: items.filter((item) => item.name.toLowerCase().includes(args.query.toLowerCase().slice(0, 3))) }),
    vault_copy_password: () => ({ ok: "hunter2" }),
    vault_copy_card_number: () => ({ ok: "4242424242424242" }),
    vault_copy_card_holder: () => ({ ok: " Ada Lovelace " }),
    vault_copy_card_cvv: () => ({ ok: "123" }),
    bw_login_apikey: (args) =>
      args.clientId === "bad"
        ? { err: { kind: "failed", message: "(node:1) warning\nprovided key is not the expected type" } }
        : { ok: null },
    bw_unlock: (args) => (args.password === "bad" ? { err: { kind: "failed", message: "Invalid master password." } } : { ok: null }),
    settings_hotkey_workflow: (args) => {
      const action = args.action;
      if (action.kind === "startRecording") return { ok: { recording: true, sessionId: action.sessionId, hotkey: "Alt+Shift+P" } };
      if (action.kind === "commitRecording") return { ok: { recording: false, sessionId: null, hotkey: action.shortcut } };
      return { ok: { recording: false, sessionId: null, hotkey: "Alt+Shift+P" } };
    },
    settings_reset_hotkey: () => ({ ok: { recording: false, sessionId: null, hotkey: "Alt+Shift+P" } }),
    settings_set_session_ttl_min: (args) => (args.minutes === 240 ? { err: "Unsupported timeout value" } : { ok: null }),
    vault_totp_codes: () => ({ ok: [{ itemId: "p::a::s::1", code: "287082", periodSec: 30, expiresInSec: 17 }] }),
    settings_get_snapshot: () => ({
      ok: params.get("signedIn") === "1"
        ? { signedIn: true, userEmail: "me@example.com", serverUrl: "https://vault.bitwarden.eu", lastSyncUnix: 1771200000, sessionTtlMin: 1440, hotkey: "Alt+Shift+P" }
        : { signedIn: false, userEmail: null, serverUrl: null, lastSyncUnix: null, sessionTtlMin: 1440, hotkey: "Alt+Shift+P" },
    }),
  };
  const hostOps = {
    "window.innerSize": () => ({ ok: { width: 624, height: innerHeight } }),
    "window.scaleFactor": () => ({ ok: 1 }),
    "window.setSize": (args) => {
      innerHeight = args.height;
      return { ok: null };
    },
    "autostart.isEnabled": () => ({ ok: true }),
    "app.getVersion": () => ({ ok: "0.4.1" }),
  };

  function answer(message) {
    if (message.kind === "invoke") return (commands[message.cmd] ?? (() => ({ ok: null })))(message.args);
    if (message.kind === "host") return (hostOps[message.op] ?? (() => ({ ok: null })))(message.args);
    if (message.kind === "emit") {
      setTimeout(() => window.__vantleEvent?.(message.event, message.payload), 0);
    }
    return { ok: null };
  }

  window.webkit = {
    messageHandlers: {
      vantle: {
        postMessage(message) {
          log.push(message);
          const delay = window.__stubDelay?.(message) ?? 5;
          return new Promise((resolve) => setTimeout(() => resolve(answer(message)), delay));
        },
      },
    },
  };

  // A desktop-like backdrop behind the transparent overlay page.
  if (location.pathname.endsWith("/index.html") && params.get("backdrop") !== "0") {
    document.addEventListener("DOMContentLoaded", () => {
      const style = document.createElement("style");
      style.textContent = "html { min-height: 100vh; background: linear-gradient(135deg, #64748b, #94a3b8 55%, #cbd5e1) !important; }";
      document.head.append(style);
    });
  }

  // Typing into the search box once the results view is up.
  const query = params.get("query");
  if (query) {
    const type = () => {
      const input = document.getElementById("search-input");
      if (!input || input.disabled || input.closest(".is-hidden")) return setTimeout(type, 50);
      input.value = query;
      input.dispatchEvent(new Event("input", { bubbles: true }));
    };
    setTimeout(type, 100);
  }
})();
