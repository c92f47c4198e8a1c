// The settings page: launch at login, appearance, hotkey, account, sync,
// session timeout, terms, version and feedback.

import {
  CHANGELOG_URL,
  SITE_URL,
  THEME_EVENT,
  THEME_STORAGE_KEY,
  applyTheme,
  createInlineNotice,
  failureText,
  isMacUserAgent,
  isSettingsShortcut,
  normalizeTheme,
  openThemeChannel,
  pageStorage,
  readStoredTheme,
  storeTheme,
  themeFromMessage,
} from "../shared/shared.js";
import {
  beginHotkeyRecording,
  cancelHotkeyRecording,
  drawRecordButton,
  resetHotkey,
  setCurrentHotkey,
  takeKeyDown,
  takeKeyUp,
} from "./hotkey-recorder.js";
import { installHotkeyService } from "./hotkey-service.js";
import {
  DEBUG_TIMEOUT_MIN,
  DEBUG_TIMEOUT_TEXT,
  DEFAULT_TIMEOUT_MIN,
  accountLabel,
  formatLastSync,
  isAllowedTimeout,
  isAuthFailure,
  parseTimeoutValue,
  timeoutFailureMessage,
  timeoutToShow,
  versionRow,
} from "./settings-logic.js";
import { bindElements, els, hideError, page, showError, state } from "./state.js";

const ERROR_DURATION_MS = 15000;
const NOT_SIGNED_IN = "Not signed in";

function quietly(promise) {
  return Promise.resolve(promise).catch(() => undefined);
}

function setShown(element, shown) {
  element?.classList.toggle("is-hidden", !shown);
}

function setLinkEnabled(link, enabled) {
  if (!link) return;
  link.classList.toggle("is-disabled", !enabled);
  link.setAttribute("aria-disabled", String(!enabled));
  link.tabIndex = enabled ? 0 : -1;
}

function isLinkEnabled(link) {
  return Boolean(link) && !link.classList.contains("is-disabled");
}

// Theme

let themeChannel = null;

function useTheme(theme) {
  const applied = applyTheme(document, theme, { markRoot: true });
  if (els.appearance) els.appearance.value = applied;
  return applied;
}

function onAppearanceChange() {
  const theme = normalizeTheme(els.appearance.value);
  storeTheme(pageStorage(), theme);
  useTheme(theme);
  quietly(page.host.emit(THEME_EVENT, { theme }));
  try {
    themeChannel?.postMessage({ theme });
  } catch {
    // A closed channel: the storage change still reaches the other pages.
  }
}

function installTheme() {
  themeChannel = openThemeChannel();
  themeChannel?.addEventListener("message", (event) => {
    const theme = themeFromMessage(event.data);
    if (theme) useTheme(theme);
  });
  window.addEventListener("storage", (event) => {
    if (event.key === THEME_STORAGE_KEY) useTheme(normalizeTheme(event.newValue));
  });
  els.appearance?.addEventListener("change", onAppearanceChange);
}

// Account, sync and timeout

function showSignedOut() {
  if (els.accountLabel) els.accountLabel.textContent = "Account (Not signed in)";
  if (els.lastSync) els.lastSync.textContent = NOT_SIGNED_IN;
  if (els.account) els.account.textContent = "Sign In";
  state.authAction = "signin";
  setLinkEnabled(els.sync, false);
}

function showTimeout(minutes) {
  state.timeoutValue = minutes;
  if (els.timeout) els.timeout.value = String(minutes);
}

function applySnapshot(snapshot) {
  setCurrentHotkey(snapshot?.hotkey);
  showTimeout(timeoutToShow(snapshot?.sessionTtlMin, state.debugMode));
  if (snapshot?.signedIn !== true) {
    showSignedOut();
    return;
  }
  if (els.accountLabel) els.accountLabel.textContent = accountLabel(snapshot.userEmail, snapshot.serverUrl);
  if (els.lastSync) els.lastSync.textContent = formatLastSync(snapshot.lastSyncUnix);
  if (els.account) els.account.textContent = "Sign Out";
  state.authAction = "signout";
  setLinkEnabled(els.sync, true);
}

async function rereadSnapshot() {
  try {
    applySnapshot(await page.host.invoke("settings_get_snapshot"));
  } catch {
    // Keep what is shown.
  }
}

function syncDebugOption() {
  const select = els.timeout;
  if (!select) return;
  const existing = [...select.options].find((option) => option.value === String(DEBUG_TIMEOUT_MIN));
  if (state.debugMode && !existing) {
    const option = document.createElement("option");
    option.value = String(DEBUG_TIMEOUT_MIN);
    option.textContent = DEBUG_TIMEOUT_TEXT;
    select.append(option);
  } else if (!state.debugMode && existing) {
    existing.remove();
  }
}

async function onTimeoutChange() {
  const select = els.timeout;
  const minutes = parseTimeoutValue(select.value);
  if (minutes === null || !isAllowedTimeout(minutes, state.debugMode)) {
    select.value = String(state.timeoutValue);
    return;
  }
  hideError();
  select.disabled = true;
  try {
    await page.host.invoke("settings_set_session_ttl_min", { minutes });
    state.timeoutValue = minutes;
  } catch (error) {
    select.value = String(state.timeoutValue);
    showError(timeoutFailureMessage(error));
  } finally {
    select.disabled = false;
  }
}

