// The terms page's state, its elements and its services.

import { host } from "../shared/host.js";

export const state = {
  // Declining could not be recorded; the user has been told and quits next.
  declineUnsaved: false,
};

export const page = {
  host,
  window: host.currentWindow(),
  errorLine: null,
};

// Filled once at start-up by `bindElements`.
export const els = {};

export function bindElements(doc) {
  const byId = (id) => doc.getElementById(id);
  Object.assign(els, {
    effectiveDate: byId("terms-effective-date"),
    accepted: byId("terms-accepted"),
    error: byId("terms-error"),
    close: byId("terms-close"),
    disagree: byId("terms-disagree"),
    agree: byId("terms-agree"),
  });
}
