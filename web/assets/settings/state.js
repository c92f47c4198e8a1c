// The settings page's one state object, its elements and its services.

import { host } from "../shared/host.js";

export const state = {
  authAction: "signin",
  currentHotkey: null,
  recording: false,
  recordingSessionId: null,
  hotkeyBusy: false,
  debugMode: false,
  timeoutValue: 1440,
  syncBusy: false,
  // Signed in with the vault locked: nothing to sync until an unlock.
  vaultLocked: false,
  accountBusy: false,
  // Key releases that belong to presses the recorder took.
  swallowedKeyUps: new Set(),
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
    accountLabel: byId("account-label"),
    account: byId("logout-button"),
    lastSync: byId("last-sync-value"),
    sync: byId("sync-button"),
    timeout: byId("timeout-select"),
    clipboardClear: byId("clipboard-clear-select"),
    lockOnScreenLock: byId("lock-on-screen-lock"),
    showSiteIcons: byId("show-site-icons"),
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
