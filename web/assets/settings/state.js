// The settings page's shared state, its elements and its services. State
// that one feature alone reads lives in that feature's controller.

import { host } from "../shared/host.js";

export const state = {
  // Set by main.js from the program's flags; the session timeout offers its
  // short choice then.
  debugMode: false,
};

export const page = {
  host,
  window: host.currentWindow(),
  errorLine: null,
  mac: false,
  userAgent: "",
};

export const els = {};

export function bindElements(doc) {
  const byId = (id) => doc.getElementById(id);
  Object.assign(els, {
    doc,
    error: byId("settings-error"),
    launch: byId("launch-at-login"),
    appearance: byId("appearance-select"),
    record: byId("hotkey-record-button"),
    reset: byId("hotkey-reset-button"),
    hotkeyCurrent: byId("hotkey-current"),
    hotkeyGroup: doc.querySelector(".hotkey-group"),
    hotkeyServiceNote: byId("hotkey-service-note"),
    accountLabel: byId("account-label"),
    account: byId("logout-button"),
    lastSync: byId("last-sync-value"),
    sync: byId("sync-button"),
    timeout: byId("timeout-select"),
    clipboardClear: byId("clipboard-clear-select"),
    lockOnScreenLock: byId("lock-on-screen-lock"),
    showSiteIcons: byId("show-site-icons"),
    typingEnabled: byId("typing-enabled"),
    bwPath: byId("bw-path-input"),
    bwPathNote: byId("bw-path-note"),
    terms: byId("terms-button"),
    versionRow: byId("environment-row"),
    version: byId("environment-value"),
    sandboxRow: byId("sandbox-row"),
    feedback: doc.querySelector(".settings-cta"),
  });
}

export function showError(message) {
  page.errorLine?.show(message, { variant: "error" });
}

export function hideError() {
  page.errorLine?.hide();
}
