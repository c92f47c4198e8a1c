// The overlay page: installs each feature and wires the reactions between
// them, then starts.

import { createInlineNotice } from "../shared/notice.js";
import { quietly, setShown, whenParsed } from "../shared/page-kit.js";
import { followTheme } from "../shared/theme-follow.js";
import { install as installAuth } from "./auth.js";
import { install as installCopy } from "./copy.js";
import { trackKeys } from "./key-release.js";
import { install as installKeyboard } from "./keyboard.js";
import { install as installLiveCodes } from "./live-codes.js";
import { install as installResultsList } from "./results-list.js";
import { install as installSearchBox } from "./search-box.js";
import { install as installSearch } from "./search.js";
import { install as installSiteIcons } from "./site-icons.js";
import { bindElements, els, page, state } from "./state.js";
import { install as installStatus } from "./status.js";
import { install as installTerms } from "./terms-guard.js";
import { install as installTyping } from "./typing.js";
import { install as installVaultLoad } from "./vault-load.js";
import { install as installWindowEvents } from "./window-events.js";
import { install as installWindowFit } from "./window-fit.js";

const NOTICE_DURATION_MS = 6000;

function installFeatures() {
  // The features that answer each other both ways (the account and the
  // status line, the search and the vault load, the list and copying) reach
  // the one installed later through this record, filled once all are
  // installed; no install calls its wiring at once.
  const late = {};
  const whenKeysReleased = trackKeys(window);
  const fit = installWindowFit();
  const searchBox = installSearchBox();
  const codes = installLiveCodes({ fit });
  const siteIcons = installSiteIcons();
  const status = installStatus({ showForm: (mode) => late.auth.showAuth(mode) });
  const terms = installTerms({
    status,
    fit,
    clearSearch: () => late.search.reset(),
    onAccepted: () => late.auth.checkStatus(),
  });
  const vault = installVaultLoad({
    status,
    searchBox,
    onFirstLoad: () => late.search.showPreparing(),
    onLoaded: (loaded) => late.search.searchAfterLoad(loaded),
    onSyncedBehind: () => late.search.searchAgainAfterSync(),
  });
  const list = installResultsList({ searchBox, fit, codes, onChoose: () => late.copy.copyPrimary() });
  const search = installSearch({ status, terms, loadVault: () => vault.ensureLoaded(), searchBox, list });
  // What copying and the keys act on: the selection, once the search on its
  // way has brought its list.
  const results = {
    selected: list.selected,
    move: list.move,
    settled: search.settled,
    searching: search.searching,
    reset: search.reset,
  };
  const auth = installAuth({
    status,
    terms,
    loadVault: (options) => vault.ensureLoaded(options),
    forgetVault: () => vault.forget(),
    onViewShown: (view) => {
      if (view === "results") searchBox.focus();
      searchBox.update();
      fit.schedule();
    },
    clearSearch: () => search.reset(),
    redrawCount: () => list.redrawCount(),
    onStatusKnown: () => siteIcons.read(),
  });
  const copy = installCopy({ results, codes, terms, status, whenKeysReleased });
  const typing = installTyping({ results, terms, status, failed: copy.failed, whenKeysReleased });
  installKeyboard({
    results,
    copy,
    typing,
    dismiss: () => {
      search.reset();
      copy.dismiss();
    },
    scope: window,
  });
  installWindowEvents({ searchBox, clearSearch: () => search.reset() });
  Object.assign(late, { auth, search, copy });
  return { fit, terms, auth, siteIcons };
}

async function startInBackground({ fit, terms, auth, siteIcons }) {
  await fit.readWidth();
  await siteIcons.read();
  await auth.loadFlags();
  await terms.readAcceptance();
  if (state.termsAccepted) {
    els.clientId?.focus({ preventScroll: true });
    await auth.checkStatus();
  } else {
    await terms.open();
  }
  fit.schedule();
}

function start() {
  bindElements(document);
  page.userAgent = navigator.userAgent;
  if (els.banner) page.notice = createInlineNotice(els.banner, { defaultDurationMs: NOTICE_DURATION_MS });
  setShown(els.loginForm, true);
  setShown(els.unlockForm, false);
  followTheme({ doc: document, host: page.host, scope: window });

  startInBackground(installFeatures()).catch((error) => console.error("Overlay start-up failed", error));
  quietly(page.host.ready());
}

whenParsed(document, start);
