// The settings page: installs its sections (launch at login, appearance,
// hotkey, site icons, account and sync, session timeout, clipboard clearing,
// locking with the screen, where bw is, version and links), hands each
// the part of the native snapshot it shows, and starts.

import { createInlineNotice } from "../shared/notice.js";
import { quietly, whenParsed } from "../shared/page-kit.js";
import { isMacUserAgent, isSettingsShortcut } from "../shared/platform.js";
import { followTheme } from "../shared/theme-follow.js";
import { install as installAbout } from "./about.js";
import { install as installAccount } from "./account.js";
import { install as installBwPath } from "./bw-path.js";
import { install as installHotkey } from "./hotkey-recorder.js";
import { install as installHotkeyService } from "./hotkey-service.js";
import { install as installLaunchAtLogin } from "./launch-at-login.js";
import { install as installPrivacy } from "./privacy-choices.js";
import { install as installTimeout } from "./session-timeout.js";
import { DEFAULT_TIMEOUT_MIN } from "./settings-logic.js";
import { bindElements, els, page, state } from "./state.js";

const ERROR_DURATION_MS = 15000;

function installSections() {
  const hotkey = installHotkey({ rereadSnapshot: () => rereadSnapshot(), scope: window });
  const account = installAccount({ cancelRecording: () => hotkey.cancel({ silent: true }) });
  const timeout = installTimeout();
  const launchAtLogin = installLaunchAtLogin();
  const about = installAbout();
  const privacy = installPrivacy();
  const bwPath = installBwPath();

  function applySnapshot(snapshot) {
    hotkey.setCurrent(snapshot?.hotkey);
    timeout.show(snapshot?.sessionTtlMin);
    privacy.show(snapshot);
    bwPath.show(snapshot);
    account.show(snapshot);
  }

  async function rereadSnapshot() {
    try {
      applySnapshot(await page.host.invoke("settings_get_snapshot"));
    } catch {
      // Keep what is shown.
    }
  }

  // Only the account line: a hotkey being recorded is left alone.
  async function rereadAccount() {
    try {
      account.show(await page.host.invoke("settings_get_snapshot"));
    } catch {
      // Keep what is shown.
    }
  }

  return { hotkey, account, timeout, launchAtLogin, about, applySnapshot, rereadSnapshot, rereadAccount };
}

function installAppearance() {
  const choose = followTheme({
    doc: document,
    host: page.host,
    scope: window,
    onChoice: (choice) => {
      if (els.appearance) els.appearance.value = choice;
    },
  });
  els.appearance?.addEventListener("change", () => choose(els.appearance.value));
}

function installKeys({ hotkey }) {
  window.addEventListener(
    "keydown",
    (event) => {
      if (hotkey.takeKeyDown(event)) return;
      if (isSettingsShortcut(event, page.userAgent)) {
        event.preventDefault();
        quietly(page.host.invoke("open_settings"));
      }
    },
    true,
  );
  window.addEventListener("keyup", (event) => hotkey.takeKeyUp(event), true);
  // Links that act as buttons answer the Space key like buttons do.
  document.addEventListener("keydown", (event) => {
    const link = event.target instanceof Element ? event.target.closest('a[role="button"]') : null;
    if (!link || event.key !== " ") return;
    event.preventDefault();
    link.click();
  });
}

async function loadInBackground(sections) {
  const { hotkey, account, timeout, launchAtLogin, about } = sections;
  try {
    sections.applySnapshot(await page.host.invoke("settings_get_snapshot"));
  } catch {
    hotkey.setCurrent(null);
    timeout.show(DEFAULT_TIMEOUT_MIN);
    account.showSignedOut();
  }

  let flags = null;
  try {
    const answer = await page.host.invoke("app_get_flags");
    flags = { debug: answer?.debug === true, experimental: answer?.experimental === true };
  } catch {
    flags = null;
  }
  if (flags) {
    state.debugMode = flags.debug;
    timeout.offerDebugChoice();
    await sections.rereadSnapshot();
  }
  await about.fillVersionRow(flags);
  await launchAtLogin.read();
}

function start() {
  bindElements(document);
  page.userAgent = navigator.userAgent;
  page.mac = isMacUserAgent(page.userAgent);
  if (els.error) page.errorLine = createInlineNotice(els.error, { defaultDurationMs: ERROR_DURATION_MS });
  installAppearance();

  const sections = installSections();
  sections.account.showSignedOut();
  sections.hotkey.draw();
  installKeys(sections);
  installHotkeyService();
  // The window was shown again, or brought forward while it stayed open: the
  // account may have changed meanwhile (a sign-in from the overlay).
  document.addEventListener("visibilitychange", () => {
    if (document.visibilityState !== "hidden") sections.rereadSnapshot();
  });
  window.addEventListener("focus", () => sections.rereadAccount());

  loadInBackground(sections).catch((error) => console.error("Settings start-up failed", error));
  quietly(page.host.ready());
}

whenParsed(document, start);
