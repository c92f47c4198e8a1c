// The terms page: shows the licence, terms of use and privacy notice and
// records the user's answer. Declining in any way quits the program.

import { TERMS_DISPLAY_DATE, TERMS_VERSION } from "../shared/constants.js";
import { host } from "../shared/host.js";
import { createInlineNotice } from "../shared/notice.js";
import { quietly, setShown, whenParsed } from "../shared/page-kit.js";
import { isSettingsShortcut } from "../shared/platform.js";
import { followTheme } from "../shared/theme-follow.js";
import { acceptFailureMessage, acceptedLine, declineFailureMessage } from "./accepted-at.js";

const ERROR_DURATION_MS = 15000;
const currentWindow = host.currentWindow();
const els = {};
let errorLine = null;
// Declining could not be recorded; the user has been told and quits next.
let declineUnsaved = false;

async function acceptanceStatus() {
  try {
    const answer = await host.invoke("terms_get_acceptance_status", { version: TERMS_VERSION });
    return { accepted: answer?.accepted === true, acceptedAt: answer?.accepted_at ?? null };
  } catch {
    return { accepted: false, acceptedAt: null };
  }
}

async function refreshAcceptance() {
  const { accepted, acceptedAt } = await acceptanceStatus();
  setShown(els.close, accepted);
  if (accepted) {
    els.agree.disabled = true;
    setShown(els.agree, false);
    els.accepted.textContent = acceptedLine(acceptedAt);
    setShown(els.accepted, true);
  } else {
    els.agree.disabled = false;
    setShown(els.agree, true);
    // Agree takes the focus unless the user has put it on another control
    // already: the answer to the window's "opened" event may come later.
    const active = document.activeElement;
    if (!active || active === document.body || active.classList.contains("is-hidden")) els.agree.focus();
    els.accepted.textContent = "";
    setShown(els.accepted, false);
  }
}

async function onAgree() {
  errorLine?.hide();
  try {
    await host.invoke("terms_accept_and_continue", { version: TERMS_VERSION });
  } catch (error) {
    errorLine?.show(acceptFailureMessage(error), { variant: "error" });
  }
}

// Declining: the acceptance is cleared, then the program quits. When the
// clearing fails the user is told first, since the earlier acceptance stays
// stored, and the next Disagree (now "Quit") or close quits.
async function declineAndQuit({ announce }) {
  if (!declineUnsaved) {
    try {
      await host.invoke("terms_clear_acceptance");
    } catch (error) {
      declineUnsaved = true;
      errorLine?.show(declineFailureMessage(error), { variant: "error", durationMs: 0 });
      if (els.disagree) {
        els.disagree.textContent = "Quit";
        els.disagree.focus();
      }
      return;
    }
    if (announce) await quietly(host.emit("terms-cleared"));
  }
  await quietly(host.invoke("quit_app"));
}

function onDisagree() {
  if (!declineUnsaved) errorLine?.hide();
  return declineAndQuit({ announce: true });
}

function dismissIfAccepted() {
  quietly(host.invoke("terms_dismiss_if_accepted"));
}

// Closing the window before accepting counts as declining.
async function onCloseRequested(event) {
  if (declineUnsaved) {
    event.preventDefault();
    declineAndQuit({ announce: false });
    return;
  }
  const { accepted } = await acceptanceStatus();
  if (accepted) return;
  event.preventDefault();
  declineAndQuit({ announce: false });
}

function onKeyDown(event) {
  if (event.key === "Escape") {
    event.preventDefault();
    dismissIfAccepted();
    return;
  }
  if (isSettingsShortcut(event, navigator.userAgent)) {
    event.preventDefault();
    quietly(host.invoke("open_settings"));
  }
}

function start() {
  const byId = (id) => document.getElementById(id);
  Object.assign(els, {
    effectiveDate: byId("terms-effective-date"),
    accepted: byId("terms-accepted"),
    error: byId("terms-error"),
    close: byId("terms-close"),
    disagree: byId("terms-disagree"),
    agree: byId("terms-agree"),
  });
  if (els.error) errorLine = createInlineNotice(els.error, { defaultDurationMs: ERROR_DURATION_MS });

  followTheme({ doc: document, host, scope: window });
  if (els.effectiveDate) els.effectiveDate.textContent = TERMS_DISPLAY_DATE;

  refreshAcceptance();

  els.agree?.addEventListener("click", onAgree);
  els.disagree?.addEventListener("click", onDisagree);
  els.close?.addEventListener("click", dismissIfAccepted);
  window.addEventListener("keydown", onKeyDown);
  host.listenForWindow("terms-window-opened", () => refreshAcceptance());
  currentWindow.onCloseRequested(onCloseRequested);
  quietly(host.ready());
}

whenParsed(document, start);
