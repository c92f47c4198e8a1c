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
import { install as installResults } from "./results.js";
import { install as installSearchBox } from "./search-box.js";
import { install as installSiteIcons } from "./site-icons.js";
import { bindElements, els, page, state } from "./state.js";
import { install as installStatus } from "./status.js";
import { install as installTerms } from "./terms-guard.js";
import { install as installVaultLoad } from "./vault-load.js";
import { install as installWindowEvents } from "./window-events.js";
import { install as installWindowFit } from "./window-fit.js";

const NOTICE_DURATION_MS = 6000;

function installFeatures() {
  const whenKeysReleased = trackKeys(window);
  const fit = installWindowFit();
  const searchBox = installSearchBox();
  const status = installStatus({ showForm: (mode) => auth.showAuth(mode) });
  const terms = installTerms({
    status,
    fit,
    clearSearch: () => results.reset(),
    onAccepted: () => auth.checkStatus(),
  });
  const vault = installVaultLoad({
    status,
    searchBox,
    onFirstLoad: () => results.showPreparing(),
    onLoaded: (loaded) => results.searchAfterLoad(loaded),
    onSyncedBehind: () => results.searchAgainAfterSync(),
  });
  const codes = installLiveCodes({ fit });
  const siteIcons = installSiteIcons();
  const results = installResults({
    status,
    terms,
    loadVault: () => vault.ensureLoaded(),
    searchBox,
    fit,
    codes,
    onChoose: () => copy.copyPrimary(),
  });
  const auth = installAuth({
    status,
    terms,
    loadVault: (options) => vault.ensureLoaded(options),
    onViewShown: (view) => {
      if (view === "results") searchBox.focus();
      searchBox.update();
      fit.schedule();
    },
    clearSearch: () => results.reset(),
    redrawCount: () => results.redrawCount(),
    onStatusKnown: () => siteIcons.read(),
  });
  const copy = installCopy({ results, codes, terms, status, whenKeysReleased });
  installKeyboard({
    results,
    copy,
    dismiss: () => {
      results.reset();
      copy.dismiss();
    },
    scope: window,
  });
  installWindowEvents({ searchBox, clearSearch: () => results.reset() });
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
