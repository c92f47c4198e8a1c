// The overlay page's one state object, its elements and its services.

import { host } from "../shared/shared.js";

export const state = {
  termsAccepted: false,
  termsScreenOpening: false,
  vaultReady: false,
  vaultLoad: null,
  searchSeq: 0,
  resultsGen: 0,
  resultItems: [],
  selectedIndex: 0,
  totpCodes: new Map(),
  idleMeta: "🔍",
  windowWidth: null,
  faviconCache: new Map(),
  tipIndex: 0,
  resizeRun: 0,
  resizeInFlight: Promise.resolve(),
  timers: { search: null, tips: null, totp: null },
};

export const page = {
  host,
  window: host.currentWindow(),
  notice: null,
  userAgent: "",
};

// Filled once at start-up by `bindElements`.
export const els = {};

export function bindElements(doc) {
  const byId = (id) => doc.getElementById(id);
  Object.assign(els, {
    doc,
    shell: doc.querySelector(".shell"),
    banner: byId("status-banner"),
    authView: byId("auth-view"),
    authTitle: byId("auth-title"),
    loginForm: byId("login-form"),
    clientId: byId("login-client-id"),
    region: byId("login-region"),
    clientSecret: byId("login-client-secret"),
    connectButton: byId("connect-button"),
    unlockForm: byId("unlock-form"),
    password: byId("unlock-password"),
    unlockButton: byId("unlock-button"),
    resultsView: byId("results-view"),
    search: byId("search-input"),
    meta: byId("search-meta"),
    list: byId("results-list"),
    announcer: byId("results-announcer"),
  });
}

export function isShown(element) {
  return Boolean(element) && !element.classList.contains("is-hidden");
}

export function setShown(element, shown) {
  element?.classList.toggle("is-hidden", !shown);
}

// Host calls whose failure the page does not report.
export function quietly(promise) {
  return Promise.resolve(promise).catch(() => undefined);
}
