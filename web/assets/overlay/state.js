// The overlay page's shared state, its elements and its services. State
// that one feature alone reads lives in that feature's controller.

import { host } from "../shared/host.js";
import { isShown } from "../shared/page-kit.js";

export const state = {
  termsAccepted: false,
  vaultReady: false,
  // The items shown are bw's local copy; the synced load is under way.
  syncing: false,
  // Shown in the search box's corner while no count is.
  idleMeta: "🔍",
  // Off until the setting is read: a user who switched the icons off sends
  // no request, not even before the page knows it.
  showSiteIcons: false,
  // The icon service this page's content policy allows, read once at load;
  // null shows no icons.
  siteIconBase: null,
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
    serverField: byId("login-server-field"),
    serverUrl: byId("login-server-url"),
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

// "auth", "results" or "none".
export function currentView() {
  if (isShown(els.authView)) return "auth";
  if (isShown(els.resultsView)) return "results";
  return "none";
}

export function resultsShown() {
  return isShown(els.resultsView);
}
