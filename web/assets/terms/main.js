// The terms page: shows the licence, terms of use and privacy notice and
// records the user's answer. Declining in any way quits the program.

import { TERMS_DISPLAY_DATE, TERMS_VERSION } from "../shared/constants.js";
import { createInlineNotice } from "../shared/notice.js";
import { quietly, setShown, whenParsed } from "../shared/page-kit.js";
import { isSettingsShortcut } from "../shared/platform.js";
import { followTheme } from "../shared/theme-follow.js";
import { acceptFailureMessage, acceptedLine, declineFailureMessage } from "./accepted-at.js";
import { bindElements, els, page, state } from "./state.js";

const ERROR_DURATION_MS = 15000;

async function acceptanceStatus() {
  try {
    const answer = await page.host.invoke("terms_get_acceptance_status", { version: TERMS_VERSION });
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
  page.errorLine?.hide();
  try {
    await page.host.invoke("terms_accept_and_continue", { version: TERMS_VERSION });
  } catch (error) {
    page.errorLine?.show(acceptFailureMessage(error), { variant: "error" });
  }
}

// Declining: the acceptance is cleared, then the program quits. When the
// clearing fails the user is told first, since the earlier acceptance stays
// stored, and the next Disagree (now "Quit") or close quits.
async function declineAndQuit({ announce }) {
  if (!state.declineUnsaved) {
    try {
      await page.host.invoke("terms_clear_acceptance");
    } catch (error) {
      state.declineUnsaved = true;
      page.errorLine?.show(declineFailureMessage(error), { variant: "error", durationMs: 0 });
      if (els.disagree) {
        els.disagree.textContent = "Quit";
        els.disagree.focus();
      }
      return;
    }
    if (announce) await quietly(page.host.emit("terms-cleared"));
  }
  await quietly(page.host.invoke("quit_app"));
}

function onDisagree() {
  if (!state.declineUnsaved) page.errorLine?.hide();
  return declineAndQuit({ announce: true });
}

function dismissIfAccepted() {
  quietly(page.host.invoke("terms_dismiss_if_accepted"));
}

// Closing the window before accepting counts as declining.
async function onCloseRequested(event) {
  if (state.declineUnsaved) {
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
    quietly(page.host.invoke("open_settings"));
  }
}

function start() {
  bindElements(document);
  if (els.error) page.errorLine = createInlineNotice(els.error, { defaultDurationMs: ERROR_DURATION_MS });

  followTheme({ doc: document, host: page.host, scope: window });
  if (els.effectiveDate) els.effectiveDate.textContent = TERMS_DISPLAY_DATE;

  refreshAcceptance();

  els.agree?.addEventListener("click", onAgree);
  els.disagree?.addEventListener("click", onDisagree);
  els.close?.addEventListener("click", dismissIfAccepted);
  window.addEventListener("keydown", onKeyDown);
  page.host.listenForWindow("terms-window-opened", () => refreshAcceptance());
  page.window.onCloseRequested(onCloseRequested);
  quietly(page.host.ready());
}

whenParsed(document, start);