async function onSyncClick(event) {
  event.preventDefault();
  const link = els.sync;
  if (!isLinkEnabled(link) || state.syncBusy) return;
  state.syncBusy = true;
  const idleText = link.textContent;
  link.textContent = "Syncing ...";
  setLinkEnabled(link, false);
  try {
    const result = await page.host.invoke("vault_refresh");
    if (els.lastSync) els.lastSync.textContent = formatLastSync(result?.last_sync_unix);
  } catch (error) {
    if (isAuthFailure(error)) showSignedOut();
  } finally {
    link.textContent = idleText;
    state.syncBusy = false;
    setLinkEnabled(link, state.authAction === "signout");
  }
}

async function onAccountClick(event) {
  event.preventDefault();
  if (state.accountBusy) return;
  state.accountBusy = true;
  try {
    await cancelHotkeyRecording({ silent: true });
    if (state.authAction === "signin") {
      await page.host.invoke("show_main");
    } else {
      await page.host.invoke("bw_logout");
      showSignedOut();
    }
    await page.window.hide();
  } catch {
    console.error("Failed to update auth state");
  } finally {
    state.accountBusy = false;
  }
}

// Launch at login

async function readLaunchAtLogin() {
  const toggle = els.launch;
  if (!toggle) return;
  toggle.disabled = true;
  try {
    toggle.checked = (await page.host.autostart.isEnabled()) === true;
  } catch {
    console.error("Failed to read launch-at-login setting");
    toggle.checked = false;
  } finally {
    toggle.disabled = false;
  }
}

async function onLaunchChange() {
  const toggle = els.launch;
  const wanted = toggle.checked;
  toggle.disabled = true;
  try {
    await (wanted ? page.host.autostart.enable() : page.host.autostart.disable());
    toggle.checked = (await page.host.autostart.isEnabled()) === true;
  } catch {
    console.error("Failed to update launch-at-login setting");
    toggle.checked = !wanted;
  } finally {
    toggle.disabled = false;
  }
}

// Version and links

async function fillVersionRow(flags) {
  const version = await page.host
    .getVersion()
    .then((value) => (typeof value === "string" ? value : ""))
    .catch(() => "");
  const row = versionRow(version, flags);
  if (els.version) els.version.textContent = row.text;
  setShown(els.versionRow, row.visible);
}

function openInBrowser(url) {
  return (event) => {
    event.preventDefault();
    page.host.openUrl(url).catch((error) => console.error("Failed to open link", error));
  };
}

async function onTermsClick(event) {
  event.preventDefault();
  try {
    await page.host.invoke("open_terms");
  } catch (error) {
    showError(failureText(error) || "Failed to open Terms & License screen.");
  }
}

// Keyboard

function onKeyDown(event) {
  if (takeKeyDown(event, { applySnapshot })) return;
  if (isSettingsShortcut(event, page.userAgent)) {
    event.preventDefault();
    quietly(page.host.invoke("open_settings"));
  }
}

// Links that act as buttons answer the Space key like buttons do.
function onLinkKeyDown(event) {
  const link = event.target instanceof Element ? event.target.closest('a[role="button"]') : null;
  if (!link || event.key !== " ") return;
  event.preventDefault();
  link.click();
}

function installHandlers() {
  window.addEventListener("keydown", onKeyDown, true);
  document.addEventListener("keydown", onLinkKeyDown);
  window.addEventListener("keyup", (event) => takeKeyUp(event), true);

  els.record?.addEventListener("click", (event) => {
    event.preventDefault();
    if (state.hotkeyBusy) return;
    if (state.recording) cancelHotkeyRecording();
    else beginHotkeyRecording();
  });
  els.reset?.addEventListener("click", (event) => {
    event.preventDefault();
    resetHotkey({ applySnapshot });
  });

  els.launch?.addEventListener("change", onLaunchChange);
  els.timeout?.addEventListener("change", onTimeoutChange);
  els.sync?.addEventListener("click", onSyncClick);
  els.account?.addEventListener("click", onAccountClick);
  els.terms?.addEventListener("click", onTermsClick);
  els.version?.addEventListener("click", openInBrowser(CHANGELOG_URL));
  els.feedback?.addEventListener("click", openInBrowser(SITE_URL));

  // A recording must not outlive the page or its window.
  window.addEventListener("pagehide", () => {
    if (state.recordingSessionId) cancelHotkeyRecording({ silent: true });
  });
  document.addEventListener("visibilitychange", () => {
    if (document.visibilityState === "hidden") {
      if (state.recordingSessionId) cancelHotkeyRecording({ silent: true });
    } else {
      // The window was shown again: the account may have changed meanwhile.
      rereadSnapshot();
    }
  });
}

async function loadInBackground() {
  try {
    applySnapshot(await page.host.invoke("settings_get_snapshot"));
  } catch {
    setCurrentHotkey(null);
    showTimeout(DEFAULT_TIMEOUT_MIN);
    showSignedOut();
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
    syncDebugOption();
    await rereadSnapshot();
  }
  await fillVersionRow(flags);
  await readLaunchAtLogin();
}

function start() {
  bindElements(document);
  page.userAgent = navigator.userAgent;
  page.mac = isMacUserAgent(page.userAgent);
  if (els.error) page.errorLine = createInlineNotice(els.error, { defaultDurationMs: ERROR_DURATION_MS });
  if (els.version) els.version.href = CHANGELOG_URL;
  if (els.feedback) els.feedback.href = SITE_URL;

  useTheme(readStoredTheme(pageStorage()));
  showSignedOut();
  drawRecordButton();

  installTheme();
  installHandlers();
  installHotkeyService(document, page.host);
  loadInBackground().catch((error) => console.error("Settings start-up failed", error));
  quietly(page.host.ready());
}

if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", start, { once: true });
else start();
